#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "net/error.hpp"
#include "net/json_body.hpp"
#include "net/result.hpp"

namespace net {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // bytes sent as the request's content
  // Covers the whole exchange, from the start of the send until the body has
  // been read. None: the exchange has no time-out of its own.
  std::optional<std::chrono::milliseconds> timeout;
  // A longer body ends the exchange with an error instead of filling memory.
  std::size_t max_body_bytes = std::size_t{256} << 20;
};

class Transfer;
class Multi;

// A reply whose status line and headers have arrived; the body is read on
// demand. Dropping a reply ends its exchange (the rest of the body is not read).
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  long status() const;
  // The URL the request went to.
  const std::string& url() const;
  // The status code's standard reason phrase, or "<unknown status code>".
  std::string_view reason() const;
  const std::vector<Header>& headers() const;
  // The first header of that name (letter case ignored), if any.
  std::optional<std::string_view> header(std::string_view name) const;

  // Waits for the whole body. Can be called once.
  asio::awaitable<Result<std::string>> bytes();
  // Waits for the whole body and decodes it as one JSON value.
  asio::awaitable<Result<nlohmann::json>> json();

  // Made by the client only (its parts are internal).
  Response(std::shared_ptr<Multi> multi, std::shared_ptr<Transfer> transfer);

 private:
  std::shared_ptr<Multi> multi_;
  std::shared_ptr<Transfer> transfer_;
};

// An HTTP client on an asio executor (in a coroutine, the one it runs on): every
// exchange is driven by that executor's reactor, so no thread waits on a socket and any number of
// exchanges can be in flight at once. Connections are kept only within one
// client. Proxies come from the environment (http_proxy, https_proxy,
// all_proxy, no_proxy, in lower or upper case).
class Client {
 public:
  // Fails only when the transfer machinery cannot be set up. The executor's context
  // must outlive the client; when it is a vk::Runtime's, its stop ends the exchanges.
  static Result<Client> create(const asio::any_io_executor& executor);

  Client(Client&&) noexcept = default;
  Client& operator=(Client&&) noexcept = default;
  ~Client();

  // Sends the request and waits for the reply's status line and headers.
  asio::awaitable<Result<Response>> send(Request request);

 private:
  explicit Client(std::shared_ptr<Multi> multi) : multi_(std::move(multi)) {}

  std::shared_ptr<Multi> multi_;
};

// How many clients' transfer machinery is still alive. A dropped client's
// lingers until its last handler has run on the runtime; then nothing of its
// exchanges is left.
std::size_t open_clients();

}  // namespace net
