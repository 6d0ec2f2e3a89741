#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

#include "shell/origin.hpp"
#include "shell/router.hpp"

namespace shell {

// Allow and deny lists of path patterns such as "$HOME/**" (fs plugin scopes).
struct PathScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool operator==(const PathScope&) const = default;
};

// One grant of one plugin command.
struct GrantEntry {
  Origin origin;
  std::vector<std::string> windows;  // label patterns; "*" matches any run of characters
  std::optional<int> scope;          // key into Capability::command_scopes
  bool operator==(const GrantEntry&) const = default;
};

// The resolved access-control tables of an application.
struct Capability {
  std::map<std::string, std::vector<GrantEntry>> allowed;  // "plugin:fs|read_text_file"
  std::map<std::string, std::vector<GrantEntry>> denied;
  std::map<int, PathScope> command_scopes;
  std::map<std::string, PathScope> plugin_scopes;  // by plugin name
};

// The text a refused plugin call is rejected with.
std::string acl_refusal(std::string_view command);

// Success when the call is allowed, else the refusal text: the access check the router runs
// for every "plugin:" call. Only calls from the top frame of a page are allowed; an entry
// matches when its origin equals the page's origin exactly and one of its window patterns
// matches the label; a matching denied entry wins.
vk::Expected<void> check_plugin_call(const Capability& capability, const PluginCallOrigin& call);

// The scopes that apply to an allowed call of "plugin:PLUGIN|COMMAND": the scopes named by
// its matching entries, then the plugin-wide scope of PLUGIN.
std::vector<PathScope> scopes_for(const Capability& capability, std::string_view command);

// True when the label pattern matches the label ("*" matches any run of characters).
bool label_matches(std::string_view pattern, std::string_view label);

// Resolves a capability description (JSON, see native/shell/plugins/README.md) into the
// tables; an error text names what is wrong. Used at build time.
vk::Expected<Capability> resolve_capability(const nlohmann::json& description);

// A path pattern is a folder variable ($DESKTOP, $DOWNLOAD, $HOME, $APPDATA), optionally
// followed by literal components and a final "/**".
bool valid_path_pattern(std::string_view pattern);

}  // namespace shell
