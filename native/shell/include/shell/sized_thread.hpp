#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "base/expected.hpp"

namespace shell {

// Outcome of work run on a thread of its own: the system's reason when the thread could
// not be started, else the work's value, empty when the work ended abnormally.
template <typename T>
using ThreadOutcome = vk::Expected<std::optional<T>>;

namespace detail {
// Starts a named thread with this stack size running work and joins it. Fails with the
// system's error text when the thread cannot be started.
vk::Expected<void> run_on_sized_thread(std::size_t stack_size, const char* name,
                                       const std::function<void()>& work);
}  // namespace detail

// Runs work on a new named thread with the given stack while the caller waits.
template <typename T, typename Work>
ThreadOutcome<T> run_with_stack(std::size_t stack_size, const char* name, Work&& work) {
  std::optional<T> value;
  auto started = detail::run_on_sized_thread(stack_size, name, [&] {
    try {
      value.emplace(work());
    } catch (...) {
      value.reset();
    }
  });
  if (!started) {
    return std::move(started).error();
  }
  return value;
}

}  // namespace shell
