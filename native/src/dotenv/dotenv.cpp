#include "dotenv/dotenv.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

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

namespace {

// Where the texts of the variables a file adds live: never freed, as the environment may
// point at them until the process ends, and reachable, so no leak check counts them.
struct Kept {
  std::vector<std::unique_ptr<char[]>> entries;
  std::vector<std::unique_ptr<char*[]>> lists;
};
Kept& kept() {
  static Kept* const value = new Kept;
  return *value;
}

// The process environment as one list with an index by name, so that a file of many lines
// costs one look-up for each and one new list in all, rather than a walk of the whole
// environment for every line (as getenv and setenv take).
class Environment {
 public:
  Environment() {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (const auto equals = text.find('='); equals != std::string_view::npos) {
        index_.try_emplace(text.substr(0, equals), entries_.size());  // the first, as getenv
      }
      entries_.push_back(*entry);
    }
  }

  // The value of the variable, or nothing.
  const char* get(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : entries_[it->second] + name.size() + 1;
  }

  // The value counts up to its first NUL, as the environment takes it.
  void set(std::string_view name, const std::string& value) {
    const std::size_t length = std::strlen(value.c_str());
    auto entry = std::make_unique<char[]>(name.size() + length + 2);
    std::memcpy(entry.get(), name.data(), name.size());
    entry[name.size()] = '=';
    std::memcpy(entry.get() + name.size() + 1, value.c_str(), length + 1);
    if (const auto it = index_.find(name); it != index_.end()) {
      entries_[it->second] = entry.get();
    } else {
      index_.emplace(std::string_view(entry.get(), name.size()), entries_.size());
      entries_.push_back(entry.get());
    }
    kept().entries.push_back(std::move(entry));
    changed_ = true;
  }

  // The process takes the new list, when there is one; the old one stays as it was for
  // whoever still walks it.
  void commit() {
    if (!changed_) {
      return;
    }
    auto list = std::make_unique<char*[]>(entries_.size() + 1);
    std::copy(entries_.begin(), entries_.end(), list.get());
    list[entries_.size()] = nullptr;
    environ = list.get();
    kept().lists.push_back(std::move(list));
    changed_ = false;
  }

 private:
  std::vector<char*> entries_;
  std::unordered_map<std::string_view, std::size_t> index_;
  bool changed_ = false;
};

// Calls fn with each line of text, without its line feed, until fn answers false.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (!fn(text.substr(0, end)) || end == std::string_view::npos) {
      return;
    }
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::size_t max_file_bytes() {
  return std::min(kMaxFileBytes, environment_room());
}

Outcome load_file(const std::filesystem::path& file, std::ostream* notes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return Outcome::Unreadable;
  }
  const std::size_t room = environment_room();
  const std::size_t limit = max_file_bytes();
  const auto note = [&](const std::string& text) {
    if (notes != nullptr) {
      *notes << ".env: " << text << std::endl;
    }
  };
  // One byte past the limit tells a longer file; of that only whole lines are taken.
  std::string text(limit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    return Outcome::Unreadable;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  const bool cut = text.size() > limit;
  std::string_view whole = text;
  if (cut) {
    whole = whole.substr(0, limit);
    const auto last = whole.rfind('\n');
    whole = last == std::string_view::npos ? std::string_view() : whole.substr(0, last + 1);
  }

  Environment environment;
  std::size_t size = environment_size();
  Outcome outcome = Outcome::Loaded;
  bool full = false;
  for_each_line(whole, [&](std::string_view raw) {
    const Line line = parse_line(raw);
    if (line.kind == Line::Kind::Malformed) {
      outcome = Outcome::Malformed;
      return false;
    }
    if (line.kind == Line::Kind::Nothing) {
      return true;
    }
    const char* current = environment.get(line.name);
    if (current != nullptr && utf8::is_valid(current)) {
      return true;
    }
    if (!can_pass_on(line.name, line.value)) {
      note(line.name + " is not set: longer than the " + std::to_string(kMaxDefinitionBytes) +
           " bytes a variable may take");
      return true;
    }
    // Each variable a new process gets costs its text, its NUL and its pointer.
    const std::size_t adds = line.name.size() + std::strlen(line.value.c_str()) + 2 + sizeof(char*);
    const std::size_t drops =
        current == nullptr ? 0 : line.name.size() + std::strlen(current) + 2 + sizeof(char*);
    if (size - drops + adds > room) {
      note(line.name + " is not set: the environment would pass the " + std::to_string(room) +
           " bytes a new process takes; the rest of the file is not read");
      full = true;
      return false;
    }
    size = size - drops + adds;
    environment.set(line.name, line.value);
    return true;
  });
  environment.commit();
  if (cut && outcome == Outcome::Loaded && !full) {
    note("only the first " + std::to_string(limit) + " bytes of the file are read");
  }
  return outcome;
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
