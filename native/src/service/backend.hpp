#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "net/client.hpp"
#include "service/service_result.hpp"

// The one exchange every backend command performs: URL from the base URL and
// the request's pieces, the token and content-type headers, the time-out, the
// status test, and the reply decoded as one JSON value passed on unchanged.
namespace vk::service {

enum class Method { Get, Post, Put, Delete };

// A piece of a URL: fixed text written as it stands, or an identifier given by
// the caller, percent-encoded so that it stays one path segment or query value.
struct UrlPiece {
  std::string text;
  bool identifier = false;
};
UrlPiece fixed(std::string_view text);
UrlPiece identifier(std::string_view text);
UrlPiece number(std::int64_t value);  // decimal, with a minus sign when negative

struct QueryPair {
  std::string key;
  UrlPiece value;
};

struct BackendRequest {
  Method method = Method::Get;
  std::string_view version = "v1";
  std::vector<UrlPiece> path = {};  // the first piece begins with "/"
  std::vector<QueryPair> query = {};
  std::optional<std::string> body = {};  // a record's compact JSON text
  bool authorization = true;             // "Authorization: Bearer <token>"
  std::optional<std::chrono::seconds> timeout = std::chrono::seconds(60);
  bool status_test = true;  // a status outside 200 to 299 is a failure
};

inline constexpr std::string_view kSendFailed = "Failed to send request: ";
inline constexpr std::string_view kStatusFailed = "Request failed with status code: ";
inline constexpr std::string_view kParseFailed = "Failed to parse JSON response: ";

// base + "/api/" + version + path + ("?" key "=" value, joined by "&").
std::string backend_url(std::string_view base, const BackendRequest& request);

// The HTTP request for a backend request: copies the token (unless no
// Authorization header is sent, or the caller gives its own copy) and then the
// base URL, each once.
net::Request http_request(const BackendRequest& request,
                          const std::optional<std::string>& token = std::nullopt);

// The status test: fails with "Request failed with status code: 404 Not Found" for a
// code outside 200 to 299.
Expected<void> status_test(long code);

// Reads the reply's body as the value handed to the page; a failure is `failed` followed
// by the client's description.
asio::awaitable<ServiceResult> reply_value(net::Response& response, std::string_view failed);

// The whole exchange on a client of its own, on the executor the caller runs on.
asio::awaitable<ServiceResult> call_backend(BackendRequest request);

// A client for one command call; its failure is already the command's text.
Expected<net::Client> backend_client(const asio::any_io_executor& executor);

}  // namespace vk::service
