/*
 * Runs an httplib server on a loopback port that accepts every method on every path. Each handler
 * records the request, picks the scripted reply for its path, waits the reply's delay, and
 * answers. One mutex guards the recorded requests, the replies, the in-flight counters and the
 * stop flag. Delays wait on a condition variable, so the destructor can wake sleeping handlers
 * before stopping the server.
 */
#include "test_support/fixture_server.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <httplib.h>

namespace test_support {

namespace {

bool same_name(const std::string& a, const std::string& b) {
  // Letters are cast to unsigned char first, since passing a negative char to tolower is
  // undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Entries the server library adds to the headers of its own.
bool is_added_by_server(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

FixtureServer::FixtureServer() : server_(std::make_unique<httplib::Server>()) {
  // Enough workers that delayed replies do not queue behind each other.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  server_->set_keep_alive_timeout(1);

  const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    const auto question = request.target.find('?');
    recorded.path = request.target.substr(0, question);
    recorded.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    for (const auto& [name, value] : request.headers) {
      if (!is_added_by_server(name)) {
        recorded.headers.emplace_back(name, value);
      }
    }
    recorded.body = request.body;
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
      reply = reply_for(recorded.path);
      // Taking the maximum after the increment records the peak number of handlers that were past
      // this point at once.
      max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
    }
    // The delay runs outside the lock so other requests can be recorded and answered meanwhile.
    pause(reply.delay);
    {
      std::lock_guard lock(mutex_);
      --in_flight_;
    }
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type.c_str());
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  server_->Patch(".*", handle);

  // Binding before the listener thread starts lets port() be valid as soon as the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("fixture server: cannot bind a loopback port");
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the loop runs would be lost, and the destructor would wait forever.
  while (!server_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FixtureServer::~FixtureServer() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set and waiters notified before stop(), so handlers still inside a delay return
    // at once instead of holding up the shutdown.
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  thread_.join();
}

std::string FixtureServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FixtureServer::reply(Reply reply) {
  std::lock_guard lock(mutex_);
  default_reply_ = std::move(reply);
}

void FixtureServer::reply_to(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::vector<RecordedRequest> FixtureServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int FixtureServer::max_in_flight() const {
  std::lock_guard lock(mutex_);
  return max_in_flight_;
}

void FixtureServer::clear() {
  std::lock_guard lock(mutex_);
  // Only the recorded requests are dropped; the scripted replies and the in-flight peak stay.
  requests_.clear();
}

// This must be called with mutex_ held; the handler calls it inside its locked block.
Reply FixtureServer::reply_for(const std::string& path) const {
  const auto found = replies_.find(path);
  return found == replies_.end() ? default_reply_ : found->second;
}

void FixtureServer::pause(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) {
    return;
  }
  std::unique_lock lock(mutex_);
  // The wait ends early, without an error, once the destructor sets stopped_.
  stopping_.wait_for(lock, delay, [this] { return stopped_; });
}

}  // namespace test_support
