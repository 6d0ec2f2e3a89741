#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// scheme://host[:port] of a page, as the web view reports it.
struct Origin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;

  bool operator==(const Origin&) const = default;
  // The origin of an address such as "app://localhost/index.html"; none without scheme://host.
  static std::optional<Origin> of(std::string_view uri);
  std::string to_string() const;
};

// Where the shell serves the application's own content from (its custom URI scheme).
Origin own_content_origin();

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

// Where a plugin call comes from, as the shell's router knows it.
struct CallSource {
  std::string_view window_label;
  Origin origin;
  bool top_frame = true;
};

// The text a refused plugin call is rejected with.
std::string acl_refusal(std::string_view command);

// Nothing when the call is allowed, else the refusal text. Only calls from the top frame of
// a page are allowed; an entry matches when its origin equals the page's origin exactly and
// one of its window patterns matches the label; a matching denied entry wins.
std::optional<std::string> check_plugin_call(const Capability& capability, std::string_view command,
                                             const CallSource& source);

// The scopes that apply to an allowed call of "plugin:PLUGIN|COMMAND": the scopes named by
// its matching entries, then the plugin-wide scope of PLUGIN.
std::vector<PathScope> scopes_for(const Capability& capability, std::string_view command);

// True when the label pattern matches the label ("*" matches any run of characters).
bool label_matches(std::string_view pattern, std::string_view label);

// Resolves a capability description (JSON, see native/shell/plugins/README.md) into the
// tables; an error text names what is wrong. Used at build time.
std::variant<Capability, std::string> resolve_capability(const nlohmann::json& description);

// A path pattern is a folder variable ($DESKTOP, $DOWNLOAD, $HOME, $APPDATA), optionally
// followed by literal components and a final "/**".
bool valid_path_pattern(std::string_view pattern);

}  // namespace shell
