/*
 * Turns the arguments of a dialog call into the options a GTK dialog is made from, refusing any
 * text or list past its limit before a dialog exists. Each text passes through capped, and
 * VK_CAPPED returns the first refusal from the reading function at once, so later members are not
 * read. File dialogs also resolve a leading folder name in defaultPath and split the path into
 * start folder and proposed name.
 */
#include "plugins/dialog/dialog_options.hpp"

#include "plugins/common/call.hpp"

namespace shell::plugins {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// When args holds an object "options", only its members are read and top-level ones are ignored;
// otherwise args itself is read.
const json& options_or_args(const json& args) {
  const auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : args;
}

vk::Failure too_long(const char* what, std::size_t size, std::size_t limit) {
  return {std::string(what) + " too long: " + std::to_string(size) + " bytes (at most " +
          std::to_string(limit) + ")"};
}

vk::Failure too_many(const char* what, std::size_t count, std::size_t limit) {
  return {std::string("too many ") + what + ": " + std::to_string(count) + " (at most " +
          std::to_string(limit) + ")"};
}

// The text member, "" when absent; refused past `limit` bytes.
vk::Expected<std::string> capped(const std::optional<std::string>& text, const char* what,
                                 std::size_t limit) {
  // Only the byte size counts, so a 1025-byte title fails against 1024 even if it has fewer
  // characters.
  if (text && text->size() > limit) {
    return too_long(what, text->size(), limit);
  }
  return text.value_or("");
}

#define VK_CAPPED(target, text, what, limit)          \
  do {                                                \
    auto vk_capped = capped((text), (what), (limit)); \
    if (!vk_capped) {                                 \
      return std::move(vk_capped).error();            \
    }                                                 \
    target = std::move(vk_capped).value();            \
  } while (false)

}  // namespace

vk::Expected<FileDialogOptions> read_file_dialog_options(const json& args,
                                                         const FsAccess& folders) {
  const json& o = options_or_args(args);
  FileDialogOptions options;
  VK_CAPPED(options.title, text_member(o, "title"), "dialog title", DialogLimits::kLabelBytes);
  options.multiple = bool_member(o, "multiple");
  options.directory = bool_member(o, "directory");
  if (const auto filters = o.find("filters"); filters != o.end() && filters->is_array()) {
    // The count is of the raw array, so entries later skipped as non-objects still count toward
    // the limit.
    if (filters->size() > DialogLimits::kFilters) {
      return too_many("filters", filters->size(), DialogLimits::kFilters);
    }
    for (const auto& filter : *filters) {
      if (!filter.is_object()) {
        continue;
      }
      FileFilter f;
      VK_CAPPED(f.name, text_member(filter, "name"), "filter name", DialogLimits::kLabelBytes);
      if (const auto ext = filter.find("extensions"); ext != filter.end() && ext->is_array()) {
        if (ext->size() > DialogLimits::kExtensions) {
          return too_many("extensions", ext->size(), DialogLimits::kExtensions);
        }
        for (const auto& e : *ext) {
          // Non-texts and empty texts are dropped rather than refused; an empty one would
          // otherwise become the pattern "*.".
          if (!e.is_string() || e.get_ref<const std::string&>().empty()) {
            continue;
          }
          std::string extension;
          VK_CAPPED(extension, e.get<std::string>(), "filter extension", DialogLimits::kLabelBytes);
          // "json" becomes "*.json"; "*" stays "*" and so matches every file.
          f.patterns.push_back(extension == "*" ? "*" : "*." + extension);
        }
      }
      // A filter left without patterns is dropped, which keeps show_file_dialog's use of the first
      // pattern as a fallback name valid.
      if (!f.patterns.empty()) {
        options.filters.push_back(std::move(f));
      }
    }
  }
  std::string path;
  VK_CAPPED(path, text_member(o, "defaultPath"), "defaultPath", kMaxPathBytes);
  // The name up to the first slash is looked up: for "$HOME/notes.txt", if folder_of gives "/h",
  // the path becomes "/h/notes.txt". An unknown name gives an empty folder and the text stays as
  // written.
  if (path.starts_with("$")) {
    const auto slash = path.find('/');
    const auto folder = folders.folder_of(path.substr(0, slash));
    if (!folder.empty()) {
      path = slash == std::string::npos ? folder.string() : folder.string() + path.substr(slash);
    }
  }
  if (!path.empty()) {
    std::error_code ec;
    // The error_code form makes a missing or unreadable path read as not a folder instead of
    // throwing.
    if (fs::is_directory(path, ec)) {
      options.folder = path;
    } else {
      const fs::path p(path);
      // "/tmp/a.csv" gives folder "/tmp" and name "a.csv"; "a.csv" alone gives an empty folder,
      // leaving the start to the toolkit.
      options.folder = p.has_parent_path() ? p.parent_path().string() : "";
      options.file_name = p.filename().string();
    }
  }
  return options;
}

vk::Expected<MessageOptions> read_message_options(const json& args) {
  const json& o = options_or_args(args);
  MessageOptions options;
  // Looks a text member up in first, then in second; title and kind prefer options over the top
  // level.
  const auto either = [&](const char* key, const json& first, const json& second) {
    auto text = text_member(first, key);
    return text ? text : text_member(second, key);
  };
  // The message itself sits at the top level; the rest may be in options.
  VK_CAPPED(options.message, either("message", args, o), "dialog message",
            DialogLimits::kMessageBytes);
  VK_CAPPED(options.title, either("title", o, args), "dialog title", DialogLimits::kLabelBytes);
  const auto kind = either("kind", o, args).value_or("info");
  // Kind needs no cap because it is reduced here: "question" or any long text becomes "info".
  options.kind = kind == "warning" || kind == "error" ? kind : "info";
  VK_CAPPED(options.ok_label, text_member(o, "okLabel"), "button label", DialogLimits::kLabelBytes);
  VK_CAPPED(options.cancel_label, text_member(o, "cancelLabel"), "button label",
            DialogLimits::kLabelBytes);
  return options;
}

#undef VK_CAPPED

}  // namespace shell::plugins
