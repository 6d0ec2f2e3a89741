/*
 * A PluginHost for tests with no windows: main-thread work runs inline on the caller's thread, and
 * events and the exit code are kept under one mutex so plugin threads can report while the test
 * reads them. wait_exit blocks on a condition variable that exit() signals. call_plugin sends one
 * call and waits on a promise its responder fills; failure_text reads a failure reply's text.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/plugin.hpp"

namespace shell::plugins::testing {

// A host without windows: runs main-thread work at once, records events and the exit code.
class FakeHost : public PluginHost {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
    std::string window;
  };

  // Runs fn at once on the calling thread, which may be a plugin's own thread rather than a main
  // one.
  void post_to_main(std::function<void()> fn) override { fn(); }
  void emit(std::string_view event, const nlohmann::json& payload,
            std::string_view window_label) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload, std::string(window_label)});
  }
  // Every lookup finds no window.
  WindowHandle find_window(std::string_view) const override { return nullptr; }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
    // Wakes wait_exit.
    changed_.notify_all();
  }
  const std::string& identifier() const override { return identifier_; }
  const std::string& version() const override { return version_; }
  std::string data_dir() const override { return data_dir_; }

  std::optional<int> exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
  }
  // The exit code once exit() was called, waiting up to the timeout for it.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    // The predicate returns at once if exit() already ran and ignores spurious wakeups; after a
    // timeout the result may still be empty.
    changed_.wait_for(lock, timeout, [&] { return exit_code_.has_value(); });
    return exit_code_;
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller reads it without holding the lock.
    return events_;
  }

  // Public, so a test can change these before a plugin reads them.
  std::string identifier_ = "id.example.test";
  std::string version_ = "1.1.1-rc1";
  std::string data_dir_ = "/nonexistent/data";

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::optional<int> exit_code_;
};

// Sends one call to a plugin and waits for its reply.
inline CommandReply call_plugin(Plugin& plugin, const std::string& command,
                                nlohmann::json args = nlohmann::json::object(),
                                std::chrono::seconds timeout = std::chrono::seconds(30)) {
  // Shared, so the responder keeps the promise alive even when call_plugin has already returned on
  // a timeout.
  auto promise = std::make_shared<std::promise<CommandReply>>();
  auto future = promise->get_future();
  PluginCall call{command, std::move(args), nullptr,
                  Responder([promise](CommandReply r) { promise->set_value(std::move(r)); })};
  // False means the plugin did not take the call, so no reply will come.
  if (!plugin.handle(std::move(call))) {
    return CommandReply::failure("\"not handled\"");
  }
  // A made-up failure, its json a quoted string so failure_text can parse it.
  if (future.wait_for(timeout) != std::future_status::ready) {
    return CommandReply::failure("\"no reply in time\"");
  }
  return future.get();
}

// The failure text of a reply, or "" for a success.
inline std::string failure_text(const CommandReply& reply) {
  // A failure reply's json must hold a JSON string; get<std::string> throws on anything else.
  return reply.ok() ? std::string() : nlohmann::json::parse(reply.json).get<std::string>();
}

}  // namespace shell::plugins::testing
