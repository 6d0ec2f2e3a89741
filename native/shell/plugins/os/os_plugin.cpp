/*
 * Reports system facts from uname, the host name and the locale variables. The facts are answered
 * one per command by name, and all but the host name and locale are frozen onto the page through
 * page_script. The facts are gathered again on each use, so a call sees the current environment.
 */
#include "plugins/os/os_plugin.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "plugins/common/call.hpp"

namespace shell::plugins {

using json = nlohmann::json;

std::string language_tag(std::string_view locale) {
  // Example: "pt_BR@x" is cut at the first "." or "@" to "pt_BR", then becomes "pt-BR".
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") {
    return {};
  }
  std::string tag(locale);
  for (auto& c : tag) {
    if (c == '_') {
      c = '-';
    }
  }
  return tag;
}

json os_facts() {
  utsname names{};
  ::uname(&names);
  // The buffer is zeroed and one byte is held back, so even a truncated name ends in NUL.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::string locale;
  // The first set, non-empty variable decides, even when it maps to nothing: LC_ALL="C" gives a
  // null locale without looking at LANG.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) {
      locale = language_tag(value);
      break;
    }
  }
  return {{"platform", "linux"},
          {"os_type", "linux"},
          {"family", "unix"},
          {"arch", std::string(names.machine)},
          {"version", std::string(names.release)},
          {"exe_extension", ""},
          {"eol", "\n"},
          {"hostname", std::string(host)},
          {"locale", locale.empty() ? json(nullptr) : json(locale)}};
}

std::string OsPlugin::page_script() const {
  json facts = os_facts();
  // These two stay reachable only through their commands.
  facts.erase("hostname");
  facts.erase("locale");
  return "(function () {\n"
         "  var shell = window.__VK_SHELL__;\n"
         "  if (!shell) {\n"
         "    shell = {};\n"
         "    window.__VK_SHELL__ = shell;\n"
         "  }\n"
         "  shell.os = Object.freeze(" +
         facts.dump(-1, ' ', true, json::error_handler_t::replace) +
         ");\n"
         "})();\n";
}

bool OsPlugin::handle(PluginCall call) {
  static const char* const kCommands[] = {"arch",   "exe_extension", "family",   "hostname",
                                          "locale", "os_type",       "platform", "version"};
  for (const char* command : kCommands) {
    if (call.command == command) {
      reply_value(call.responder, os_facts()[command]);
      return true;
    }
  }
  return false;
}

}  // namespace shell::plugins
