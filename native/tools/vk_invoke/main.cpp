// vk-invoke: sends command calls through invoke_handler as from the window "main", with
// no GTK and no screen, and prints the replies.
//
//   vk-invoke [--bytes] COMMAND [ARGUMENTS_JSON]
//       One call (arguments default to {}). Prints the reply value's compact JSON and
//       exits 0 on success; prints the error value (a JSON string) and exits 1 on failure;
//       prints the JSON string "Command … not found" and exits 2 when no command has that
//       name. --bytes sends ARGUMENTS_JSON's text as a raw-bytes payload.
//   vk-invoke --batch
//       One call per stdin line, {"cmd": NAME, "args": VALUE, "bytes": false} ("args" and
//       "bytes" optional), run one after another; one line per call: {"ok":VALUE},
//       {"err":VALUE} or {"notFound":TEXT}. A line that is no such object, or one longer
//       than a page message may be (64 MiB), gives {"inputError":TEXT}.
// Anything else the commands print goes to its own stream unchanged.

#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "headless_windows.hpp"
#include "json/json_text.hpp"
#include "main/invoke_handler.hpp"
#include "runtime/runtime.hpp"
#include "shell/command_call.hpp"
#include "shell/message_limit.hpp"

namespace {

constexpr int kUsageExit = 3;

struct Outcome {
  enum class Kind { Ok, Err, NotFound };
  Kind kind;
  std::string json;  // compact JSON text of the value (for NotFound, the JSON string)
};

// Where the program's calls run: the runtime main owns.
struct Host {
  std::shared_ptr<vk::headless::Windows> windows;
  asio::any_io_executor workers;
};

Outcome invoke(const Host& host, const std::string& name, shell::Arguments arguments) {
  auto promise = std::make_shared<std::promise<shell::CommandReply>>();
  auto future = promise->get_future();
  shell::CommandCall call{
      name,
      std::move(arguments),
      host.windows->find("main"),
      shell::Responder(
          [promise](shell::CommandReply reply) { promise->set_value(std::move(reply)); }),
  };
  if (!vk::invoke_handler(host.workers, std::move(call))) {
    return {Outcome::Kind::NotFound, vk::json::write("Command " + name + " not found")};
  }
  shell::CommandReply reply = future.get();
  return {reply.ok() ? Outcome::Kind::Ok : Outcome::Kind::Err, std::move(reply.json)};
}

shell::RawBytes bytes_of(std::string_view text) {
  return shell::RawBytes{std::vector<std::uint8_t>(text.begin(), text.end())};
}

void print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string input_error(std::string_view text) {
  return "{\"inputError\":" + vk::json::write(std::string(text)) + "}";
}

std::string batch_line(const Host& host, std::string_view line) {
  auto parsed = vk::json::parse(line);
  if (!parsed) {
    return input_error("not JSON: " + parsed.error().text);
  }
  const nlohmann::json& request = parsed.value();
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    return input_error("expected an object with a string member \"cmd\"");
  }
  const bool as_bytes =
      request.contains("bytes") && request["bytes"].is_boolean() && request["bytes"].get<bool>();
  if (request.contains("bytes") && !request["bytes"].is_boolean()) {
    return input_error("member \"bytes\" must be true or false");
  }
  nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::object();
  shell::Arguments arguments = std::move(args);
  if (as_bytes) {
    const auto& value = std::get<nlohmann::json>(arguments);
    const std::string text = !request.contains("args") ? std::string()
                             : value.is_string()       ? value.get<std::string>()
                                                       : vk::json::write(value);
    arguments = bytes_of(text);
  }
  const Outcome outcome = invoke(host, request["cmd"].get<std::string>(), std::move(arguments));
  switch (outcome.kind) {
    case Outcome::Kind::Ok:
      return "{\"ok\":" + outcome.json + "}";
    case Outcome::Kind::Err:
      return "{\"err\":" + outcome.json + "}";
    case Outcome::Kind::NotFound:
      return "{\"notFound\":" + outcome.json + "}";
  }
  return {};
}

// One line of the input without its line feed. Of a line longer than a page message no more
// than that is kept: the rest is read past, unkept.
struct Line {
  std::string text;
  bool too_long = false;
};

class LineReader {
 public:
  explicit LineReader(std::FILE* in) : in_(in) {}

  // None at the input's end.
  std::optional<Line> next() {
    Line line;
    bool any = false;
    for (;;) {
      if (at_ == end_) {
        at_ = 0;
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), in_);
        if (end_ == 0) {
          return any ? std::optional<Line>(std::move(line)) : std::nullopt;
        }
      }
      any = true;
      const char* start = buffer_.data() + at_;
      const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - at_));
      const std::size_t taken = feed ? static_cast<std::size_t>(feed - start) : end_ - at_;
      keep(line, std::string_view(start, taken));
      at_ += taken;
      if (feed) {
        ++at_;
        return line;
      }
    }
  }

 private:
  static void keep(Line& line, std::string_view bytes) {
    if (line.too_long) {
      return;
    }
    if (bytes.size() > shell::kMaxMessageBytes - line.text.size()) {
      line.too_long = true;
      std::string().swap(line.text);
      return;
    }
    line.text += bytes;
  }

  std::FILE* in_;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

int run_batch(const Host& host) {
  LineReader lines(stdin);
  while (auto read = lines.next()) {
    if (read->too_long) {
      print_line(
          input_error("line longer than " + std::to_string(shell::kMaxMessageBytes) + " bytes"));
      continue;
    }
    std::string& line = read->text;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    print_line(batch_line(host, line));
  }
  return 0;
}

// Every reply is out; what is left on the runtime (clients letting go of their
// connections, finished tasks unwinding) ends before main returns and the program's
// static objects go. A worker that does not end in time is left to the process's end.
int finish(vk::Runtime& runtime, int code) {
  std::fflush(stdout);
  if (!runtime.stop(std::chrono::seconds(5))) {
    std::fflush(nullptr);
    ::_exit(code);
  }
  return code;
}

int usage() {
  std::fputs("usage: vk-invoke [--bytes] COMMAND [ARGUMENTS_JSON]\n       vk-invoke --batch\n",
             stderr);
  return kUsageExit;
}

int run(vk::Runtime& runtime, int argc, char** argv) {
  bool batch = false;
  bool as_bytes = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--batch") {
      batch = true;
    } else if (argument == "--bytes") {
      as_bytes = true;
    } else {
      positional.emplace_back(argument);
    }
  }
  const Host host{vk::headless::Windows::create_application_windows(), runtime.executor()};
  if (batch) {
    return positional.empty() && !as_bytes ? run_batch(host) : usage();
  }
  if (positional.empty() || positional.size() > 2) {
    return usage();
  }
  const std::string text = positional.size() == 2 ? positional[1] : std::string();
  shell::Arguments arguments;
  if (as_bytes) {
    arguments = bytes_of(text);
  } else if (positional.size() == 2) {
    auto parsed = vk::json::parse(text);
    if (!parsed) {
      std::fprintf(stderr, "vk-invoke: ARGUMENTS_JSON is not JSON: %s\n",
                   parsed.error().text.c_str());
      return kUsageExit;
    }
    arguments = std::move(parsed).value();
  } else {
    arguments = nlohmann::json::object();
  }
  const Outcome outcome = invoke(host, positional[0], std::move(arguments));
  print_line(outcome.json);
  switch (outcome.kind) {
    case Outcome::Kind::Ok:
      return 0;
    case Outcome::Kind::Err:
      return 1;
    case Outcome::Kind::NotFound:
      return 2;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output or error must not end the program before it has answered;
  // writes to it then fail, and every writer ignores that. Set before any thread starts.
  std::signal(SIGPIPE, SIG_IGN);
  vk::Runtime runtime;
  return finish(runtime, run(runtime, argc, argv));
}
