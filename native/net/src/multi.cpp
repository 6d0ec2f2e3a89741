// asio's reactor code, inlined here, trips GCC's null-dereference analysis
// with paths that cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "multi.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>

#include <asio/defer.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/context.hpp>
#include <asio/query.hpp>

#include "runtime/runtime.hpp"

namespace net {

Transfer::Transfer(std::string target) : url(std::move(target)) {}

void Transfer::notify() {
  if (waiter && waiter()) {
    waiter = nullptr;
  }
}

Transfer::~Transfer() {
  free_handles();
}

void Transfer::free_handles() {
  if (easy != nullptr) {
    curl_easy_cleanup(easy);
    easy = nullptr;
  }
  if (header_list != nullptr) {
    curl_slist_free_all(header_list);
    header_list = nullptr;
  }
}

Error Transfer::error(bool head_phase) const {
  if (!failure.empty()) {
    return Error(head_phase ? ErrorKind::Request : ErrorKind::Body, url, failure);
  }
  std::string cause =
      error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(result);
  if (!head_phase) {
    return Error(ErrorKind::Body, url, std::move(cause));
  }
  switch (result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error(ErrorKind::Connect, url, std::move(cause));
    case CURLE_OPERATION_TIMEDOUT:
      return Error(ErrorKind::Timeout, url, std::move(cause));
    case CURLE_URL_MALFORMAT:
      return Error(ErrorKind::Builder, url, std::move(cause));
    default:
      return Error(ErrorKind::Request, url, std::move(cause));
  }
}

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Room for the body the head announces, so that it is not moved while it grows (each move
// of a large body maps and copies it afresh), and a little more for a reader that reads
// past the end in blocks. A length beyond the limit gets nothing: the body fails there
// anyway. Only what arrives is ever touched, so an announced length that lies costs no
// memory.
void reserve_body(Transfer& transfer) {
  constexpr std::size_t kReadersRoom = 64;
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0 || static_cast<std::size_t>(length) > transfer.max_body_bytes) {
    return;
  }
  transfer.body.reserve(static_cast<std::size_t>(length) + kReadersRoom);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer.head_ready) {
    return length;  // trailers of a chunked body
  }
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer.headers.clear();  // a new head: an interim reply came before
    return length;
  }
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200 && code != 101) {
      return length;  // interim reply; the final one follows
    }
    transfer.status = code;
    reserve_body(transfer);
    transfer.head_ready = true;
    transfer.notify();
    return length;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !transfer.headers.empty()) {
    auto& value = transfer.headers.back().value;
    value += ' ';
    value += trim(line);
    return length;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    transfer.headers.push_back(Header{std::string(trim(line.substr(0, colon))),
                                      std::string(trim(line.substr(colon + 1)))});
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (size * count > transfer.max_body_bytes - transfer.body.size()) {
    transfer.failure =
        "the reply body is longer than " + std::to_string(transfer.max_body_bytes) + " bytes";
    return 0;  // ends the transfer
  }
  transfer.body.append(data, size * count);
  return size * count;
}

}  // namespace

void attach_callbacks(Transfer& transfer, Multi& multi) {
  CURL* easy = transfer.easy;
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error_buffer);
  // Sockets are closed through the multi so their watchers go first.
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Multi::on_close_socket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &multi);
}

namespace {

std::atomic<std::size_t> machines_alive{0};

// The live machines of one execution context, so that the stop of the runtime running it
// can end their exchanges; `ending` is set once it has.
class LiveMachines : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit LiveMachines(asio::execution_context& owner) : service(owner) {
    vk::Runtime::at_stop(owner, [this] { end_every_exchange(); });
  }

  std::mutex mutex;
  std::vector<std::weak_ptr<Multi>> machines;
  bool ending = false;

 private:
  void shutdown() override {}

  // When the program stops the runtime: every exchange in flight ends with an error (its
  // waiter resumes and answers), and none starts any more.
  void end_every_exchange() {
    std::vector<std::shared_ptr<Multi>> alive;
    {
      std::lock_guard lock(mutex);
      ending = true;
      for (const auto& machine : machines) {
        if (auto multi = machine.lock()) {
          alive.push_back(std::move(multi));
        }
      }
      machines.clear();
    }
    for (auto& multi : alive) {
      const Strand strand = multi->strand();
      asio::dispatch(strand, [multi = std::move(multi)] { multi->shutdown(); });
    }
  }
};

}  // namespace

std::size_t open_clients() {
  return machines_alive.load();
}

std::shared_ptr<Multi> Multi::create(const asio::any_io_executor& executor) {
  auto& live = asio::use_service<LiveMachines>(asio::query(executor, asio::execution::context));
  auto multi = std::make_shared<Multi>(executor);
  if (multi->multi_ == nullptr) {
    return nullptr;
  }
  std::unique_lock lock(live.mutex);
  if (live.ending) {
    lock.unlock();
    multi->shutdown();  // nobody else has it yet; its requests fail as a dropped client's
    return multi;
  }
  std::erase_if(live.machines, [](const auto& machine) { return machine.expired(); });
  live.machines.push_back(multi);
  return multi;
}

Multi::Multi(const asio::any_io_executor& executor)
    : strand_(asio::make_strand(executor)), multi_(curl_multi_init()), timer_(strand_) {
  ++machines_alive;
  if (multi_ == nullptr) {
    return;
  }
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Multi::on_socket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Multi::on_timer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

Multi::~Multi() {
  shutdown();
  run_completions(false);
  --machines_alive;
}

void Multi::start(const std::shared_ptr<Transfer>& transfer) {
  if (closed_) {
    transfer->failure = "the client was dropped before the request was sent";
    transfer->done = true;
    return;
  }
  active_.emplace(transfer.get(), transfer);
  const CURLMcode code = curl_multi_add_handle(multi_, transfer->easy);
  if (code != CURLM_OK) {
    active_.erase(transfer.get());
    transfer->failure = curl_multi_strerror(code);
    transfer->done = true;
  }
  settle();
  run_completions(false);
}

void Multi::drop(const std::shared_ptr<Transfer>& transfer) {
  if (transfer->done || active_.erase(transfer.get()) == 0) {
    return;
  }
  curl_multi_remove_handle(multi_, transfer->easy);
  transfer->failure = "the reply was dropped";
  transfer->done = true;
  transfer->free_handles();
  transfer->notify();
  settle();
  run_completions(false);
}

void Multi::shutdown() {
  if (closed_) {
    return;
  }
  closed_ = true;
  timer_armed_ = false;
  timer_.cancel();
  for (const auto& entry : active_) {
    const auto& transfer = entry.second;
    curl_multi_remove_handle(multi_, transfer->easy);
    transfer->failure = "the client was dropped";
    transfer->done = true;
    transfer->free_handles();
    transfer->notify();
  }
  active_.clear();
  if (multi_ != nullptr) {
    curl_multi_cleanup(multi_);  // closes the kept connections through on_close_socket
    multi_ = nullptr;
  }
  while (!sockets_.empty()) {
    forget(sockets_.begin()->first);
  }
  run_completions(false);
}

int Multi::on_socket(CURL*, curl_socket_t fd, int what, void* self, void*) {
  auto& multi = *static_cast<Multi*>(self);
  if (what == CURL_POLL_REMOVE) {
    // libcurl says this before it closes a socket: stop watching while the
    // descriptor number still means this socket.
    multi.forget(fd);
    return 0;
  }
  auto found = multi.sockets_.find(fd);
  const bool fresh = found == multi.sockets_.end();
  if (fresh) {
    asio::error_code ec;
    asio::posix::stream_descriptor descriptor(multi.strand_);
    descriptor.assign(fd, ec);
    if (ec) {
      return -1;
    }
    found = multi.sockets_.emplace(fd, std::make_shared<Socket>(std::move(descriptor))).first;
  }
  found->second->wanted = what;
  if (fresh && (what & CURL_POLL_OUT) != 0) {
    // A connection being opened is often writable at once (always on loopback). libcurl
    // is asked to look as soon as this call into it returns, and the socket is watched
    // for what it wants after that: a wait for writing armed now would wake another
    // worker for nothing. libcurl tests the socket itself, so a look too early costs one
    // poll.
    multi.looks_.emplace_back(found->second, fd);
    return 0;
  }
  multi.watch(found->second, fd);
  return 0;
}

int Multi::on_timer(CURLM*, long timeout_ms, void* self) {
  auto& multi = *static_cast<Multi*>(self);
  // Every change of the timer costs the reactor a system call, and libcurl
  // changes its wish often. A wake-up before libcurl's time is harmless (it
  // only states its next wish), so a timer that is already due sooner stays,
  // and one that is no longer wanted is left to run out.
  if (timeout_ms < 0) {
    return 0;
  }
  if (timeout_ms == 0) {
    multi.kick_ = true;  // served by settle() once libcurl has returned
    return 0;
  }
  const auto deadline =
      asio::steady_timer::clock_type::now() + std::chrono::milliseconds(timeout_ms);
  if (multi.timer_armed_ && multi.timer_.expiry() <= deadline) {
    return 0;
  }
  multi.timer_armed_ = true;
  multi.timer_.expires_at(deadline);
  multi.timer_.async_wait([owner = multi.shared_from_this()](const asio::error_code& ec) {
    if (ec == asio::error::operation_aborted) {
      return;  // replaced or cancelled; whoever did so set the flag
    }
    owner->timer_armed_ = false;
    owner->act(CURL_SOCKET_TIMEOUT, 0);
  });
  return 0;
}

int Multi::on_close_socket(void* self, curl_socket_t fd) {
  static_cast<Multi*>(self)->forget(fd);
  return ::close(fd);
}

void Multi::watch(const std::shared_ptr<Socket>& socket, curl_socket_t fd) {
  const auto arm = [this, &socket, fd](bool& busy, asio::posix::descriptor_base::wait_type type,
                                       int interest, int event) {
    if ((socket->wanted & interest) == 0 || busy) {
      return;
    }
    busy = true;
    socket->descriptor.async_wait(type, [owner = shared_from_this(), socket, fd, &busy, interest,
                                         event](const asio::error_code& ec) {
      busy = false;
      if (ec == asio::error::operation_aborted || !socket->alive || owner->closed_) {
        return;
      }
      if ((socket->wanted & interest) != 0) {
        owner->act(fd, ec ? CURL_CSELECT_ERR : event);
      }
      if (socket->alive) {
        owner->watch(socket, fd);
      }
    });
  };
  arm(socket->reading, asio::posix::descriptor_base::wait_read, CURL_POLL_IN, CURL_CSELECT_IN);
  arm(socket->writing, asio::posix::descriptor_base::wait_write, CURL_POLL_OUT, CURL_CSELECT_OUT);
}

void Multi::forget(curl_socket_t fd) {
  const auto found = sockets_.find(fd);
  if (found == sockets_.end()) {
    return;
  }
  auto socket = found->second;
  sockets_.erase(found);
  socket->alive = false;
  socket->wanted = 0;
  socket->descriptor.release();  // the socket stays libcurl's to close
}

void Multi::act(curl_socket_t fd, int events) {
  if (closed_) {
    return;
  }
  perform(fd, events);
  settle();
  run_completions(true);
}

void Multi::perform(curl_socket_t fd, int events) {
  int running = 0;
  curl_multi_socket_action(multi_, fd, events, &running);
  collect_finished();
}

void Multi::settle() {
  // What libcurl asked for during the last call into it, done right away on this thread
  // rather than through the queue (where another worker would take it up). A few rounds
  // at most: a libcurl that keeps asking is served through the queue, as it would have
  // been anyway.
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds && !closed_ && (kick_ || !looks_.empty()); ++round) {
    if (kick_) {
      kick_ = false;
      perform(CURL_SOCKET_TIMEOUT, 0);
    }
    auto looks = std::move(looks_);
    looks_.clear();
    for (const auto& [socket, fd] : looks) {
      if (socket->alive && !closed_) {
        perform(fd, 0);
      }
      if (socket->alive && !closed_) {
        watch(socket, fd);
      }
    }
  }
  for (const auto& [socket, fd] : looks_) {
    if (socket->alive && !closed_) {
      watch(socket, fd);
    }
  }
  looks_.clear();
  if (kick_ && !closed_) {
    kick_ = false;
    asio::defer(strand_, [owner = shared_from_this()] { owner->act(CURL_SOCKET_TIMEOUT, 0); });
  }
}

void Multi::run_completions(bool resume_here) {
  // Taken out first: a waiting side resumed here may call in again and queue more.
  auto ready = std::move(ready_);
  ready_.clear();
  for (auto& completion : ready) {
    completion(resume_here);
  }
}

void Multi::collect_finished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    Transfer* raw = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
    finish(*raw, message->data.result);
  }
}

void Multi::finish(Transfer& transfer, CURLcode code) {
  transfer.result = code;
  if (code == CURLE_OK && !transfer.head_ready) {
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
    transfer.head_ready = true;
  }
  curl_multi_remove_handle(multi_, transfer.easy);
  transfer.free_handles();
  transfer.done = true;
  transfer.notify();
  // Last: the map may hold the only owner of the transfer.
  active_.erase(&transfer);
}

}  // namespace net
