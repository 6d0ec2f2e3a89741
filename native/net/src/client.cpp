#include "net/client.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <asio/async_result.hpp>
#include <asio/defer.hpp>
#include <asio/dispatch.hpp>
#include <asio/use_awaitable.hpp>

#include "multi.hpp"
#include "net/status.hpp"
#include "proxy.hpp"

namespace net {

namespace {

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(unsigned char c) {
  return std::isalnum(c) != 0 ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
}

// A header value may hold any byte but the control characters (tab aside):
// a line feed would end the header and let the value write headers of its own.
bool is_header_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The URL's scheme in lower case, or an error text when the URL cannot be used.
Result<std::string> checked_scheme(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) {
    return Error(ErrorKind::Builder, url, "out of memory");
  }
  const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  if (code == CURLUE_OK) {
    curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
  }
  std::string result = scheme != nullptr ? scheme : "";
  curl_free(scheme);
  curl_url_cleanup(parsed);
  if (code != CURLUE_OK) {
    return Error(ErrorKind::Builder, url, std::string("invalid URL: ") + curl_url_strerror(code));
  }
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (result != "http" && result != "https") {
    return Error(ErrorKind::Builder, url, "unsupported URL scheme \"" + result + "\"");
  }
  return result;
}

// Everything about the request that can be checked before anything is sent.
std::optional<Error> prepare(Transfer& transfer, Request& request) {
  const std::string& url = transfer.url;
  auto scheme = checked_scheme(url);
  if (!scheme) {
    return scheme.error();
  }
  if (!is_token(request.method)) {
    return Error(ErrorKind::Builder, url, "invalid HTTP method");
  }
  bool has_content_type = false;
  for (const auto& header : request.headers) {
    if (!is_token(header.name)) {
      return Error(ErrorKind::Builder, url, "invalid header name \"" + header.name + "\"");
    }
    if (!is_header_value(header.value)) {
      // The value itself is not repeated: it may be a secret.
      return Error(ErrorKind::Builder, url,
                   "the value of header \"" + header.name + "\" holds a control character");
    }
    has_content_type = has_content_type || same_name(header.name, "Content-Type");
  }

  transfer.easy = curl_easy_init();
  if (transfer.easy == nullptr) {
    return Error(ErrorKind::Builder, url, "cannot create a transfer");
  }
  CURL* easy = transfer.easy;

  for (const auto& header : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    transfer.header_list = curl_slist_append(transfer.header_list, line.c_str());
  }
  // libcurl would otherwise add a form content type to bodies and ask large
  // ones to wait for "100 Continue".
  if (request.body && !has_content_type) {
    transfer.header_list = curl_slist_append(transfer.header_list, "Content-Type:");
  }
  transfer.header_list = curl_slist_append(transfer.header_list, "Expect:");
  if (transfer.header_list == nullptr) {
    return Error(ErrorKind::Builder, url, "out of memory");
  }

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  transfer.request_body = std::move(request.body);
  transfer.max_body_bytes = request.max_body_bytes;
  if (request.method == "GET" && !transfer.request_body) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (transfer.request_body || request.method == "POST") {
      if (!transfer.request_body) {
        transfer.request_body.emplace();
      }
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.request_body->data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer.request_body->size()));
    }
  }

  if (request.timeout) {
    // 0 would mean "no time-out" to libcurl.
    const long ms = std::max<long>(1, static_cast<long>(request.timeout->count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
  }

  const ProxyChoice proxy = proxy_from_environment(scheme.value());
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  return std::nullopt;
}

enum class Until { Head, Done };

bool reached(const Transfer& transfer, Until until) {
  return transfer.done || (until == Until::Head && transfer.head_ready);
}

// Waits until the transfer has reached the stage, starting it first if asked.
// The work happens on the multi's strand. The waiting side resumes where the
// transfer got there: on the worker that handled the reactor's event, right
// after libcurl returned (one hand-over to another worker fewer), or through its
// own executor when the stage was reached otherwise. Either way what the strand
// wrote up to then is visible to it. (A plain function taking references:
// by-value arguments of a coroutine called inside co_await are destroyed twice
// by the compiler we build with.)
asio::awaitable<void> reach(const std::shared_ptr<Multi>& multi,
                            const std::shared_ptr<Transfer>& transfer, Until until, bool start) {
  return asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [multi, transfer, until, start](auto handler) {
        const Strand strand = multi->strand();
        asio::dispatch(
            strand, [multi, transfer, until, start, handler = std::move(handler)]() mutable {
              auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
              const auto complete = [waiting](bool resume_here) {
                const auto executor = asio::get_associated_executor(*waiting);
                if (resume_here) {
                  asio::dispatch(executor, std::move(*waiting));
                } else {
                  asio::defer(executor, std::move(*waiting));
                }
              };
              if (start) {
                multi->start(transfer);
              }
              if (reached(*transfer, until)) {
                complete(false);
                return;
              }
              transfer->waiter = [raw = transfer.get(), owner = multi.get(), until, complete] {
                if (!reached(*raw, until)) {
                  return false;
                }
                owner->hand_on(complete);
                return true;
              };
            });
      },
      asio::use_awaitable);
}

}  // namespace

Result<Client> Client::create(const asio::any_io_executor& executor) {
  initialise_curl_once();
  auto multi = Multi::create(executor);
  if (!multi) {
    return Error(ErrorKind::Builder, "", "cannot create the HTTP transfer machinery");
  }
  return Client(std::move(multi));
}

Client::~Client() {
  if (multi_) {
    const Strand strand = multi_->strand();
    asio::defer(strand, [multi = std::move(multi_)] { multi->shutdown(); });
  }
}

asio::awaitable<Result<Response>> Client::send(Request request) {
  auto transfer = std::make_shared<Transfer>(request.url);
  if (auto problem = prepare(*transfer, request)) {
    co_return std::move(*problem);
  }
  attach_callbacks(*transfer, *multi_);
  co_await reach(multi_, transfer, Until::Head, true);
  // Once the head is in, the strand no longer writes the head's fields; and
  // without a head the transfer is over.
  if (!transfer->head_ready) {
    co_return transfer->error(true);
  }
  co_return Response(multi_, std::move(transfer));
}

Response::Response(std::shared_ptr<Multi> multi, std::shared_ptr<Transfer> transfer)
    : multi_(std::move(multi)), transfer_(std::move(transfer)) {}

Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&& other) noexcept {
  if (this != &other) {
    Response dropped(std::move(*this));
    multi_ = std::move(other.multi_);
    transfer_ = std::move(other.transfer_);
  }
  return *this;
}

Response::~Response() {
  // An exchange that is over has nothing left to end: no round through the strand.
  if (multi_ && transfer_ && !transfer_->done) {
    const Strand strand = multi_->strand();
    asio::defer(strand, [multi = std::move(multi_), transfer = std::move(transfer_)] {
      multi->drop(transfer);
    });
  }
}

long Response::status() const {
  return transfer_->status;
}
std::string_view Response::reason() const {
  return reason_or_unknown(transfer_->status);
}
const std::vector<Header>& Response::headers() const {
  return transfer_->headers;
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& header : transfer_->headers) {
    if (same_name(header.name, name)) {
      return header.value;
    }
  }
  return std::nullopt;
}

const std::string& Response::url() const {
  return transfer_->url;
}

asio::awaitable<Result<std::string>> Response::bytes() {
  if (!transfer_->done) {  // often the body came in with the head
    co_await reach(multi_, transfer_, Until::Done, false);
  }
  if (transfer_->body_taken) {
    co_return Error(ErrorKind::Body, transfer_->url, "the body was already read");
  }
  if (transfer_->result != CURLE_OK || !transfer_->failure.empty()) {
    co_return transfer_->error(false);
  }
  transfer_->body_taken = true;
  co_return std::move(transfer_->body);
}

asio::awaitable<Result<nlohmann::json>> Response::json() {
  auto body = co_await bytes();
  if (!body) {
    co_return std::move(body.error());
  }
  co_return decode_json(body.value(), transfer_->url);
}

}  // namespace net
