#pragma once

// The machinery under net::Client: one libcurl multi handle whose sockets and
// timer are watched by the asio reactor. Everything here runs on the multi's
// strand; libcurl is never entered from two threads at once.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <curl/curl.h>
#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "net/client.hpp"

namespace net {

using Strand = asio::strand<asio::any_io_executor>;

// One exchange: the easy handle and what has arrived of the reply.
class Transfer {
 public:
  explicit Transfer(std::string url);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string url;
  std::optional<std::string> request_body;
  std::size_t max_body_bytes = 0;
  char error_buffer[CURL_ERROR_SIZE] = {};

  long status = 0;
  std::vector<Header> headers;
  std::string body;
  // Set on the strand once what they stand for is complete; read also by the awaiting
  // side, which then finds the fields written before them as they are.
  std::atomic<bool> head_ready = false;
  std::atomic<bool> done = false;
  bool body_taken = false;
  CURLcode result = CURLE_OK;
  std::string failure;  // set when the exchange was ended by us, not by libcurl

  // The one waiter, told whenever head_ready or done changes; it answers true
  // once it has been completed and can be dropped.
  std::function<bool()> waiter;
  void notify();

  // The error libcurl reported, in our terms. `head_phase`: no reply head yet.
  Error error(bool head_phase) const;
  void free_handles();
};

class Multi : public std::enable_shared_from_this<Multi> {
 public:
  static std::shared_ptr<Multi> create(const asio::any_io_executor& executor);
  explicit Multi(const asio::any_io_executor& executor);
  ~Multi();
  Multi(const Multi&) = delete;
  Multi& operator=(const Multi&) = delete;

  const Strand& strand() const { return strand_; }

  // On the strand. `start` hands the transfer to libcurl.
  void start(const std::shared_ptr<Transfer>& transfer);
  // On the strand. Ends a transfer before its end (its reply was dropped).
  void drop(const std::shared_ptr<Transfer>& transfer);
  // On the strand. Ends every transfer and releases libcurl's handles.
  void shutdown();
  // On the strand, from a waiter told of its transfer's progress: the completion runs once
  // the current call into libcurl is over. Its argument says whether it may resume the
  // waiting side right there (from an event of the reactor) or must go through the queue.
  void hand_on(std::function<void(bool)> completion) { ready_.push_back(std::move(completion)); }

  static int on_close_socket(void* self, curl_socket_t fd);

 private:
  struct Socket {
    explicit Socket(asio::posix::stream_descriptor d) : descriptor(std::move(d)) {}
    asio::posix::stream_descriptor descriptor;
    int wanted = 0;  // CURL_POLL_IN / OUT / INOUT
    bool reading = false;
    bool writing = false;
    bool alive = true;
  };

  static int on_socket(CURL* easy, curl_socket_t fd, int what, void* self, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* self);
  void watch(const std::shared_ptr<Socket>& socket, curl_socket_t fd);
  void forget(curl_socket_t fd);
  // After an event of the reactor: calls libcurl, settles what it asked for meanwhile and
  // runs the completions that came of it on this thread.
  void act(curl_socket_t fd, int events);
  void perform(curl_socket_t fd, int events);
  void settle();
  void run_completions(bool resume_here);
  void collect_finished();
  void finish(Transfer& transfer, CURLcode code);

  Strand strand_;
  CURLM* multi_ = nullptr;
  asio::steady_timer timer_;
  bool timer_armed_ = false;
  std::unordered_map<curl_socket_t, std::shared_ptr<Socket>> sockets_;
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;
  bool closed_ = false;
  // Asked for by libcurl's callbacks, for settle(): an immediate call (a timer of 0)
  // and a look at each connection being opened.
  bool kick_ = false;
  std::vector<std::pair<std::shared_ptr<Socket>, curl_socket_t>> looks_;
  std::vector<std::function<void(bool)>> ready_;

  friend class Transfer;
};

// Installs the per-transfer callbacks that tie an easy handle to its Transfer.
void attach_callbacks(Transfer& transfer, Multi& multi);

}  // namespace net
