#pragma once

// How a row of the command table reads its arguments and runs: in place, or as a task
// on the workers it is given. The table instantiates these with each command's body and the
// kinds of its arguments.

#include <exception>
#include <optional>
#include <tuple>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "main/argument_binding.hpp"
#include "main/command_table.hpp"
#include "main/reply.hpp"
#include "service/service_result.hpp"

namespace vk {

// One declared argument: its kind and, for the record kinds, its record type.
template <ArgumentKind Kind, class RecordType = void>
struct Arg {
  static constexpr ArgumentKind kind = Kind;
  using record = RecordType;
  using type = typename ArgumentValue<Kind, RecordType>::type;
};

// Reads the row's arguments in declaration order; the first failure ends the reading.
template <class... Args>
Expected<std::tuple<typename Args::type...>> read_arguments(const shell::CommandCall& call,
                                                            const CommandRow& row) {
  std::tuple<typename Args::type...> values;
  std::optional<Failure> failure;
  const auto read_one = [&]<std::size_t Index, class A>() {
    auto value = read_argument<A::kind, typename A::record>(call, row.name, row.keys[Index]);
    if (!value) {
      failure = std::move(value).error();
      return false;
    }
    std::get<Index>(values) = std::move(value).value();
    return true;
  };
  [&]<std::size_t... Index>(std::index_sequence<Index...>) {
    (void)(read_one.template operator()<Index, Args>() && ...);
  }
  (std::index_sequence_for<Args...>{});
  if (failure) {
    return std::move(*failure);
  }
  return values;
}

// In place: read, run the body, answer before returning.
template <auto Body, class... Args>
void run_in_place(const CommandRow& row, shell::CommandCall call,
                  const asio::any_io_executor& /*workers*/) {
  auto values = read_arguments<Args...>(call, row);
  if (!values) {
    call.responder.respond(failure_reply(values.error().text));
    return;
  }
  const ServiceResult result = std::apply(Body, std::move(values).value());
  call.responder.respond(to_reply(result));
}

// The body of a task command: reads the arguments on a worker thread, awaits the
// operation with them and hands exactly one reply to the responder. The task owns the
// call, so text views read from it stay valid until the operation is done.
template <auto Operation, class... Args>
asio::awaitable<void> command_task(const CommandRow& row, shell::CommandCall call) {
  auto values = read_arguments<Args...>(call, row);
  if (!values) {
    call.responder.respond(failure_reply(values.error().text));
    co_return;
  }
  std::optional<ServiceResult> result;
  try {
    result.emplace(co_await std::apply(Operation, std::move(values).value()));
  } catch (const std::exception& fault) {
    // An operation that ends by a fault still answers, so the page does not wait forever.
    result.emplace(Failure{"command " + std::string(row.name) + " failed: " + fault.what()});
  } catch (...) {
    result.emplace(Failure{"command " + std::string(row.name) + " failed"});
  }
  call.responder.respond(to_reply(*result));
}

// Starts the command's task on the workers and returns at once, keeping no handle.
template <auto Operation, class... Args>
void spawn_command_task(const CommandRow& row, shell::CommandCall call,
                        const asio::any_io_executor& workers) {
  if constexpr (sizeof...(Args) == 0) {
    // Nothing to read: only the responder goes along.
    call.arguments = nlohmann::json();
    call.window.reset();
  }
  asio::co_spawn(workers, command_task<Operation, Args...>(row, std::move(call)), asio::detached);
}

}  // namespace vk
