#include "service/device.hpp"

#include <asio/this_coro.hpp>

#include "service/backend.hpp"
#include "service/debug_trace.hpp"
#include "service/services.hpp"

// Each command builds its request at once (so the texts it was given are copied
// before the call returns) and hands back the exchange to await.
namespace vk::service {

namespace {

constexpr std::string_view kCountParseFailed = "Failed to parse JSON response ";

// The page of devices and the count, on one client: both sent and both status
// tested before either body is read; the list is reported first at each stage.
asio::awaitable<ServiceResult> fetch_device_page(BackendRequest list, BackendRequest count) {
  // One token for both requests; the base URL is copied for each.
  const std::optional<std::string> token = services::get_token();
  net::Request list_http = http_request(list, token);
  net::Request count_http = http_request(count, token);
  auto client = backend_client(co_await asio::this_coro::executor);
  if (!client) {
    co_return std::move(client).error();
  }
  auto list_reply = co_await client.value().send(std::move(list_http));
  if (!list_reply) {
    co_return Failure{std::string(kSendFailed) + list_reply.error().description()};
  }
  if (auto status = status_test(list_reply.value().status()); !status) {
    co_return std::move(status).error();
  }
  auto count_reply = co_await client.value().send(std::move(count_http));
  if (!count_reply) {
    co_return Failure{std::string(kSendFailed) + count_reply.error().description()};
  }
  if (auto status = status_test(count_reply.value().status()); !status) {
    co_return std::move(status).error();
  }
  auto data = co_await reply_value(list_reply.value(), kParseFailed);
  if (!data) {
    co_return std::move(data).error();
  }
  auto total = co_await reply_value(count_reply.value(), kCountParseFailed);
  if (!total) {
    co_return std::move(total).error();
  }
  nlohmann::json page = nlohmann::json::object();
  page["count"] = std::move(total.value());
  page["data"] = std::move(data.value());
  co_return page;
}

}  // namespace

asio::awaitable<ServiceResult> get_list_device_v2(std::optional<std::int32_t> page,
                                                  std::optional<std::int32_t> limit,
                                                  std::optional<SearchDataDevice> search) {
  BackendRequest list{
      .method = Method::Get,
      .version = "v2",
      .path = {fixed("/devices")},
      .query = {{"page", number(page.value_or(1))}, {"limit", number(limit.value_or(10))}}};
  BackendRequest count{.method = Method::Get, .version = "v2", .path = {fixed("/devices/count")}};
  if (search && search->device_unique_id) {
    list.query.push_back({"uniqueId", identifier(*search->device_unique_id)});
    count.query.push_back({"uniqueId", identifier(*search->device_unique_id)});
  }
  return fetch_device_page(std::move(list), std::move(count));
}

asio::awaitable<ServiceResult> get_list_device() {
  return call_backend({.method = Method::Get, .path = {fixed("/devices")}});
}

asio::awaitable<ServiceResult> get_single_device(std::string_view id) {
  return call_backend({.method = Method::Get,
                       .path = {fixed("/devices")},
                       .query = {{"uniqueId", identifier(id)}}});
}

asio::awaitable<ServiceResult> create_device(const DeviceType& data) {
  return call_backend(
      {.method = Method::Post, .path = {fixed("/devices")}, .body = write_record(data)});
}

// The path takes the argument; the body keeps the record's own uniqueId.
asio::awaitable<ServiceResult> update_device(std::string uniqueId, const DeviceType& data) {
  return call_backend({.method = Method::Put,
                       .path = {fixed("/devices/"), identifier(uniqueId)},
                       .body = write_record(data)});
}

asio::awaitable<ServiceResult> delete_device(std::string_view id) {
  return call_backend({.method = Method::Delete, .path = {fixed("/devices/"), identifier(id)}});
}

asio::awaitable<ServiceResult> get_latest_device_data() {
  return call_backend({.method = Method::Get, .path = {fixed("/devices-last-position")}});
}

asio::awaitable<ServiceResult> get_single_latest_data(std::string_view uniqueId,
                                                      std::optional<std::int32_t> page) {
  VK_TRACE("get_single_latest_data invoked");
  VK_TRACE(page);
  return call_backend({.method = Method::Get,
                       .path = {fixed("/devices_data/"), identifier(uniqueId)},
                       .query = {{"page", number(page.value_or(1))}}});
}

// The history's count has no time-out of its own.
asio::awaitable<ServiceResult> get_count_devices_data(std::string_view uniqueId) {
  return call_backend({.method = Method::Get,
                       .path = {fixed("/devices_data/"), identifier(uniqueId), fixed("/count")},
                       .timeout = std::nullopt});
}

}  // namespace vk::service
