/*
 * Ends the program on request, either with a given exit code or after starting a detached copy of
 * itself. The copy's command line is read back from /proc/self/cmdline, with its program name
 * replaced by /proc/self/exe. Each command replies before asking the host to exit, and a failed
 * restart leaves the program running.
 */
#include "plugins/process/process_plugin.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "plugins/common/call.hpp"
#include "plugins/common/spawn.hpp"

namespace shell::plugins {

namespace {

// This program's path and its arguments as it was started.
std::vector<std::string> own_command_line() {
  // Read in chunks until end or error; if the file cannot be opened, raw stays empty.
  std::string raw;
  if (const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  std::vector<std::string> argv;
  std::size_t start = 0;
  // Splits at NUL bytes: "prog\0-v\0" gives "prog" and "-v", and the trailing NUL adds no empty
  // argument.
  while (start < raw.size()) {
    const auto end = raw.find('\0', start);
    argv.push_back(raw.substr(start, end - start));
    start = end == std::string::npos ? raw.size() : end + 1;
  }
  // Ensures there is a first element to overwrite.
  if (argv.empty()) {
    argv.emplace_back();
  }
  argv.front() = "/proc/self/exe";  // the very file, even if argv[0] was relative or moved
  return argv;
}

}  // namespace

bool ProcessPlugin::handle(PluginCall call) {
  if (call.command == "exit") {
    const auto& args = arguments_object(call);
    int code = 0;
    if (const auto it = args.find("code"); it != args.end()) {
      // A JSON integer may be stored as unsigned or signed, so both are tried against int's range;
      // fractions, text and out-of-range numbers are refused, and a missing code means 0.
      const auto* value = it->get_ptr<const nlohmann::json::number_integer_t*>();
      const auto* positive = it->get_ptr<const nlohmann::json::number_unsigned_t*>();
      if (positive && *positive <= INT_MAX) {
        code = static_cast<int>(*positive);
      } else if (value && *value >= INT_MIN && *value <= INT_MAX) {
        code = static_cast<int>(*value);
      } else {
        reply_error(call.responder, "the exit code must be a whole number");
        return true;
      }
    }
    // The reply is sent before exit so the page still gets its answer.
    reply_value(call.responder, nullptr);
    host_->exit(code);
  } else if (call.command == "restart") {
    // The new copy is started first, so a failure leaves this one running and reports why.
    if (auto started = spawn_detached(own_command_line()); !started) {
      reply_error(call.responder,
                  "the program could not be started again: " + started.error().text);
      return true;
    }
    reply_value(call.responder, nullptr);
    host_->exit(0);
  } else {
    return false;
  }
  return true;
}

}  // namespace shell::plugins
