#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace shell {

// Outcome of work run on a thread of its own.
template <typename T>
struct ThreadOutcome {
  std::optional<std::string> start_error;  // the thread could not be started
  std::optional<T> value;                  // empty when the work ended abnormally
};

namespace detail {
// Starts a named thread with this stack size running work and joins it. Returns
// the system's error text when the thread cannot be started.
std::optional<std::string> run_on_sized_thread(std::size_t stack_size, const char* name,
                                               const std::function<void()>& work);
}  // namespace detail

// Runs work on a new named thread with the given stack while the caller waits.
template <typename T, typename Work>
ThreadOutcome<T> run_with_stack(std::size_t stack_size, const char* name, Work&& work) {
  ThreadOutcome<T> outcome;
  outcome.start_error = detail::run_on_sized_thread(stack_size, name, [&] {
    try {
      outcome.value.emplace(work());
    } catch (...) {
      outcome.value.reset();
    }
  });
  return outcome;
}

}  // namespace shell
