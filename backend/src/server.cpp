// Asio's scheduler and thread-pool code, inlined here, trips GCC's null-dereference
// analysis with paths that cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "base/ascii.hpp"
#include "http/admission.hpp"
#include "http/connection.hpp"
#include "http/framing.hpp"
#include "http/head_parser.hpp"
#include "http/reply.hpp"
#include "http/router.hpp"

namespace vk {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using http::Clock;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// The log shows only printable ASCII, so a crafted target cannot forge log lines.
std::string printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c < 0x20 || c > 0x7e) {
      c = '?';
    }
  }
  return out;
}

std::string_view view(beast::string_view text) {
  return {text.data(), text.size()};
}

// How one request and its reply ended: the connection goes on, closes, or drains what the
// client still sends before it closes (a reply sent before the request was read whole).
enum class After { KeepAlive, Close, Linger };

enum class Read { Ok, TimedOut, Ended };

struct Connection;

// Every open connection, checked against its deadline a few times a second: far cheaper than
// a timer armed and cancelled around every read and write.
struct Registry {
  std::mutex mutex;
  std::list<std::weak_ptr<Connection>> connections;
};

// One client connection; it lives on one event loop, which runs on one thread. A read past its
// deadline is cancelled, which leaves the connection open to answer 408; a write past it is
// closed with a reset, so that what the kernel still holds of the reply is dropped rather than
// trickled to a reader that fell behind.
struct Connection {
  tcp::socket socket;
  std::string buffer;  // read and not yet taken by a request
  std::atomic<Clock::rep> deadline{Clock::time_point::max().time_since_epoch().count()};
  std::atomic<std::uint64_t> watch_count{0};  // which deadline the sweep saw pass
  std::atomic<bool> writing{false};
  std::atomic<bool> expired{false};
  Registry* registry = nullptr;
  std::list<std::weak_ptr<Connection>>::iterator entry;

  explicit Connection(tcp::socket accepted) : socket(std::move(accepted)) {}
  ~Connection() {
    if (registry != nullptr) {
      std::lock_guard lock(registry->mutex);
      registry->connections.erase(entry);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  static std::shared_ptr<Connection> open(tcp::socket accepted, Registry& registry) {
    auto connection = std::make_shared<Connection>(std::move(accepted));
    std::lock_guard lock(registry.mutex);
    connection->entry = registry.connections.insert(registry.connections.end(), connection);
    connection->registry = &registry;
    return connection;
  }

  void reads_until(Clock::time_point until) { watch(until, false); }
  void writes_until(Clock::time_point until) { watch(until, true); }
  void unwatched() { watch(Clock::time_point::max(), false); }
  Clock::time_point deadline_point() const {
    return Clock::time_point(Clock::duration(deadline.load()));
  }

  // On the sweep: the deadline's number when it has passed and was not seen before.
  std::optional<std::uint64_t> due(Clock::time_point now) {
    const std::uint64_t count = watch_count.load();
    if (expired.load() || now < deadline_point()) {
      return std::nullopt;
    }
    return count;
  }
  // On the connection's loop: ends the operation that outlived deadline number `count`.
  void expire(std::uint64_t count) {
    if (count != watch_count.load()) {
      return;  // a later deadline has been set since
    }
    expired.store(true);
    boost::system::error_code ignored;
    if (writing.load()) {
      socket.set_option(asio::socket_base::linger(true, 0), ignored);
      socket.close(ignored);
    } else {
      socket.cancel(ignored);
    }
  }

 private:
  void watch(Clock::time_point until, bool write) {
    watch_count.fetch_add(1);
    writing.store(write);
    expired.store(false);
    deadline.store(until.time_since_epoch().count());
  }
};

}  // namespace

class Server::Impl {
 public:
  Impl(api::Api& api, const Options& options)
      : api_(api),
        options_(options),
        listener_(options.listen, options.server_names),
        peers_(limits_.per_peer),
        threads_(std::clamp(std::thread::hardware_concurrency(), 3U, 16U)),
        loops_(make_loops(threads_)),
        acceptor_(*loops_.front()),
        slot_freed_(*loops_.front()),
        sweep_(*loops_.front()),
        db_slots_(options.threads),
        db_(static_cast<std::size_t>(options.threads)) {}

  Expected<int> bind();
  void run();
  void stop();

 private:
  asio::awaitable<void> accept_loop();
  asio::awaitable<void> sweep();
  asio::awaitable<void> session(tcp::socket socket, http::PeerTable::Ticket ticket,
                                Clock::time_point accepted);
  asio::awaitable<After> exchange(Connection& connection, const std::string& peer);
  asio::awaitable<bool> write_reply(Connection& connection, http::Reply& reply, bool head_only,
                                    bool keep_alive);
  asio::awaitable<void> write_closing(Connection& connection, const http::Reply& reply,
                                      bool retry_later = false);
  asio::awaitable<void> linger(Connection& connection);
  asio::awaitable<void> refuse_crowded(tcp::socket socket);
  asio::awaitable<Read> read_more(Connection& connection);

  static std::vector<std::unique_ptr<asio::io_context>> make_loops(unsigned count) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (unsigned i = 0; i < count; ++i) {
      loops.push_back(std::make_unique<asio::io_context>(1));
    }
    return loops;
  }
  // The loop a new connection lives on, in turn.
  asio::io_context::executor_type next_loop() {
    return loops_[next_loop_++ % loops_.size()]->get_executor();
  }

  void connection_closed();
  void log(std::string_view method, std::string_view target, int status,
           Clock::time_point start) const;

  // Runs `work` on a database slot. The event loops outnumber the slots they may take by two,
  // so that two of them are always free for the network: while fewer than that are inside
  // SQLite the work runs on the session's own loop, which saves a handoff each way; otherwise
  // it waits for a slot on a database thread and the session resumes after it.
  template <typename Work>
  auto on_db(Work work) -> asio::awaitable<decltype(work())> {
    using Result = decltype(work());
    if (inline_db_.fetch_add(1) < threads_ - 2) {
      if (db_slots_.try_acquire()) {
        struct Release {
          Impl& impl;
          ~Release() {
            impl.db_slots_.release();
            impl.inline_db_.fetch_sub(1);
          }
        } release{*this};
        co_return work();
      }
    }
    inline_db_.fetch_sub(1);
    co_return co_await asio::co_spawn(
        db_,
        [this, &work]() -> asio::awaitable<Result> {
          db_slots_.acquire();
          struct Release {
            std::counting_semaphore<>& slots;
            ~Release() { slots.release(); }
          } release{db_slots_};
          co_return work();
        },
        asio::use_awaitable);
  }

  api::Api& api_;
  Options options_;
  http::ConnectionLimits limits_;
  http::Listener listener_;
  http::PeerTable peers_;
  Registry registry_;  // outlives the event loops, whose sessions leave it as they go
  // One event loop per thread, each connection on one of them: no lock shared by all loops
  // and no strand. The first loop also accepts and sweeps the deadlines.
  const unsigned threads_;
  std::vector<std::unique_ptr<asio::io_context>> loops_;
  std::size_t next_loop_ = 0;  // on the first loop only
  tcp::acceptor acceptor_;
  asio::steady_timer slot_freed_;
  asio::steady_timer sweep_;
  std::counting_semaphore<> db_slots_;
  std::atomic<unsigned> inline_db_{0};
  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> lingering_{0};
  // Declared last so that it goes first: work it still holds ends before the event loop.
  asio::thread_pool db_;
};

Expected<int> Server::Impl::bind() {
  boost::system::error_code ec;
  tcp::endpoint endpoint;
  const auto address = asio::ip::make_address(options_.listen, ec);
  if (!ec) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(options_.port));
  } else {
    tcp::resolver resolver(*loops_.front());
    const auto found = resolver.resolve(options_.listen, std::to_string(options_.port),
                                        tcp::resolver::passive, ec);
    if (ec || found.empty()) {
      return Failure{"cannot listen on " + options_.listen + ": no such address"};
    }
    endpoint = found.begin()->endpoint();
  }
  const std::string named =
      (endpoint.address().is_v6() ? "[" + options_.listen + "]" : options_.listen) + ":" +
      std::to_string(options_.port);
  const auto failed = [&](const boost::system::error_code& error) -> Expected<int> {
    const std::string why =
        error == asio::error::address_in_use ? "address already in use" : error.message();
    return Failure{"cannot listen on " + named + ": " + why};
  };
  // SO_REUSEADDR only lets a restart bind past connections of the last run that are still
  // closing; without SO_REUSEPORT a port that another process listens on stays refused.
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) {
    acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  }
  if (!ec) {
    acceptor_.bind(endpoint, ec);
  }
  if (!ec) {
    // Room in the kernel for a burst of connections while they are being accepted.
    acceptor_.listen(512, ec);
  }
  if (ec) {
    return failed(ec);
  }
  return static_cast<int>(acceptor_.local_endpoint().port());
}

void Server::Impl::run() {
  asio::co_spawn(*loops_.front(), accept_loop(), asio::detached);
  asio::co_spawn(*loops_.front(), sweep(), asio::detached);
  // A loop without connections waits for them rather than returning.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
  for (auto& loop : loops_) {
    busy.push_back(asio::make_work_guard(*loop));
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < loops_.size(); ++i) {
    threads.emplace_back([loop = loops_[i].get()] { loop->run(); });
  }
  loops_.front()->run();
  for (auto& thread : threads) {
    thread.join();
  }
  db_.stop();
  db_.join();
}

void Server::Impl::stop() {
  asio::post(*loops_.front(), [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    for (auto& loop : loops_) {
      loop->stop();
    }
  });
}

void Server::Impl::connection_closed() {
  if (open_.fetch_sub(1) == limits_.total) {
    asio::post(*loops_.front(), [this] { slot_freed_.cancel(); });
  }
}

asio::awaitable<void> Server::Impl::sweep() {
  std::vector<std::pair<std::shared_ptr<Connection>, std::uint64_t>> due;
  for (;;) {
    sweep_.expires_after(std::chrono::milliseconds(100));
    if (const auto [ec] = co_await sweep_.async_wait(use_tuple); ec) {
      co_return;
    }
    const auto now = Clock::now();
    {
      std::lock_guard lock(registry_.mutex);
      for (const auto& entry : registry_.connections) {
        if (auto connection = entry.lock()) {
          if (const auto count = connection->due(now)) {
            due.emplace_back(std::move(connection), *count);
          }
        }
      }
    }
    // The socket is touched only on its connection's loop.
    for (auto& [connection, count] : due) {
      auto executor = connection->socket.get_executor();
      asio::post(executor, [connection = std::move(connection), count = count] {
        connection->expire(count);
      });
    }
    due.clear();
  }
}

asio::awaitable<void> Server::Impl::accept_loop() {
  for (;;) {
    // With every connection taken, further ones wait in the kernel's queue.
    while (open_.load() >= limits_.total) {
      slot_freed_.expires_at(Clock::time_point::max());
      co_await slot_freed_.async_wait(use_tuple);
    }
    auto [ec, socket] = co_await acceptor_.async_accept(next_loop(), use_tuple);
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) {
        co_return;
      }
      // Out of descriptors, most likely: give the open connections time to end.
      slot_freed_.expires_after(std::chrono::milliseconds(50));
      co_await slot_freed_.async_wait(use_tuple);
      continue;
    }
    const auto accepted = Clock::now();
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // A fixed send buffer: a reader that falls behind holds this much kernel memory, not the
    // megabytes the kernel would grow it to, and the reply's deadline sees its pace.
    socket.set_option(asio::socket_base::send_buffer_size(256 * 1024), ignored);
    const auto remote = socket.remote_endpoint(ignored);
    auto ticket = peers_.admit(ignored ? std::string() : remote.address().to_string());
    if (!ticket) {
      if (lingering_.fetch_add(1) < limits_.lingering) {
        auto executor = socket.get_executor();
        asio::co_spawn(executor, refuse_crowded(std::move(socket)), asio::detached);
      } else {
        lingering_.fetch_sub(1);
      }
      continue;
    }
    open_.fetch_add(1);
    auto executor = socket.get_executor();
    asio::co_spawn(executor, session(std::move(socket), std::move(*ticket), accepted),
                   asio::detached);
  }
}

asio::awaitable<void> Server::Impl::refuse_crowded(tcp::socket socket) {
  try {
    const auto connection = Connection::open(std::move(socket), registry_);
    co_await write_closing(*connection, http::error(503, "too many connections from this address"),
                           true);
    co_await linger(*connection);
  } catch (...) {
  }
  lingering_.fetch_sub(1);
}

asio::awaitable<Read> Server::Impl::read_more(Connection& connection) {
  if (connection.expired.load() || Clock::now() >= connection.deadline_point()) {
    co_return Read::TimedOut;
  }
  char chunk[16 * 1024];
  const auto [ec, got] = co_await connection.socket.async_read_some(asio::buffer(chunk), use_tuple);
  if (connection.expired.load()) {
    co_return Read::TimedOut;
  }
  if (ec) {
    co_return Read::Ended;
  }
  connection.buffer.append(chunk, got);
  co_return Read::Ok;
}

asio::awaitable<void> Server::Impl::session(tcp::socket socket, http::PeerTable::Ticket ticket,
                                            Clock::time_point accepted) {
  const auto shared = Connection::open(std::move(socket), registry_);
  Connection& connection = *shared;
  bool first = true;
  try {
    for (;;) {
      if (connection.buffer.empty()) {
        connection.reads_until(first ? accepted + limits_.request_deadline
                                     : Clock::now() + limits_.idle_limit);
        if (co_await read_more(connection) != Read::Ok) {
          break;  // idle, or gone: nothing to answer
        }
      }
      // The request's time runs from its first byte, or from the accept for the first one.
      connection.reads_until((first ? accepted : Clock::now()) + limits_.request_deadline);
      first = false;
      const After after = co_await exchange(connection, ticket.peer());
      if (after == After::Linger) {
        co_await linger(connection);
        break;
      }
      if (after == After::Close) {
        boost::system::error_code ignored;
        connection.socket.shutdown(tcp::socket::shutdown_send, ignored);
        break;
      }
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "connection failed: %s\n", failure.what());
  }
  boost::system::error_code ignored;
  connection.socket.close(ignored);
  connection_closed();
}

asio::awaitable<After> Server::Impl::exchange(Connection& connection, const std::string& peer) {
  auto& buffer = connection.buffer;
  const auto request_deadline = connection.deadline_point();
  http::HeadScanner scanner;
  while (scanner.scan(buffer) == http::HeadScanner::State::Partial) {
    const Read read = co_await read_more(connection);
    if (read == Read::TimedOut) {
      co_await write_closing(connection, http::error(408, "the request did not arrive in time"));
      co_return After::Linger;
    }
    if (read == Read::Ended) {
      co_return After::Close;
    }
  }
  if (scanner.state() == http::HeadScanner::State::Refused) {
    co_await write_closing(connection, http::error(scanner.status(), scanner.reason()));
    co_return After::Linger;
  }

  http::HeadParser parser;
  const std::size_t head_end = scanner.end();
  if (!http::parse_head(parser, std::string_view(buffer).substr(scanner.skipped(),
                                                                head_end - scanner.skipped()))) {
    co_await write_closing(connection, http::error(400, "the request is malformed"));
    co_return After::Linger;
  }
  const auto& request = parser.get();
  const std::string_view method = view(request.method_string());
  const std::string_view target = view(request.target());
  const auto start = Clock::now();
  const auto checked = http::check_head(listener_, parser);
  if (checked.refusal) {
    const auto shaped = api::Api::shaped(target, *checked.refusal);
    log(method, target, shaped.status, start);
    co_await write_closing(connection, shaped);
    co_return After::Linger;
  }
  const std::size_t body_size = checked.body_size;
  if (buffer.size() < head_end + body_size) {
    const auto expect = http::field_of(parser, bhttp::field::expect);
    if (expect && ascii::equal_ignoring_case(*expect, "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      connection.writes_until(Clock::now() + limits_.reply_floor);
      const auto [failed, sent] =
          co_await asio::async_write(connection.socket, asio::buffer(kContinue), use_tuple);
      connection.reads_until(request_deadline);
      if (failed) {
        co_return After::Close;
      }
    }
    while (buffer.size() < head_end + body_size) {
      const Read read = co_await read_more(connection);
      if (read == Read::TimedOut) {
        const auto late =
            api::Api::shaped(target, http::error(408, "the request did not arrive in time"));
        log(method, target, late.status, start);
        co_await write_closing(connection, late);
        co_return After::Linger;
      }
      if (read == Read::Ended) {
        co_return After::Close;
      }
    }
  }

  const auto authorization = http::field_of(parser, bhttp::field::authorization);
  const api::Request call{method, target, authorization.value_or(std::string_view()),
                          std::string_view(buffer).substr(head_end, body_size), peer};
  connection.unwatched();
  http::Reply reply = co_await on_db([&]() {
    try {
      return api_.handle(call);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "request failed: %s\n", failure.what());
      return http::error(500, "internal error");
    }
  });
  const bool keep_alive = parser.keep_alive();
  // Logged before the write: a client can have the reply before the write's completion runs,
  // and a stop in between would lose the line.
  log(method, target, reply.status, start);
  const bool written = co_await write_reply(connection, reply, method == "HEAD", keep_alive);
  buffer.erase(0, head_end + body_size);
  co_return !written ? After::Close : keep_alive ? After::KeepAlive : After::Close;
}

asio::awaitable<bool> Server::Impl::write_reply(Connection& connection, http::Reply& reply,
                                                bool head_only, bool keep_alive) {
  const auto start = Clock::now();
  if (!reply.pieces) {
    bhttp::response<bhttp::string_body> response;
    response.result(static_cast<unsigned>(reply.status));
    response.set(bhttp::field::content_type, "application/json");
    if (reply.status == 401) {
      response.set(bhttp::field::www_authenticate, "Bearer");
    }
    response.keep_alive(keep_alive);
    std::string text = reply.text ? std::move(*reply.text) : http::to_text(reply.body);
    response.content_length(text.size());
    connection.writes_until(start + limits_.reply_time(text.size()));
    if (!head_only) {
      response.body() = std::move(text);
    }
    const auto [ec, sent] = co_await bhttp::async_write(connection.socket, response, use_tuple);
    co_return !ec;
  }

  // A long list: chunked, each piece read on a database thread while none is being written.
  bhttp::response<bhttp::empty_body> response;
  response.result(static_cast<unsigned>(reply.status));
  response.set(bhttp::field::content_type, "application/json");
  response.keep_alive(keep_alive);
  response.chunked(true);
  bhttp::response_serializer<bhttp::empty_body> serializer(response);
  connection.writes_until(start + limits_.reply_floor);
  if (const auto [ec, sent] =
          co_await bhttp::async_write_header(connection.socket, serializer, use_tuple);
      ec) {
    co_return false;
  }
  if (head_only) {
    co_return true;
  }
  std::string piece;
  std::size_t sent = 0;
  for (;;) {
    piece.clear();
    bool more = false;
    connection.unwatched();
    try {
      more = co_await on_db([&] { return api_.next_piece(*reply.pieces, piece); });
    } catch (const std::exception& failure) {
      // The reply is cut short without its last chunk, so the client sees it failed.
      std::fprintf(stderr, "reply failed: %s\n", failure.what());
      co_return false;
    }
    if (!more) {
      break;
    }
    if (piece.empty()) {
      continue;
    }
    // The reply's whole time, not each write's: a reader that takes a byte now and then is
    // closed once it falls behind the pace.
    connection.writes_until(start + limits_.reply_time(sent + piece.size()));
    if (const auto [ec, n] = co_await asio::async_write(
            connection.socket, bhttp::make_chunk(asio::buffer(piece)), use_tuple);
        ec) {
      co_return false;
    }
    sent += piece.size();
  }
  const auto [ec, n] =
      co_await asio::async_write(connection.socket, bhttp::make_chunk_last(), use_tuple);
  co_return !ec;
}

asio::awaitable<void> Server::Impl::write_closing(Connection& connection, const http::Reply& reply,
                                                  bool retry_later) {
  bhttp::response<bhttp::string_body> response;
  response.result(static_cast<unsigned>(reply.status));
  response.set(bhttp::field::content_type, "application/json");
  if (retry_later) {
    response.set(bhttp::field::retry_after, "5");
  }
  response.keep_alive(false);
  response.body() = reply.text ? *reply.text : http::to_text(reply.body);
  response.prepare_payload();
  connection.writes_until(Clock::now() + limits_.reply_floor);
  co_await bhttp::async_write(connection.socket, response, use_tuple);
}

asio::awaitable<void> Server::Impl::linger(Connection& connection) {
  boost::system::error_code ignored;
  connection.socket.shutdown(tcp::socket::shutdown_send, ignored);
  connection.reads_until(Clock::now() + limits_.linger);
  char sink[4096];
  for (;;) {
    const auto [ec, got] =
        co_await connection.socket.async_read_some(asio::buffer(sink), use_tuple);
    if (ec || connection.expired.load()) {
      co_return;
    }
  }
}

void Server::Impl::log(std::string_view method, std::string_view target, int status,
                       Clock::time_point start) const {
  if (options_.quiet) {
    return;
  }
  const double millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::fprintf(stdout, "%s %s %d %.3fms\n", printable(method).c_str(),
               printable(http::loggable_target(target)).c_str(), status, millis);
  std::fflush(stdout);
}

Server::Server(api::Api& api, const Options& options)
    : impl_(std::make_unique<Impl>(api, options)) {}

Server::~Server() = default;

Expected<int> Server::bind() {
  return impl_->bind();
}

void Server::run() {
  impl_->run();
}

void Server::stop() {
  impl_->stop();
}

}  // namespace vk
