#include "server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <semaphore>

#include "http/admission.hpp"
#include "http/connection.hpp"
#include "http/reply.hpp"
#include "http/router.hpp"

namespace vk {
namespace {

using http::Clock;

// What the handlers of one request learn about its connection; set on the connection's
// own thread, which also runs every handler of its requests.
struct ConnectionState {
  http::DeadlineStream* stream = nullptr;
  bool close_after_reply = false;
  Clock::time_point request_start{};
};
thread_local ConnectionState current;

void send(httplib::Response& res, http::Reply reply) {
  res.status = reply.status;
  if (reply.status == 401) {
    res.set_header("WWW-Authenticate", "Bearer");
  }
  // A written list is moved into the response rather than copied.
  res.body = reply.text ? std::move(*reply.text) : http::to_text(reply.body);
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", "application/json");
}

// Answers the reply and ends the connection after it; the body, if any, stays unread.
void refuse(httplib::Response& res, const http::Reply& reply) {
  res.set_header("Connection", "close");
  current.close_after_reply = true;
  send(res, reply);
}

// The log shows only printable ASCII, so a crafted target cannot forge log lines.
std::string printable(std::string text) {
  for (char& c : text) {
    if (c < 0x20 || c > 0x7e) {
      c = '?';
    }
  }
  return text;
}

void log_request(const httplib::Request& req, const httplib::Response& res) {
  double millis = -1;
  if (current.request_start != Clock::time_point{}) {
    millis =
        std::chrono::duration<double, std::milli>(Clock::now() - current.request_start).count();
    current.request_start = Clock::time_point{};
  }
  const std::string target = printable(http::loggable_target(req.target));
  std::fprintf(stdout, "%s %s %d %.3fms\n", printable(req.method).c_str(), target.c_str(),
               res.status, millis);
  std::fflush(stdout);
}

std::optional<std::string_view> header(const httplib::Request& req, const char* name) {
  const auto found = req.headers.find(name);
  if (found == req.headers.end()) {
    return std::nullopt;
  }
  return std::string_view(found->second);
}

std::optional<http::Reply> refusal_of(const http::Listener& listener, const httplib::Request& req) {
  return http::refuse_head(
      listener, http::RequestHead{req.method, header(req, "Host"), header(req, "Content-Length"),
                                  header(req, "Transfer-Encoding"), header(req, "Content-Type")});
}

const char* reason_of(int status) {
  switch (status) {
    case 400:
      return "the request is malformed";
    case 404:
      return "no such resource";
    case 408:
      return "the request did not arrive in time";
    case 413:
      return "the request body is larger than 1 MiB";
    case 414:
      return "the request target is too long";
    case 431:
      return "the request head is too large";
    default:
      return "the request failed";
  }
}

}  // namespace

// cpp-httplib parses and answers each request; this class owns the connections: it admits
// them by peer, reads them through a stream with deadlines, and closes them lingering.
class GuardedHttpServer final : public httplib::Server {
 public:
  explicit GuardedHttpServer(http::ConnectionLimits limits)
      : limits_(limits), peers_(limits.per_peer) {
    const std::size_t total = limits_.total;
    new_task_queue = [total] { return new http::ConnectionThreads(total); };
  }

  // Room in the kernel for a burst of connections while they are being accepted.
  void widen_backlog() { ::listen(svr_sock_, 512); }

 private:
  bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

  bool process_and_close_socket(socket_t sock) override {
    const auto accepted = Clock::now();
    const auto stop = [this] { return stopping(); };
    auto ticket = peers_.admit(http::peer_address(sock));
    if (!ticket) {
      http::write_closing_reply(sock, 503, "too many connections from this address",
                                "Retry-After: 5\r\n");
      http::linger_close(sock, limits_.linger, stop);
      return false;
    }
    const std::size_t budget = limits_.max_head_bytes + http::kMaxBodyBytes;
    http::DeadlineStream stream(sock, limits_, stop);
    current = ConnectionState{&stream, false, {}};
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && !stopping(); --left) {
      const bool first = left == keep_alive_max_count_;
      if (!stream.wait_for_data(first ? accepted + limits_.request_deadline
                                      : Clock::now() + limits_.idle_limit)) {
        break;
      }
      stream.begin_request((first ? accepted : Clock::now()) + limits_.request_deadline, budget);
      bool closed = false;
      ok = process_request(stream, left == 1, closed, nullptr);
      if (stream.timed_out() && stream.written() == 0 && stream.consumed() > 0) {
        http::write_closing_reply(sock, 408, reason_of(408));
      }
      if (!ok || closed || current.close_after_reply || stream.timed_out()) {
        break;
      }
    }
    current = ConnectionState{};
    http::linger_close(sock, limits_.linger, stop);
    return ok;
  }

  http::ConnectionLimits limits_;
  http::PeerTable peers_;
};

Server::Server(api::Api& api, const Options& options)
    : api_(api),
      options_(options),
      http_(std::make_unique<GuardedHttpServer>(http::ConnectionLimits{})),
      handling_(std::make_unique<std::counting_semaphore<>>(options.threads)) {
  http_->set_payload_max_length(http::kMaxBodyBytes);
  http_->set_keep_alive_max_count(100'000);
  http_->set_tcp_nodelay(true);

  const http::Listener listener(options_.listen);
  http_->set_pre_routing_handler([listener](const httplib::Request& req, httplib::Response& res) {
    current.request_start = Clock::now();
    if (const auto refusal = refusal_of(listener, req)) {
      refuse(res, api::Api::shaped(req.target, *refusal));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for a go-ahead before sending its body gets the refusal instead.
  http_->set_expect_100_continue_handler(
      [listener](const httplib::Request& req, httplib::Response& res) {
        if (const auto refusal = refusal_of(listener, req)) {
          refuse(res, api::Api::shaped(req.target, *refusal));
          return refusal->status;
        }
        return 100;
      });

  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    // Requests are read side by side; only `threads` of them are worked on at once.
    handling_->acquire();
    struct Release {
      std::counting_semaphore<>& slots;
      ~Release() { slots.release(); }
    } release{*handling_};
    const std::string authorization = req.get_header_value("Authorization");
    send(res, api_.handle(
                  api::Request{req.method, req.target, authorization, req.body, req.remote_addr}));
  };
  // Everything goes to our own router, which works on the undecoded target.
  const std::string any = R"([\s\S]*)";
  http_->Get(any, handle);
  http_->Post(any, handle);
  http_->Put(any, handle);
  http_->Delete(any, handle);

  http_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    const http::DeadlineStream* stream = current.stream;
    if (stream != nullptr && (stream->timed_out() || stream->over_budget())) {
      res.body.clear();
      res.status = stream->timed_out() ? 408 : 431;
      res.set_header("Connection", "close");
      current.close_after_reply = true;
    }
    if (res.body.empty()) {
      send(res, api::Api::shaped(req.target, http::error(res.status, reason_of(res.status))));
    }
  });
  http_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr failure) {
        try {
          if (failure) {
            std::rethrow_exception(failure);
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "request failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "request failed\n");
        }
        send(res, http::error(500, "internal error"));
      });
  if (!options_.quiet) {
    http_->set_logger(log_request);
  }
}

Server::~Server() = default;

Expected<int> Server::bind() {
  int port = options_.port;
  if (port == 0) {
    port = http_->bind_to_any_port(options_.listen);
    if (port <= 0) {
      return Failure{"cannot listen on " + options_.listen};
    }
  } else if (!http_->bind_to_port(options_.listen, options_.port)) {
    return Failure{"cannot listen on " + options_.listen + ":" + std::to_string(options_.port)};
  }
  http_->widen_backlog();
  return port;
}

void Server::run() {
  http_->listen_after_bind();
}

void Server::stop() {
  http_->stop();
}

}  // namespace vk
