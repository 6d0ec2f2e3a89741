// The runtime's stop as a program's main calls it before returning: exchanges still in
// flight end first, then every worker does.
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_future.hpp>

#include "net/client.hpp"
#include "runtime/runtime.hpp"
#include "test_support/raw_server.hpp"

namespace {

using test_support::RawReply;
using test_support::RawServer;

// An exchange with no time-out of its own, as a task on the runtime: its error text.
asio::awaitable<std::string> unanswered(std::string url) {
  auto client = net::Client::create(co_await asio::this_coro::executor);
  if (!client) {
    co_return "no client";
  }
  net::Request request;
  request.url = std::move(url);
  auto response = co_await client.value().send(std::move(request));
  co_return response ? std::string("answered") : response.error().cause();
}

TEST(RuntimeStop, EndsExchangesInFlightThenWaitsForEveryWorker) {
  vk::Runtime runtime;
  RawServer silent(RawReply{"", RawReply::End::Hang});
  auto outcome =
      asio::co_spawn(runtime.executor(), unanswered(silent.base_url() + "/wait"), asio::use_future);
  // The request has arrived, and the server will never answer it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (silent.requests().empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(silent.requests().size(), 1u);

  EXPECT_TRUE(runtime.stop(std::chrono::seconds(30)));
  // The task had its answer and ended before the workers did.
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), "the client was dropped");
  EXPECT_EQ(net::open_clients(), 0u);
  EXPECT_TRUE(runtime.stop(std::chrono::seconds(30)));  // once is enough
}

}  // namespace
