/*
 * Fetches the middleware list with its own client instead of call_backend, so its failure texts
 * differ from the other commands'. Client creation and send errors pass through as the error's own
 * description. A reply of any status is returned once its body parses as JSON. A body that does
 * not parse prints one diagnostic line on stdout and yields a fixed text.
 */
#include "service/middleware.hpp"

#include <cstdio>

#include <asio/this_coro.hpp>

#include "service/backend.hpp"

namespace vk::service {

namespace {

constexpr std::string_view kDiagnostic = "Failed to get middleware list ";
constexpr std::string_view kFailure = "{ message: Failed to get middleware list, state: true }";

asio::awaitable<ServiceResult> fetch_middlewares(net::Request request) {
  auto client = net::Client::create(co_await asio::this_coro::executor);
  if (!client) {
    co_return Failure{client.error().description()};
  }
  auto response = co_await client.value().send(std::move(request));
  if (!response) {
    co_return Failure{response.error().description()};
  }
  // Any status: the page reads the middlewares out of whatever JSON comes.
  auto value = co_await response.value().json();
  if (!value) {
    // The cause goes only to this stdout line; the command's error is always the fixed kFailure
    // text, so the page never sees why parsing failed.
    const std::string line = std::string(kDiagnostic) + value.error().debug_description() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    co_return Failure{std::string(kFailure)};
  }
  co_return std::move(value.value());
}

}  // namespace

asio::awaitable<ServiceResult> get_list_middleware() {
  return fetch_middlewares(
      http_request({.method = Method::Get, .path = {fixed("/get-middlewares")}}));
}

}  // namespace vk::service
