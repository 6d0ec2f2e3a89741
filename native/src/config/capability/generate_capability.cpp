// Build-time step: resolves a capability description into the C++ source of its tables,
// so a faulty description fails the build instead of the start of the program.
// Usage: generate_capability INPUT.json OUTPUT.cpp HEADER FUNCTION
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/capability.hpp"

namespace {

std::string literal(const std::string& text) {
  return nlohmann::json(text).dump();
}

std::string origin_code(const shell::Origin& o) {
  return "shell::Origin{" + literal(o.scheme) + ", " + literal(o.host) + ", " +
         (o.port ? "std::uint16_t{" + std::to_string(*o.port) + "}" : std::string("std::nullopt")) +
         "}";
}

std::string list_code(const std::vector<std::string>& items) {
  std::string out = "std::vector<std::string>{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i ? ", " : "") + literal(items[i]);
  }
  return out + "}";
}

void write_table(std::ostream& out, const char* member,
                 const std::map<std::string, std::vector<shell::GrantEntry>>& table) {
  for (const auto& [name, entries] : table) {
    for (const auto& e : entries) {
      out << "    c." << member << "[" << literal(name) << "].push_back(shell::GrantEntry{"
          << origin_code(e.origin) << ", " << list_code(e.windows) << ", "
          << (e.scope ? "std::optional<int>{" + std::to_string(*e.scope) + "}"
                      : std::string("std::nullopt"))
          << "});\n";
    }
  }
}

std::string scope_code(const shell::PathScope& s) {
  return "shell::PathScope{" + list_code(s.allow) + ", " + list_code(s.deny) + "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: generate_capability INPUT.json OUTPUT.cpp HEADER FUNCTION\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  const auto description = nlohmann::json::parse(in, nullptr, false);
  if (description.is_discarded()) {
    std::cerr << argv[1] << ": not valid JSON\n";
    return 1;
  }
  auto resolved = shell::resolve_capability(description);
  if (!resolved) {
    std::cerr << argv[1] << ": " << resolved.error().text << "\n";
    return 1;
  }
  const auto& c = resolved.value();
  std::ostringstream out;
  out << "// Generated from " << argv[1] << " when the program is built; do not edit.\n"
      << "#include \"" << argv[3] << "\"\n\n"
      << "#include <cstdint>\n#include <optional>\n#include <string>\n#include <vector>\n\n"
      << "namespace vk::config {\n\n"
      << "const shell::Capability& " << argv[4] << "() {\n"
      << "  static const shell::Capability capability = [] {\n"
      << "    shell::Capability c;\n";
  write_table(out, "allowed", c.allowed);
  write_table(out, "denied", c.denied);
  for (const auto& [number, scope] : c.command_scopes) {
    out << "    c.command_scopes.emplace(" << number << ", " << scope_code(scope) << ");\n";
  }
  for (const auto& [plugin, scope] : c.plugin_scopes) {
    out << "    c.plugin_scopes.emplace(" << literal(plugin) << ", " << scope_code(scope) << ");\n";
  }
  out << "    return c;\n  }();\n  return capability;\n}\n\n}  // namespace vk::config\n";
  std::ofstream file(argv[2]);
  file << out.str();
  return file ? 0 : 1;
}
