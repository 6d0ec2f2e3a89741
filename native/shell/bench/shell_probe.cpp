// The floor the shell is measured against: the least a GTK + WebKitGTK program does
// to open the same two windows with one page and answer its script messages at once.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Set once by main; splash_window becomes null when on_message destroys the splash.
GtkWidget* main_window = nullptr;
GtkWidget* splash_window = nullptr;
std::string page;

// Handles every "probe" message from either window: the message text is the command, and
// "close_splashscreen" swaps the splash for the main window only the first time, while every
// message is answered with the string "main" at once. Returning TRUE tells WebKit the reply is
// taken care of.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer) {
  char* text = jsc_value_to_string(value);
  const std::string name = text;
  // jsc_value_to_string hands back a new string that is freed once copied.
  g_free(text);
  if (name == "close_splashscreen" && splash_window != nullptr) {
    gtk_widget_destroy(splash_window);
    splash_window = nullptr;
    gtk_widget_show(main_window);
  }
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "main");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

GtkWidget* open_window(WebKitWebContext* context, int width, int height, bool splash) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "probe", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::probe", G_CALLBACK(on_message),
                   nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  // The view holds the content manager now, so this reference is dropped.
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (splash) {
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
    // The splash gets a see-through background only when the screen offers an RGBA visual.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, visual);
    }
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Both windows load the same page; the splash one is told apart by the "#splash" fragment of its
  // base URI.
  webkit_web_view_load_html(view, page.c_str(),
                            splash ? "http://127.0.0.1/#splash" : "http://127.0.0.1/");
  gtk_widget_show(GTK_WIDGET(view));
  // Only the main window's destruction ends the loop; destroying the splash does not.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     if (w == main_window) {
                       gtk_main_quit();
                     }
                   }),
                   nullptr);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 when no page path is given; a file that cannot be read leaves the page empty.
  if (argc != 2) {
    g_printerr("usage: vk-shell-probe PAGE.html\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  page = text.str();
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  // The main window is made but stays hidden until the splash asks to close.
  main_window = open_window(context, 1024, 768, false);
  splash_window = open_window(context, 200, 300, true);
  gtk_widget_show(splash_window);
  gtk_main();
  return 0;
}
