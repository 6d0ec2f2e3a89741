#include "server.hpp"

#include <httplib.h>

#include <chrono>
#include <cstdio>

#include "http/reply.hpp"
#include "http/router.hpp"

namespace vk {
namespace {

using Clock = std::chrono::steady_clock;

// Set when a request's head has been read, on the thread that then answers it.
thread_local Clock::time_point request_start{};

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
  if (request_start != Clock::time_point{}) {
    millis = std::chrono::duration<double, std::milli>(Clock::now() - request_start).count();
    request_start = Clock::time_point{};
  }
  const std::string target = printable(http::loggable_target(req.target));
  std::fprintf(stdout, "%s %s %d %.3fms\n", printable(req.method).c_str(), target.c_str(),
               res.status, millis);
  std::fflush(stdout);
}

const char* reason_of(int status) {
  switch (status) {
    case 400:
      return "the request is malformed";
    case 404:
      return "no such resource";
    case 411:
      return "the request body needs a Content-Length";
    case 413:
      return "the request body is larger than 1 MiB";
    default:
      return "the request failed";
  }
}

}  // namespace

Server::Server(api::Api& api, const Options& options)
    : api_(api), options_(options), http_(std::make_unique<httplib::Server>()) {
  const auto threads = static_cast<std::size_t>(options_.threads);
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  http_->set_payload_max_length(kMaxBodyBytes);
  http_->set_keep_alive_max_count(100'000);
  http_->set_tcp_nodelay(true);

  http_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    request_start = Clock::now();
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST" &&
        req.method != "PUT" && req.method != "DELETE") {
      res.set_header("Connection", "close");
      send(res, http::error(405, "this method is not allowed here"));
      return httplib::Server::HandlerResponse::Handled;
    }
    // The size limit applies to bodies with a length; a chunked one is refused unread, and a
    // write without any length would otherwise be read until the client gives up.
    const bool writes = req.method == "POST" || req.method == "PUT";
    if (req.has_header("Transfer-Encoding") || (writes && !req.has_header("Content-Length"))) {
      res.set_header("Connection", "close");
      send(res, http::error(411, reason_of(411)));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    send(res, api_.handle(req.method, req.target, req.get_header_value("Authorization"), req.body));
  };
  // Everything goes to our own router, which works on the undecoded target.
  const std::string any = R"([\s\S]*)";
  http_->Get(any, handle);
  http_->Post(any, handle);
  http_->Put(any, handle);
  http_->Delete(any, handle);

  http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      send(res, http::error(res.status, reason_of(res.status)));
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

std::variant<int, std::string> Server::bind() {
  if (options_.port == 0) {
    const int port = http_->bind_to_any_port(options_.listen);
    if (port <= 0) {
      return "cannot listen on " + options_.listen;
    }
    return port;
  }
  if (!http_->bind_to_port(options_.listen, options_.port)) {
    return "cannot listen on " + options_.listen + ":" + std::to_string(options_.port);
  }
  return options_.port;
}

void Server::run() {
  http_->listen_after_bind();
}

void Server::stop() {
  http_->stop();
}

}  // namespace vk
