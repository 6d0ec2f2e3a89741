/*
 * Turns a capability description in JSON into allow and deny tables and checks plugin calls
 * against them. It also collects the path scopes that apply to one command. resolve_capability
 * builds the Capability: each permission becomes a GrantEntry holding the capability's origin, its
 * window patterns and an optional scope id, filed under the key "plugin:PLUGIN|COMMAND".
 * check_plugin_call and scopes_for only read that result. A deny match outweighs any allow match,
 * and a call must also come from the top frame.
 */
#include "shell/capability.hpp"

#include <algorithm>
#include <charconv>
#include <set>

namespace shell {

namespace {

// Every table key built by resolve_capability starts with this; scopes_for strips it off to find
// the plugin name.
constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

// Only "*" is special and it matches any run of characters, including an empty one; every other
// character matches itself. Trace of "a*c" against "abbc": 'a' matches, the star is noted at p=1
// with mark=1, then 'c' fails on 'b' twice, and the star takes one more character each time until
// 'c' meets 'c'. That gives true.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with "*" only; backtracks to the last star.
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  // Trailing stars match nothing, so "main*" matches "main" as well.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

namespace {

// An entry applies only on an exact origin match and at least one matching window pattern; an
// entry with an empty window list never matches.
bool entry_matches(const GrantEntry& entry, const PluginCallOrigin& source) {
  if (entry.origin != source.origin) {
    return false;
  }
  return std::any_of(entry.windows.begin(), entry.windows.end(),
                     [&](const std::string& w) { return label_matches(w, source.window_label); });
}

// Commands are looked up by their full name, exactly; no pattern applies to the command itself.
bool any_matches(const std::map<std::string, std::vector<GrantEntry>>& table,
                 const PluginCallOrigin& source) {
  const auto it = table.find(source.command);
  if (it == table.end()) {
    return false;
  }
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const GrantEntry& e) { return entry_matches(e, source); });
}

}  // namespace

// Three cases refuse with the same text: a call not from the top frame, a call matched by any deny
// entry (even one also allowed), and a call matched by no allow entry.
vk::Expected<void> check_plugin_call(const Capability& capability, const PluginCallOrigin& call) {
  if (!call.top_frame || any_matches(capability.denied, call) ||
      !any_matches(capability.allowed, call)) {
    return vk::Failure{acl_refusal(call.command)};
  }
  return {};
}

// Gathers first each distinct command scope of this command's allow entries, in entry order, and
// then the plugin-wide scope. Scopes on deny entries are never returned.
std::vector<PathScope> scopes_for(const Capability& capability, std::string_view command) {
  std::vector<PathScope> scopes;
  std::set<int> seen;
  if (const auto it = capability.allowed.find(std::string(command));
      it != capability.allowed.end()) {
    for (const auto& entry : it->second) {
      // The same entry is filed twice under one command when its "commands" list repeats that
      // name; seen keeps its scope from being added twice.
      if (entry.scope && seen.insert(*entry.scope).second) {
        if (const auto s = capability.command_scopes.find(*entry.scope);
            s != capability.command_scopes.end()) {
          scopes.push_back(s->second);
        }
      }
    }
  }
  // The plugin name lies between the prefix and the first '|', so "plugin:fs|read" yields "fs".
  if (command.starts_with(kPluginPrefix)) {
    const auto bar = command.find('|');
    const auto plugin = command.substr(kPluginPrefix.size(), bar - kPluginPrefix.size());
    if (const auto it = capability.plugin_scopes.find(std::string(plugin));
        it != capability.plugin_scopes.end()) {
      scopes.push_back(it->second);
    }
  }
  return scopes;
}

bool valid_path_pattern(std::string_view pattern) {
  static constexpr std::string_view kVariables[] = {"$DESKTOP", "$DOWNLOAD", "$HOME", "$APPDATA"};
  std::string_view rest;
  bool found = false;
  for (const auto var : kVariables) {
    if (pattern.starts_with(var) && (pattern.size() == var.size() || pattern[var.size()] == '/')) {
      rest = pattern.substr(var.size());
      found = true;
      break;
    }
  }
  if (!found) {
    return false;
  }
  if (rest.ends_with("/**")) {
    rest.remove_suffix(3);
  }
  // Only literal components are left: no globs, no empty, "." or ".." parts.
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the '/'
    const auto next = rest.find('/');
    const auto part = rest.substr(0, next);
    if (part.empty() || part == "." || part == ".." ||
        part.find_first_of("*?[") != std::string_view::npos) {
      return false;
    }
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
  }
  return true;
}

namespace {

using json = nlohmann::json;

// Appends to scope; a missing "allow" or "deny" key is simply skipped. After a failure, scope may
// already hold some entries.
vk::Expected<void> read_scope(const json& value, PathScope& scope) {
  if (!value.is_object()) {
    return vk::Failure{"a scope must be an object with \"allow\" and \"deny\" lists"};
  }
  for (const auto* key : {"allow", "deny"}) {
    if (!value.contains(key)) {
      continue;
    }
    const auto& list = value.at(key);
    if (!list.is_array()) {
      return vk::Failure{std::string("scope \"") + key + "\" must be a list"};
    }
    for (const auto& item : list) {
      // size() != 1 refuses any entry with keys other than "path".
      if (!item.is_object() || !item.contains("path") || !item.at("path").is_string() ||
          item.size() != 1) {
        return vk::Failure{"a scope entry must be an object with the single text key \"path\""};
      }
      const auto path = item.at("path").get<std::string>();
      if (!valid_path_pattern(path)) {
        return vk::Failure{"unsupported path pattern: " + path};
      }
      (std::string_view(key) == "allow" ? scope.allow : scope.deny).push_back(path);
    }
  }
  return {};
}

// Appends to out. A missing or empty list fails, and so does a list holding a non-text or an empty
// text.
vk::Expected<void> read_names(const json& value, const char* key, std::vector<std::string>& out) {
  if (!value.contains(key) || !value.at(key).is_array() || value.at(key).empty()) {
    return vk::Failure{std::string("\"") + key + "\" must be a non-empty list of texts"};
  }
  for (const auto& item : value.at(key)) {
    if (!item.is_string() || item.get<std::string>().empty()) {
      return vk::Failure{std::string("\"") + key + "\" must be a non-empty list of texts"};
    }
    out.push_back(item.get<std::string>());
  }
  return {};
}

// Only lower-case ASCII letters, digits, '_' and '-' are allowed, so a name can never hold the '|'
// or ':' used in table keys.
bool valid_name(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::islower(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

}  // namespace

// Reads "windows" and "origin" first, since every grant entry copies both. It then reads
// "permissions" into allowed, "deny" into denied and "pluginScopes". The first failure is returned
// and no partial capability is given back.
vk::Expected<Capability> resolve_capability(const json& description) {
  if (!description.is_object()) {
    return vk::Failure{"the capability must be a JSON object"};
  }
  std::vector<std::string> windows;
  if (auto read = read_names(description, "windows", windows); !read) {
    return std::move(read).error();
  }
  if (!description.contains("origin") || !description.at("origin").is_string()) {
    return vk::Failure{"\"origin\" must be \"own-content\" or an origin text"};
  }
  const auto origin_text = description.at("origin").get<std::string>();
  // "own-content" stands for the application's own content origin; any other text must parse as an
  // origin.
  std::optional<Origin> origin =
      origin_text == "own-content" ? content_origin() : Origin::of(origin_text);
  if (!origin) {
    return vk::Failure{"not an origin: " + origin_text};
  }

  Capability capability;
  // One counter serves both grant lists, so every scope id in command_scopes is distinct and the
  // first is 1.
  int next_scope = 1;
  const auto add_grants =
      [&](const char* list_key,
          std::map<std::string, std::vector<GrantEntry>>& table) -> vk::Expected<void> {
    if (!description.contains(list_key)) {
      return {};
    }
    if (!description.at(list_key).is_array()) {
      return vk::Failure{std::string("\"") + list_key + "\" must be a list"};
    }
    for (const auto& permission : description.at(list_key)) {
      if (!permission.is_object() || !permission.contains("plugin") ||
          !permission.at("plugin").is_string() ||
          !valid_name(permission.at("plugin").get<std::string>())) {
        return vk::Failure{std::string("every entry of \"") + list_key + "\" needs a plugin name"};
      }
      const auto plugin = permission.at("plugin").get<std::string>();
      std::vector<std::string> commands;
      if (auto read = read_names(permission, "commands", commands); !read) {
        return vk::Failure{"plugin " + plugin + ": " + read.error().text};
      }
      // Every entry shares the one origin and window list of the whole capability; only the scope
      // differs.
      GrantEntry entry{*origin, windows, std::nullopt};
      if (permission.contains("scope")) {
        PathScope scope;
        if (auto read = read_scope(permission.at("scope"), scope); !read) {
          return vk::Failure{"plugin " + plugin + ": " + read.error().text};
        }
        entry.scope = next_scope;
        capability.command_scopes.emplace(next_scope++, std::move(scope));
      }
      for (const auto& command : commands) {
        if (!valid_name(command)) {
          return vk::Failure{"plugin " + plugin + ": not a command name: " + command};
        }
        // A permission for plugin "fs" with commands ["read"] is filed under "plugin:fs|read".
        table[std::string(kPluginPrefix) + plugin + "|" + command].push_back(entry);
      }
    }
    return {};
  };
  if (auto read = add_grants("permissions", capability.allowed); !read) {
    return std::move(read).error();
  }
  if (auto read = add_grants("deny", capability.denied); !read) {
    return std::move(read).error();
  }
  if (description.contains("pluginScopes")) {
    const auto& scopes = description.at("pluginScopes");
    if (!scopes.is_object()) {
      return vk::Failure{"\"pluginScopes\" must be an object keyed by plugin name"};
    }
    // Keys here are not checked as names; scopes_for finds them by the text between the prefix and
    // the first '|'.
    for (const auto& [plugin, value] : scopes.items()) {
      PathScope scope;
      if (auto read = read_scope(value, scope); !read) {
        return vk::Failure{"plugin scope " + plugin + ": " + read.error().text};
      }
      capability.plugin_scopes.emplace(plugin, std::move(scope));
    }
  }
  return capability;
}

}  // namespace shell
