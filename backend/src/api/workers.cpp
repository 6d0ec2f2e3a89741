/*
 * Runs each piece of work at once, on the calling coroutine, before returning; whatever the work
 * throws reaches the awaiting caller.
 */
#include "api/workers.hpp"

namespace vk::api {

boost::asio::awaitable<void> InlineWorkers::read(std::function<void()> work) {
  work();
  co_return;
}

boost::asio::awaitable<void> InlineWorkers::write(std::function<void()> work) {
  work();
  co_return;
}

boost::asio::awaitable<void> InlineWorkers::hash(std::function<void()> work) {
  work();
  co_return;
}

}  // namespace vk::api
