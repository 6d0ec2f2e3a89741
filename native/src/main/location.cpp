/*
 * Fetches the geolocation URL on a fresh HTTP client bound to the coroutine's own executor. Client
 * and send errors become their description text, and a body that does not parse becomes JSON null.
 */
#include "main/location.hpp"

#include <asio/this_coro.hpp>

#include "net/client.hpp"
#include "service/backend_target.hpp"

namespace vk::host {

namespace {

asio::awaitable<ServiceResult> look_up(std::string url) {
  auto client = net::Client::create(co_await asio::this_coro::executor);
  if (!client) {
    co_return Failure{client.error().description()};
  }
  net::Request request;
  request.url = std::move(url);
  request.timeout = service::request_timeout(kLocationTimeout);
  auto response = co_await client.value().send(std::move(request));
  if (!response) {
    co_return Failure{response.error().description()};
  }
  // Any status; a body that is not JSON counts as no location.
  auto value = co_await response.value().json();
  if (!value) {
    // A default-constructed json is null, so the page sees null instead of a failure.
    co_return nlohmann::json();
  }
  co_return std::move(value.value());
}

}  // namespace

asio::awaitable<ServiceResult> get_location() {
  return look_up(service::geolocation_url());
}

}  // namespace vk::host
