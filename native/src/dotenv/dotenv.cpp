#include "dotenv/dotenv.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/utf8.hpp"

namespace vk::dotenv {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '.';
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// What may follow a closing quote: blanks, then nothing or a comment.
bool only_comment_left(std::string_view rest) {
  rest = trim_blanks(rest);
  return rest.empty() || rest.front() == '#';
}

Line malformed() {
  return Line{Line::Kind::Malformed, {}, {}};
}

}  // namespace

Line parse_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  line = trim_blanks(line);
  if (line.empty() || line.front() == '#') {
    return {};
  }
  if (line.starts_with("export") && line.size() > 6 && is_blank(line[6])) {
    line = trim_blanks(line.substr(6));
  }
  std::size_t i = 0;
  if (!is_name_start(line[0])) {
    return malformed();
  }
  while (i < line.size() && is_name_char(line[i])) {
    ++i;
  }
  Line result{Line::Kind::Definition, std::string(line.substr(0, i)), {}};
  std::string_view rest = trim_blanks(line.substr(i));
  if (rest.empty() || rest.front() != '=') {
    return malformed();
  }
  rest = trim_blanks(rest.substr(1));
  if (rest.empty()) {
    return result;
  }
  if (rest.front() == '\'') {
    const auto close = rest.find('\'', 1);
    if (close == std::string_view::npos || !only_comment_left(rest.substr(close + 1))) {
      return malformed();
    }
    result.value = std::string(rest.substr(1, close - 1));
    return result;
  }
  if (rest.front() == '"') {
    for (std::size_t k = 1; k < rest.size(); ++k) {
      const char c = rest[k];
      if (c == '"') {
        return only_comment_left(rest.substr(k + 1)) ? result : malformed();
      }
      if (c != '\\') {
        result.value += c;
        continue;
      }
      if (++k == rest.size()) {
        return malformed();
      }
      switch (rest[k]) {
        case 'n':
          result.value += '\n';
          break;
        case 't':
          result.value += '\t';
          break;
        case 'r':
          result.value += '\r';
          break;
        case '"':
        case '\\':
        case '$':
        case '\'':
          result.value += rest[k];
          break;
        default:
          return malformed();
      }
    }
    return malformed();  // no closing quote on this line
  }
  // Unquoted: a '#' after a blank starts a comment.
  for (std::size_t k = 0; k < rest.size(); ++k) {
    if (rest[k] == '#' && k > 0 && is_blank(rest[k - 1])) {
      rest = rest.substr(0, k);
      break;
    }
  }
  result.value = std::string(trim_blanks(rest));
  return result;
}

std::optional<std::filesystem::path> find(const std::filesystem::path& start,
                                          std::string_view name) {
  std::filesystem::path directory = start;
  while (true) {
    const std::filesystem::path candidate = directory / name;
    std::error_code error;
    const auto status = std::filesystem::status(candidate, error);
    if (error && status.type() != std::filesystem::file_type::not_found) {
      return std::nullopt;  // this directory cannot be looked into: stop here
    }
    if (!error && std::filesystem::is_regular_file(status)) {
      return candidate;
    }
    if (!directory.has_relative_path()) {
      return std::nullopt;  // the root has been searched
    }
    directory = directory.parent_path();
  }
}

bool can_pass_on(std::string_view name, std::string_view value) {
  value = value.substr(0, value.find('\0'));
  return name.size() + value.size() + 2 <= kMaxDefinitionBytes;  // "=" and the NUL
}

std::size_t environment_room() {
  rlimit stack{};
  std::size_t all = std::size_t{6} * 1024 * 1024;  // the kernel's cap: 3/4 of 8 MiB
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    all = std::min<std::size_t>(all, stack.rlim_cur / 4);
  }
  all = std::max(all, kMaxDefinitionBytes);
  return all > kArgumentReserve ? all - kArgumentReserve : 0;
}

std::size_t environment_size() {
  std::size_t size = sizeof(char*);  // the list's end
  for (char** entry = environ; *entry != nullptr; ++entry) {
    size += std::strlen(*entry) + 1 + sizeof(char*);
  }
  return size;
}

Outcome load_file(const std::filesystem::path& file, std::ostream* notes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return Outcome::Unreadable;
  }
  const std::size_t room = environment_room();
  std::size_t size = environment_size();
  const auto skip = [&](const std::string& name, const std::string& why) {
    if (notes != nullptr) {
      *notes << ".env: " << name << " is not set: " << why << std::endl;
    }
  };
  std::string text;
  while (std::getline(in, text)) {
    const Line line = parse_line(text);
    if (line.kind == Line::Kind::Malformed) {
      return Outcome::Malformed;
    }
    if (line.kind == Line::Kind::Nothing) {
      continue;
    }
    const char* current = std::getenv(line.name.c_str());
    if (current != nullptr && utf8::is_valid(current)) {
      continue;
    }
    if (!can_pass_on(line.name, line.value)) {
      skip(line.name,
           "longer than the " + std::to_string(kMaxDefinitionBytes) + " bytes a variable may take");
      continue;
    }
    // Each variable a new process gets costs its text, its NUL and its pointer.
    const std::size_t adds = line.name.size() + std::strlen(line.value.c_str()) + 2 + sizeof(char*);
    const std::size_t drops =
        current == nullptr ? 0 : line.name.size() + std::strlen(current) + 2 + sizeof(char*);
    if (size - drops + adds > room) {
      skip(line.name,
           "the environment would pass the " + std::to_string(room) + " bytes a new process takes");
      continue;
    }
    size = size - drops + adds;
    { ::setenv(line.name.c_str(), line.value.c_str(), 1); }
  }
  return in.bad() ? Outcome::Unreadable : Outcome::Loaded;
}

Outcome load(std::ostream* notes) {
  std::error_code error;
  const auto directory = std::filesystem::current_path(error);
  if (error) {
    return Outcome::NotFound;
  }
  const auto file = find(directory);
  return file ? load_file(*file, notes) : Outcome::NotFound;
}

}  // namespace vk::dotenv
