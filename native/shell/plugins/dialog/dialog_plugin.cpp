/*
 * Serves the dialog plugin: open and save show a native file chooser, message, ask and confirm a
 * message dialog, and the page script routes window.alert and window.confirm through them. handle
 * reads and caps the options on the calling thread, answering a refusal at once, and posts the
 * dialog's creation to the event loop. Each shown dialog carries a heap-allocated call record
 * through its response signal; the response handler takes it back, replies once through its
 * Responder and disposes of the dialog. setup must run before handle, which uses the host and
 * folder names it sets.
 */
#include "plugins/dialog/dialog_plugin.hpp"

#include <gtk/gtk.h>

#include "plugins/common/call.hpp"
#include "plugins/dialog/dialog_options.hpp"

namespace shell::plugins {

using json = nlohmann::json;

namespace {

// The window a dialog belongs to: the focused one of the application, else any shown one.
GtkWindow* parent_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  // Only visible top-level windows count; the first of them is kept as a fallback and replaced by
  // the active one when found, and with none the result is null.
  for (GList* it = windows; it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_visible(GTK_WIDGET(window))) {
      continue;
    }
    if (gtk_window_is_active(window)) {
      found = window;
      break;
    }
    if (!found) {
      found = window;
    }
  }
  // Frees only the list; the windows it names are not owned by it.
  g_list_free(windows);
  return found;
}

struct FileDialogCall {
  Responder responder;
  std::shared_ptr<PickedPaths> picked;
  bool save = false;
  bool multiple = false;
  bool directory = false;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the record allocated in show_file_dialog, so it is freed on every
  // response, accepted or not.
  std::unique_ptr<FileDialogCall> call(static_cast<FileDialogCall*>(data));
  // A cancel leaves this [] or null, and the reply below turns an empty array into null, so a
  // cancel answers null in both modes.
  json picked = call->multiple ? json::array() : json(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* it = names; it; it = it->next) {
      const std::string path = static_cast<const char*>(it->data);
      // A folder chosen in an open dialog is recorded as a folder; everything else, including any
      // save target, as a file.
      if (call->directory && !call->save) {
        call->picked->add_folder(path);
      } else {
        call->picked->add_file(path);
      }
      if (call->multiple) {
        picked.push_back(path);
      } else if (picked.is_null()) {
        picked = path;
      }
    }
    g_slist_free_full(names, g_free);
  }
  reply_value(call->responder, call->multiple && picked.empty() ? json(nullptr) : picked);
  // Releases the reference gtk_file_chooser_native_new returned; the call record is freed when the
  // function returns.
  g_object_unref(dialog);
}

void show_file_dialog(const FileDialogOptions& options, bool save, Responder responder,
                      std::shared_ptr<PickedPaths> picked) {
  const GtkFileChooserAction action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                : GTK_FILE_CHOOSER_ACTION_OPEN);
  // An empty title picks a default by kind: "Save File", "Open Folder" or "Open File".
  const char* title = !options.title.empty() ? options.title.c_str()
                      : save                 ? "Save File"
                      : options.directory    ? "Open Folder"
                                             : "Open File";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent_window(), action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, !save && options.multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  for (const auto& filter : options.filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(
        f, filter.name.empty() ? filter.patterns.front().c_str() : filter.name.c_str());
    for (const auto& pattern : filter.patterns) {
      gtk_file_filter_add_pattern(f, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
  }
  if (!options.folder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.folder.c_str());
  }
  if (!options.file_name.empty()) {
    // Save proposes the name in the name field; open preselects folder plus name.
    if (save) {
      gtk_file_chooser_set_current_name(chooser, options.file_name.c_str());
    } else {
      const std::string full = options.folder + "/" + options.file_name;
      gtk_file_chooser_select_filename(chooser, full.c_str());
    }
  }
  // Freed by on_file_response; multiple is false for save, matching the chooser's setting above.
  auto* call = new FileDialogCall{std::move(responder), std::move(picked), save,
                                  !save && options.multiple, options.directory};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), call);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct MessageCall {
  Responder responder;
  bool answers_null = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageCall> call(static_cast<MessageCall*>(data));
  // "message" answers null, as alert needs no value; ask and confirm answer true only for OK or
  // Yes, so closing the dialog answers false.
  if (call->answers_null) {
    reply_value(call->responder, nullptr);
  } else {
    reply_value(call->responder, response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message_dialog(const MessageOptions& options, const std::string& command,
                         Responder responder) {
  const GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                              : options.kind == "warning" ? GTK_MESSAGE_WARNING
                              : command == "message"      ? GTK_MESSAGE_INFO
                                                          : GTK_MESSAGE_QUESTION;
  // The message goes through "%s" so its text is never read as a format string.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_window(),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", options.message.c_str());
  // The returned pointer is into options' text, valid for the calls below while options lives.
  const auto label = [](const std::string& custom, const char* standard) {
    return custom.empty() ? standard : custom.c_str();
  };
  // ask gets No and Yes, confirm gets Cancel and OK; custom labels replace either pair's words.
  if (command == "message") {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_OK"), GTK_RESPONSE_OK);
  } else if (command == "ask") {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.cancel_label, "_No"), GTK_RESPONSE_NO);
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_Yes"), GTK_RESPONSE_YES);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.cancel_label, "_Cancel"),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_OK"), GTK_RESPONSE_OK);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  command == "ask" ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  if (!options.title.empty()) {
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  }
  auto* call = new MessageCall{std::move(responder), command == "message"};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), call);
  gtk_widget_show_all(dialog);
}

}  // namespace

DialogPlugin::DialogPlugin(std::shared_ptr<PickedPaths> picked, std::optional<UserFolders> folders)
    : picked_(std::move(picked)), folders_(std::move(folders)) {}

vk::Expected<void> DialogPlugin::setup(PluginHost& host) {
  host_ = &host;
  // Without folders given, user folders derive from the host's data folder; every file dialog call
  // reads defaultPath against the result.
  folder_names_ = std::make_shared<const FsAccess>(
      folders_ ? *folders_ : user_folders(host.data_dir()), nullptr);
  return {};
}

// alert does not wait: it sends the call and logs a rejection; confirm returns the call's promise,
// settled with true or false by on_message_response.
std::string DialogPlugin::page_script() const {
  return R"JS((function () {
  function text(value) { return value === undefined ? "" : String(value); }
  function invoke(command, args) { return window.__VK_SHELL__.invoke(command, args); }
  window.alert = function (message) {
    invoke("plugin:dialog|message", { message: text(message) }).catch(function (e) {
      console.error(e);
    });
  };
  // Answers a promise of true or false instead of blocking the page.
  window.confirm = function (message) {
    return invoke("plugin:dialog|confirm", { message: text(message) });
  };
})();
)JS";
}

bool DialogPlugin::handle(PluginCall call) {
  const std::string& command = call.command;
  const bool file = command == "open" || command == "save";
  // Any other command is left to the shell to reject as not found.
  if (!file && command != "message" && command != "ask" && command != "confirm") {
    return false;
  }
  const json& args = arguments_object(call);
  if (file) {
    // Options are read and capped here, off the event loop, so an over-long call is refused
    // without posting anything.
    auto options = read_file_dialog_options(args, *folder_names_);
    if (!options) {
      reply_error(call.responder, options.error().text);
      return true;
    }
    // The lambda holds copies, as call ends with this function; the copied responder shares its
    // reply state, so the dialog's answer still reaches this call.
    host_->post_to_main([options = std::move(options).value(), save = command == "save",
                         responder = call.responder,
                         picked = picked_] { show_file_dialog(options, save, responder, picked); });
  } else {
    auto options = read_message_options(args);
    if (!options) {
      reply_error(call.responder, options.error().text);
      return true;
    }
    host_->post_to_main(
        [options = std::move(options).value(), command, responder = call.responder] {
          show_message_dialog(options, command, responder);
        });
  }
  return true;
}

}  // namespace shell::plugins
