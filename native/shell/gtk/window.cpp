/*
 * Creates the GTK windows and WebKit views for the GTK backend. context_for builds at most one
 * normal and one ephemeral web context, caches each, and registers the content scheme on both.
 * create_view injects the channel script and the page script, limited to the content origin, and
 * wires page calls, navigation policy, load commit and widget destruction to the GtkAppWindow. It
 * then applies the WindowConfig to the toplevel. The signal handlers receive a raw GtkAppWindow
 * pointer, so that object must outlive its view and widget. The GtkAppWindow methods drive the
 * finished window: loading, script evaluation, showing and destruction.
 */
#include "content_scheme.hpp"
#include "gtk_app.hpp"
#include "page_script.hpp"
#include "shell/origin.hpp"

namespace shell::gtk {
namespace {

// ---- navigation ---------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Every new-window request is refused, whatever its target.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links meant for a browser are the business of a plugin's page script.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A null request URI is checked as an empty string. Returning TRUE means the decision was
    // taken here.
    if (!may_load(uri ? uri : "")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  // FALSE leaves every other decision, such as responses, to WebKit's default handling.
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only the commit event is forwarded; started, redirected and finished are ignored.
  if (event == WEBKIT_LOAD_COMMITTED) {
    static_cast<GtkAppWindow*>(data)->page_committed();
  }
}

void on_destroy(GtkWidget*, gpointer data) {
  static_cast<GtkAppWindow*>(data)->destroyed();
}

void apply_geometry(GtkWindow* gtk_window, const WindowConfig& config) {
  GdkGeometry geometry{};
  int hints = 0;
  // A missing bound on one axis gets a neutral value: 0 for a minimum, G_MAXINT for a maximum. For
  // example, max_width 800 with no max_height caps only the width.
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT));
    geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // No hints are set at all when no bound was configured.
  if (hints != 0) {
    gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry,
                                  static_cast<GdkWindowHints>(hints));
  }
}

}  // namespace

WebKitWebContext* GtkBackend::context_for(bool incognito) {
  // The reference lets one code path fill whichever cached member applies. Each kind of context is
  // created once and then shared by every later window of that kind.
  WebKitWebContext*& slot = incognito ? ephemeral_context_ : web_context_;
  if (slot != nullptr) {
    return slot;
  }
  if (incognito) {
    // The ephemeral context keeps no website data on disk.
    slot = webkit_web_context_new_ephemeral();
  } else {
    // Website data (local storage among it) lives in the application's data folder,
    // so it outlives the process.
    const std::string cache = std::string(g_get_user_cache_dir()) + "/" + app_.context.identifier;
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", app_.data_directory.c_str(),
                                        "base-cache-directory", cache.c_str(), nullptr);
    slot = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the data manager.
    g_object_unref(data);
  }
  // The scheme is registered on each context, so incognito windows serve the content too.
  register_content_scheme(slot, *app_.context.assets);
#ifdef VK_SHELL_AUTOMATION
  if (app_.allow_automation) {
    webkit_web_context_set_automation_allowed(slot, TRUE);
    g_signal_connect(
        slot, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
          auto* app = static_cast<App::Impl*>(data);
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, app->context.product_name.c_str());
          const SemVer& v = app->context.package.version;
          webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                              static_cast<guint64>(v.minor),
                                              static_cast<guint64>(v.patch));
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          g_signal_connect(
              session, "create-web-view",
              G_CALLBACK(+[](WebKitAutomationSession*, gpointer user) -> WebKitWebView* {
                auto* impl = static_cast<App::Impl*>(user);
                // WebDriver's request for a view creates the configured windows and returns the
                // first window's view. If creation failed, the error is reported and the first
                // window may be missing, in which case the view is nullptr.
                if (auto created = impl->create_windows(); !created) {
                  report_setup_error(created.error().text);
                }
                const auto first = std::static_pointer_cast<GtkAppWindow>(impl->first_window());
                return first ? first->view : nullptr;
              }),
              data);
        }),
        &app_);
  }
#endif
  return slot;
}

WebWindowPtr GtkBackend::create_view(const WindowConfig& config, const WebWindowPtr& parent) {
  auto window = std::make_shared<GtkAppWindow>(app_, config.label);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string pattern = content_origin().to_string() + "/*";
  const char* allowed[] = {pattern.c_str(), nullptr};
  // The channel's script first, in its own world: it listens before the page API can call.
  WebKitUserScript* channel = webkit_user_script_new_for_world(
      app_.channel_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, allowed, nullptr);
  webkit_user_content_manager_add_script(content, channel);
  webkit_user_script_unref(channel);
  WebKitUserScript* script =
      webkit_user_script_new(app_.page_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The channel handler gets a raw pointer to the window, so it relies on the window outliving the
  // content manager.
  connect_page_calls(content, window.get());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  // Developer tools stay off unless the config turns them on.
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(FALSE));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (config.user_agent) {
    webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  }

  // context_for is called here, so the first view of each kind creates its context.
  window->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_for(config.incognito),
                   "user-content-manager", content, "settings", settings,
                   "is-controlled-by-automation", app_.allow_automation, nullptr));
  // The view holds its own references to the content manager and the settings.
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window.get());

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  window->widget = widget;
  gtk_window_set_title(gtk_window, config.title.value_or(kDefaultWindowTitle).c_str());
  const int width = static_cast<int>(config.width);
  const int height = static_cast<int>(config.height);
  gtk_window_set_default_size(gtk_window, width, height);
  gtk_window_set_resizable(gtk_window, config.resizable);
  if (!config.resizable) {
    // A window that cannot be resized takes its content's natural size otherwise.
    gtk_widget_set_size_request(GTK_WIDGET(window->view), width, height);
  }
  apply_geometry(gtk_window, config);
  gtk_window_set_decorated(gtk_window, config.decorations);
  gtk_window_set_deletable(gtk_window, config.closable);
  gtk_window_set_accept_focus(gtk_window, config.focus);
  gtk_window_set_focus_on_map(gtk_window, config.focus);
  gtk_window_set_keep_above(gtk_window, config.always_on_top);
  gtk_window_set_keep_below(gtk_window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
  // skip_taskbar also drives the pager hint; there is no separate setting.
  gtk_window_set_skip_pager_hint(gtk_window, config.skip_taskbar);
  if (config.visible_on_all_workspaces) {
    gtk_window_stick(gtk_window);
  }
  // Centering wins over a position, and a position is applied only when both x and y are given.
  if (config.center) {
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  } else if (config.x && config.y) {
    gtk_window_move(gtk_window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  }
  if (parent) {
    gtk_window_set_transient_for(
        gtk_window, GTK_WINDOW(std::static_pointer_cast<GtkAppWindow>(parent)->widget));
  }
  // Transparency wins over background_color. The RGBA visual is used only when the screen offers
  // one; the view's background is cleared either way.
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(window->view, &clear);
  } else if (config.background_color) {
    const Color& c = *config.background_color;
    // Components are scaled from 0..255 to 0..1. For example, 128 becomes about 0.502.
    const GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(window->view, &rgba);
  }
  if (config.maximized) {
    gtk_window_maximize(gtk_window);
  }
  if (config.fullscreen) {
    gtk_window_fullscreen(gtk_window);
  }

  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(window->view));
  // Destroying the widget in any way, including destroy(), reaches the window through destroyed().
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), window.get());
  return window;
}

void GtkAppWindow::open_page(const std::string& uri, bool visible) {
  // The view is always shown, but the toplevel is shown only when visible is true. A hidden window
  // can be shown later by present().
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (visible) {
    gtk_widget_show(widget);
  }
}

void GtkAppWindow::evaluate(const std::string& script) {
  // The result and any error are discarded: no callback is given and no cancellable is used.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkAppWindow::present() {
  gtk_widget_show(widget);
  // The widget is shown first, so presenting also works on a window that was opened hidden.
  gtk_window_present(GTK_WINDOW(widget));
}

void GtkAppWindow::destroy() {
  gtk_widget_destroy(widget);
}

}  // namespace shell::gtk
