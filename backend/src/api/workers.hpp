#pragma once
// Where the API's work runs, so that no event loop waits: a read may run on the caller's own
// loop (in WAL mode it never waits for a writer), while a statement that may wait for SQLite's
// write lock and a password hash (Argon2id, 64 MiB) run on threads of their own. Each call
// resumes the caller where it was once the work is done, and passes on what the work threw.
#include <boost/asio/awaitable.hpp>
#include <functional>

namespace vk::api {

class Workers {
 public:
  virtual ~Workers() = default;
  virtual boost::asio::awaitable<void> read(std::function<void()> work) = 0;
  virtual boost::asio::awaitable<void> write(std::function<void()> work) = 0;
  virtual boost::asio::awaitable<void> hash(std::function<void()> work) = 0;
};

// Runs all work in place, for a caller that has a thread of its own to spend (a test).
class InlineWorkers final : public Workers {
 public:
  boost::asio::awaitable<void> read(std::function<void()> work) override;
  boost::asio::awaitable<void> write(std::function<void()> work) override;
  boost::asio::awaitable<void> hash(std::function<void()> work) override;
};

}  // namespace vk::api
