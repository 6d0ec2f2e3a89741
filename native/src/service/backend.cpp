/*
 * Builds and performs backend HTTP exchanges. The UrlPiece helpers mark text as fixed or
 * caller-given; backend_url joins the base, version, path and query and encodes only the
 * caller-given pieces; http_request adds the method, bearer token, content type, body and
 * time-out. call_backend sends the request on a fresh client, applies the status test when asked,
 * and reply_value turns the body into one JSON value. Each failure text is one of the k*Failed
 * prefixes followed by the underlying description.
 */
#include "service/backend.hpp"

#include <utility>

#include <asio/this_coro.hpp>

#include "json/json_text.hpp"
#include "net/status.hpp"
#include "net/url.hpp"
#include "service/backend_target.hpp"
#include "service/services.hpp"

namespace vk::service {

UrlPiece fixed(std::string_view text) {
  return {std::string(text), false};
}

UrlPiece identifier(std::string_view text) {
  return {std::string(text), true};
}

UrlPiece number(std::int64_t value) {
  return {std::to_string(value), false};
}

namespace {

void append(std::string& url, const UrlPiece& piece) {
  // Only identifiers are percent-encoded, so fixed pieces such as "/devices/" keep their slashes.
  url += piece.identifier ? net::percent_encode(piece.text) : piece.text;
}

// "." and ".." are made of unreserved marks, yet as a path segment they would
// climb out of their resource once the path is normalised: every byte of them
// is encoded.
void append_segment(std::string& url, const UrlPiece& piece) {
  if (piece.identifier && (piece.text == "." || piece.text == "..")) {
    // Example: ".." becomes "%2E%2E", one %2E for each dot.
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
      url += "%2E";
    }
    return;
  }
  append(url, piece);
}

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
  }
  // Reached only for a value outside the four enumerators, and it then falls back to GET.
  return "GET";
}

}  // namespace

std::string backend_url(std::string_view base, const BackendRequest& request) {
  std::string url(base);
  url += "/api/";
  url += request.version;
  for (const auto& piece : request.path) {
    append_segment(url, piece);
  }
  // Example: the query page=1, limit=10 gives "?page=1&limit=10"; keys are appended without
  // encoding.
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    url += i == 0 ? '?' : '&';
    url += request.query[i].key;
    url += '=';
    append(url, request.query[i].value);
  }
  return url;
}

net::Request http_request(const BackendRequest& request, const std::optional<std::string>& token) {
  net::Request http;
  http.method = std::string(method_name(request.method));
  if (request.authorization) {
    // A token given by the caller is used as it is; otherwise the token is fetched here, once.
    http.headers.push_back({"Authorization", "Bearer " + (token ? *token : services::get_token())});
  }
  http.url = backend_url(backend_base_url(), request);
  http.headers.push_back({"Content-Type", "application/json"});
  http.body = request.body;
  if (request.timeout) {
    http.timeout = request_timeout(*request.timeout);
  }
  return http;
}

Expected<void> status_test(long code) {
  // Example: 204 passes; 404 gives the kStatusFailed prefix, then the code, then the reason text
  // from net::reason_or_unknown.
  if (code >= 200 && code <= 299) {
    return {};
  }
  return Failure{std::string(kStatusFailed) + std::to_string(code) + " " +
                 std::string(net::reason_or_unknown(code))};
}

Expected<net::Client> backend_client(const asio::any_io_executor& executor) {
  auto client = net::Client::create(executor);
  if (!client) {
    return Failure{std::string(kSendFailed) + client.error().description()};
  }
  return std::move(client.value());
}

asio::awaitable<ServiceResult> reply_value(net::Response& response, std::string_view failed) {
  auto body = co_await response.bytes();
  // A body that cannot be read fails with the caller's prefix before any parsing is tried.
  if (!body) {
    co_return Failure{std::string(failed) + body.error().description()};
  }
  if (auto text = json::rewrite(body.value())) {
    co_return json::written(*text);
  }
  // The rare text the fast reader does not take: the tree's reader decides.
  auto value = net::decode_json(body.value(), response.url());
  if (!value) {
    co_return Failure{std::string(failed) + value.error().description()};
  }
  co_return std::move(value.value());
}

asio::awaitable<ServiceResult> call_backend(BackendRequest request) {
  // The client is bound to the awaiting coroutine's executor, so the exchange runs where the
  // command runs.
  auto client = backend_client(co_await asio::this_coro::executor);
  if (!client) {
    co_return std::move(client).error();
  }
  net::Request http = http_request(request);
  auto response = co_await client.value().send(std::move(http));
  if (!response) {
    co_return Failure{std::string(kSendFailed) + response.error().description()};
  }
  // With status_test off, the body of an error status is still decoded and returned as a success.
  if (request.status_test) {
    if (auto status = status_test(response.value().status()); !status) {
      co_return std::move(status).error();
    }
  }
  co_return co_await reply_value(response.value(), kParseFailed);
}

}  // namespace vk::service
