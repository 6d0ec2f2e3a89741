#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// Reader of ".env" files: optional settings added to the process environment at start
// (the HTTP client takes its proxy settings from there). Every failure is reported as a
// value and never printed, but for a definition too long to pass on (below).
namespace vk::dotenv {

enum class Outcome { Loaded, NotFound, Unreadable, Malformed };

// The first regular file called `name` in `start` or, going up, in one of its parents.
// The search gives up at a directory that cannot be looked into.
std::optional<std::filesystem::path> find(const std::filesystem::path& start,
                                          std::string_view name = ".env");

// One line of the file. Accepted: blank lines, "# comments", `NAME=value`, an optional
// "export " before the name, values in single quotes (taken literally) or double quotes
// (with \n, \t, \r, \", \\ and \$ escapes), and unquoted values cut at " #".
struct Line {
  enum class Kind { Nothing, Definition, Malformed };
  Kind kind = Kind::Nothing;
  std::string name;
  std::string value;
};
Line parse_line(std::string_view line);

// The longest "NAME=value" the kernel passes on to a new process, its NUL included
// (MAX_ARG_STRLEN, 32 pages of 4 KiB). The web engine starts its processes with the
// program's environment and cannot start them at all when one variable is longer.
inline constexpr std::size_t kMaxDefinitionBytes = 128 * 1024;

// Whether NAME=value fits within kMaxDefinitionBytes; the value counts up to its first NUL,
// as the environment takes it.
bool can_pass_on(std::string_view name, std::string_view value);

// What a new process's arguments and environment may take in all (a quarter of the stack
// limit, at most 6 MiB, at least 128 KiB), less kArgumentReserve for the arguments and
// variables the web engine adds for its processes: the room for the environment.
inline constexpr std::size_t kArgumentReserve = 64 * 1024;
std::size_t environment_room();

// The environment's size as a new process's start takes it: each "NAME=value" with its NUL
// and its pointer.
std::size_t environment_size();

// The most of a file load_file reads, in bytes (512 KiB): room for a few of the longest
// definitions and many ordinary ones. A file that filled the whole room of the environment
// (tens of thousands of short definitions) would make every look-up of a variable, in the
// program and in its web processes, walk that many entries: that alone delays the first
// window by a second and more.
inline constexpr std::size_t kMaxFileBytes = 4 * kMaxDefinitionBytes;

// kMaxFileBytes, or the room for the environment when that is smaller. Of a longer file
// the whole lines within it are read, and one line on `notes` says so.
std::size_t max_file_bytes();

// Applies the file's definitions in order, at a cost linear in the bytes read. A variable
// that already holds valid UTF-8 keeps its value. A definition longer than
// kMaxDefinitionBytes is skipped with one line on `notes` naming the variable (never its
// value); the first that would take the environment past environment_room() ends the
// loading with one such line. The first malformed line ends the loading too; the lines
// before it stay.
Outcome load_file(const std::filesystem::path& file, std::ostream* notes = nullptr);

// Finds ".env" from the working directory up and loads it.
Outcome load(std::ostream* notes = nullptr);

}  // namespace vk::dotenv
