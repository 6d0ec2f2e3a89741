#include "service/debug_trace.hpp"

#include <cstdio>

#include "json/value_description.hpp"

namespace vk::service {

std::string debug_form(std::string_view text) {
  return json::quote_for_message(text);
}

std::string debug_form(const std::optional<std::int32_t>& value) {
  if (!value) {
    return "None";
  }
  return "Some(\n    " + std::to_string(*value) + ",\n)";
}

void write_trace(std::string_view expression, const std::string& value,
                 std::source_location where) {
  // The module's path from the source root, whatever directory the build ran in.
  std::string_view file = where.file_name();
  if (const auto root = file.rfind("src/"); root != std::string_view::npos) {
    file.remove_prefix(root);
  }
  std::string line = "[";
  line += file;
  line += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + "] ";
  line += expression;
  line += " = ";
  line += value;
  line += '\n';
  // One write, so traces of concurrent calls never mix within a line.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vk::service
