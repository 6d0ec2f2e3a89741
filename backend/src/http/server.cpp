// Asio's scheduler and thread-pool code, inlined here, trips GCC's null-dereference
// analysis with paths that cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "http/server.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include <chrono>
#include <cstdio>
#include <list>
#include <semaphore>
#include <thread>
#include <tuple>
#include <vector>

#include "base/ascii.hpp"
#include "http/admission.hpp"
#include "http/connection.hpp"
#include "http/framing.hpp"
#include "http/head_parser.hpp"
#include "http/reply.hpp"
#include "http/request_log.hpp"
#include "http/router.hpp"

namespace vk {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using http::Clock;

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Password hashes at once: each Argon2id run takes 64 MiB.
constexpr unsigned kHashThreads = 4;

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

// One event loop, run by one thread, and the connections that live on it. Only that thread
// touches them, so its deadline sweep takes no lock and shares nothing with other loops.
struct Loop {
  // Before the context: the sessions the context ends at its destruction leave this list.
  std::list<Connection*> connections;
  asio::io_context context{1};
  asio::steady_timer sweep{context};
  bool stopping = false;
};

// One client connection. A read past its deadline is cancelled, which leaves the connection
// open to answer 408; a write past it is closed with a reset, so that what the kernel still
// holds of the reply is dropped rather than trickled to a reader that fell behind.
struct Connection {
  Connection(tcp::socket accepted, Loop& home)
      : socket(std::move(accepted)),
        loop(home),
        entry(home.connections.insert(home.connections.end(), this)) {}
  ~Connection() { loop.connections.erase(entry); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void reads_until(Clock::time_point until) { watch(until, false); }
  void writes_until(Clock::time_point until) { watch(until, true); }
  void unwatched() { watch(Clock::time_point::max(), false); }

  // On the sweep: ends the operation that outlived its deadline.
  void expire_at(Clock::time_point now) {
    if (expired || now < deadline) {
      return;
    }
    expired = true;
    boost::system::error_code ignored;
    if (writing) {
      socket.set_option(asio::socket_base::linger(true, 0), ignored);
      socket.close(ignored);
    } else {
      socket.cancel(ignored);
    }
  }
  // On a stop: a connection between requests is closed.
  void close_if_idle() {
    if (idle) {
      boost::system::error_code ignored;
      socket.cancel(ignored);
    }
  }

  tcp::socket socket;
  Loop& loop;
  std::list<Connection*>::iterator entry;
  std::string buffer;  // read and not yet taken by a request
  Clock::time_point deadline = Clock::time_point::max();
  bool writing = false;
  bool expired = false;
  bool idle = false;  // waiting for the first byte of a request

 private:
  void watch(Clock::time_point until, bool write) {
    deadline = until;
    writing = write;
    expired = false;
  }
};

// One request read whole: its head, the target it is routed by, and where its body lies in
// the connection's buffer.
struct Incoming {
  http::HeadParser parser;
  std::string target;  // in origin form
  std::size_t head_end = 0;
  std::size_t body_size = 0;
  Clock::time_point start = Clock::now();

  std::string_view method() const { return view(parser.get().method_string()); }
  bool http10() const { return parser.get().version() < 11; }
};

// How a reply is framed for its client.
struct Framing {
  bool keep_alive = false;
  bool http10 = false;
  bool retry_later = false;
};

// The one builder of a response head: every reply is JSON, a 401 names its scheme, and an
// HTTP/1.0 client is told when its connection stays open.
template <typename Body>
bhttp::response<Body> response_for(int status, const Framing& framing) {
  bhttp::response<Body> response;
  response.result(static_cast<unsigned>(status));
  response.set(bhttp::field::content_type, "application/json");
  if (status == 401) {
    response.set(bhttp::field::www_authenticate, "Bearer");
  }
  if (framing.retry_later) {
    response.set(bhttp::field::retry_after, "5");
  }
  response.keep_alive(framing.keep_alive);
  if (framing.keep_alive && framing.http10) {
    response.set(bhttp::field::connection, "keep-alive");
  }
  return response;
}

}  // namespace

class Server::Impl {
 public:
  Impl(api::Api& api, const Options& options)
      : api_(api),
        options_(options),
        threads_(std::clamp(std::thread::hardware_concurrency(), 3U, 16U)),
        limits_(http::fit_to_descriptors(http::ConnectionLimits{}, reserved_descriptors())),
        listener_(options.listen, options.server_names),
        peers_(limits_.per_peer),
        loops_(make_loops(threads_)),
        acceptor_(loops_.front()->context),
        slot_freed_(loops_.front()->context),
        stop_bound_(loops_.front()->context),
        db_slots_(options.threads),
        lanes_(*this),
        log_(options.quiet ? nullptr : std::make_unique<http::RequestLog>(STDOUT_FILENO)),
        hash_(kHashThreads),
        db_(static_cast<std::size_t>(options.threads)) {}

  Expected<int> bind();
  bool run();
  void stop();

 private:
  // The API's work on the server's threads.
  class Lanes final : public api::Workers {
   public:
    explicit Lanes(Impl& impl) : impl_(impl) {}
    asio::awaitable<void> read(std::function<void()> work) override;
    asio::awaitable<void> write(std::function<void()> work) override;
    asio::awaitable<void> hash(std::function<void()> work) override;

   private:
    Impl& impl_;
  };

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> sweep(Loop& loop);
  asio::awaitable<void> refuse_crowded(tcp::socket socket, Loop& loop);
  asio::awaitable<void> session(tcp::socket socket, Loop& loop, http::PeerTable::Ticket ticket,
                                Clock::time_point accepted);
  asio::awaitable<void> serve(Connection& connection, const std::string& peer,
                              Clock::time_point accepted);
  asio::awaitable<After> exchange(Connection& connection, const std::string& peer);

  // Reading: nothing once the request is read whole, else how the connection ends (any
  // refusal sent).
  asio::awaitable<std::optional<After>> read_request(Connection& connection, Incoming& in);
  asio::awaitable<std::optional<After>> read_body(Connection& connection, Incoming& in,
                                                  Clock::time_point request_deadline);
  asio::awaitable<Read> read_more(Connection& connection);

  asio::awaitable<http::Reply> answer(Connection& connection, const Incoming& in,
                                      const std::string& peer);

  // Writing: whether the whole reply went out.
  asio::awaitable<After> write_reply(Connection& connection, const Incoming& in,
                                     http::Reply& reply);
  asio::awaitable<bool> write_whole(Connection& connection, http::Reply& reply,
                                    const Framing& framing, bool head_only);
  asio::awaitable<bool> write_pieces(Connection& connection, http::Reply& reply,
                                     const Framing& framing, bool head_only);
  asio::awaitable<After> refuse(Connection& connection, const http::Reply& reply,
                                bool retry_later = false);
  asio::awaitable<After> refuse_logged(Connection& connection, const Incoming& in,
                                       http::Reply refusal);
  asio::awaitable<void> linger(Connection& connection);

  static std::vector<std::unique_ptr<Loop>> make_loops(unsigned count) {
    std::vector<std::unique_ptr<Loop>> loops;
    for (unsigned i = 0; i < count; ++i) {
      loops.push_back(std::make_unique<Loop>());
    }
    return loops;
  }
  // Descriptors kept from the connections: SQLite's (a database and its -wal per pooled
  // connection, one pooled connection per thread at most), each loop's own, and spare ones
  // for the log and the process's files.
  std::size_t reserved_descriptors() const {
    const auto threads = static_cast<std::size_t>(threads_) +
                         static_cast<std::size_t>(options_.threads) + kHashThreads;
    return 64 + 3 * threads + 3 * static_cast<std::size_t>(threads_);
  }
  // The loop a new connection lives on, in turn.
  Loop& next_loop() { return *loops_[next_loop_++ % loops_.size()]; }

  // Runs `work` on a database slot. The event loops outnumber the slots they may take by two,
  // so that two of them are always free for the network: while fewer than that are inside
  // SQLite a read runs on the session's own loop, which saves a handoff each way; otherwise
  // it waits for a slot on a database thread and the session resumes after it.
  asio::awaitable<void> on_db(const std::function<void()>& work, bool may_run_here);

  void connection_closed();
  // Ends run(): every loop stops.
  void halt();
  std::function<void(std::exception_ptr)> fatal(const char* part);
  void log(const Incoming& in, int status) const;

  api::Api& api_;
  Options options_;
  const unsigned threads_;  // one event loop each
  const http::ConnectionLimits limits_;
  http::Listener listener_;
  http::PeerTable peers_;  // outlives the loops, whose sessions hold its tickets
  std::vector<std::unique_ptr<Loop>> loops_;
  std::size_t next_loop_ = 0;  // on the first loop only
  tcp::acceptor acceptor_;
  asio::steady_timer slot_freed_;
  asio::steady_timer stop_bound_;
  std::counting_semaphore<> db_slots_;
  std::atomic<unsigned> inline_db_{0};
  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> lingering_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  Lanes lanes_;
  std::unique_ptr<http::RequestLog> log_;
  // Declared last so that they go first: work they still hold ends before the event loops.
  asio::thread_pool hash_;
  asio::thread_pool db_;
};

asio::awaitable<void> Server::Impl::Lanes::read(std::function<void()> work) {
  co_await impl_.on_db(work, true);
}

asio::awaitable<void> Server::Impl::Lanes::write(std::function<void()> work) {
  co_await impl_.on_db(work, false);
}

asio::awaitable<void> Server::Impl::Lanes::hash(std::function<void()> work) {
  co_await asio::co_spawn(
      impl_.hash_,
      [&work]() -> asio::awaitable<void> {
        work();
        co_return;
      },
      asio::use_awaitable);
}

asio::awaitable<void> Server::Impl::on_db(const std::function<void()>& work, bool may_run_here) {
  if (may_run_here && inline_db_.fetch_add(1) < threads_ - 2) {
    if (db_slots_.try_acquire()) {
      struct Release {
        Impl& impl;
        ~Release() {
          impl.db_slots_.release();
          impl.inline_db_.fetch_sub(1);
        }
      } release{*this};
      work();
      co_return;
    }
  }
  if (may_run_here) {
    inline_db_.fetch_sub(1);
  }
  co_await asio::co_spawn(
      db_,
      [this, &work]() -> asio::awaitable<void> {
        db_slots_.acquire();
        struct Release {
          std::counting_semaphore<>& slots;
          ~Release() { slots.release(); }
        } release{db_slots_};
        work();
        co_return;
      },
      asio::use_awaitable);
}

Expected<int> Server::Impl::bind() {
  boost::system::error_code ec;
  tcp::endpoint endpoint;
  const auto address = asio::ip::make_address(options_.listen, ec);
  if (!ec) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(options_.port));
  } else {
    tcp::resolver resolver(loops_.front()->context);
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

std::function<void(std::exception_ptr)> Server::Impl::fatal(const char* part) {
  return [this, part](std::exception_ptr failure) {
    if (!failure) {
      return;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& thrown) {
      std::fprintf(stderr, "vk-backend: the %s failed: %s\n", part, thrown.what());
    } catch (...) {
      std::fprintf(stderr, "vk-backend: the %s failed\n", part);
    }
    failed_.store(true);
    halt();
  };
}

bool Server::Impl::run() {
  asio::co_spawn(loops_.front()->context, accept_loop(), fatal("accept loop"));
  for (auto& loop : loops_) {
    asio::co_spawn(loop->context, sweep(*loop), fatal("deadline sweep"));
  }
  // A loop without connections waits for them rather than returning.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
  for (auto& loop : loops_) {
    busy.push_back(asio::make_work_guard(loop->context));
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < loops_.size(); ++i) {
    threads.emplace_back([loop = loops_[i].get()] { loop->context.run(); });
  }
  loops_.front()->context.run();
  for (auto& thread : threads) {
    thread.join();
  }
  hash_.stop();
  hash_.join();
  db_.stop();
  db_.join();
  return !failed_.load();
}

void Server::Impl::halt() {
  for (auto& loop : loops_) {
    loop->context.stop();
  }
}

void Server::Impl::stop() {
  asio::post(loops_.front()->context, [this] {
    if (stopping_.exchange(true)) {
      return;
    }
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    slot_freed_.cancel();
    for (auto& loop : loops_) {
      asio::post(loop->context, [home = loop.get()] {
        home->stopping = true;
        for (Connection* connection : home->connections) {
          connection->close_if_idle();
        }
      });
    }
    stop_bound_.expires_after(limits_.stop_bound);
    stop_bound_.async_wait([this](boost::system::error_code ec) {
      if (!ec) {
        std::fprintf(stderr, "vk-backend: requests still in progress were cut at the stop\n");
        halt();
      }
    });
    if (open_.load() == 0) {
      halt();
    }
  });
}

void Server::Impl::connection_closed() {
  const std::size_t before = open_.fetch_sub(1);
  if (before == limits_.total) {
    asio::post(loops_.front()->context, [this] { slot_freed_.cancel(); });
  }
  if (before == 1 && stopping_.load()) {
    asio::post(loops_.front()->context, [this] { halt(); });
  }
}

asio::awaitable<void> Server::Impl::sweep(Loop& loop) {
  for (;;) {
    loop.sweep.expires_after(std::chrono::milliseconds(100));
    if (const auto [ec] = co_await loop.sweep.async_wait(use_tuple); ec) {
      co_return;
    }
    const auto now = Clock::now();
    // Expiring only cancels or closes: no connection leaves the list while it is walked.
    for (Connection* connection : loop.connections) {
      connection->expire_at(now);
    }
  }
}

asio::awaitable<void> Server::Impl::accept_loop() {
  for (;;) {
    // With every connection taken, further ones wait in the kernel's queue.
    while (open_.load() >= limits_.total && acceptor_.is_open()) {
      slot_freed_.expires_at(Clock::time_point::max());
      co_await slot_freed_.async_wait(use_tuple);
    }
    Loop& loop = next_loop();
    auto [ec, socket] = co_await acceptor_.async_accept(loop.context.get_executor(), use_tuple);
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
        asio::co_spawn(loop.context, refuse_crowded(std::move(socket), loop), asio::detached);
      } else {
        lingering_.fetch_sub(1);
      }
      continue;
    }
    open_.fetch_add(1);
    asio::co_spawn(loop.context, session(std::move(socket), loop, std::move(*ticket), accepted),
                   asio::detached);
  }
}

asio::awaitable<void> Server::Impl::refuse_crowded(tcp::socket socket, Loop& loop) {
  try {
    Connection connection(std::move(socket), loop);
    co_await refuse(connection, http::error(503, "too many connections from this address"), true);
    co_await linger(connection);
  } catch (...) {
  }
  lingering_.fetch_sub(1);
}

asio::awaitable<Read> Server::Impl::read_more(Connection& connection) {
  if (connection.expired || Clock::now() >= connection.deadline) {
    co_return Read::TimedOut;
  }
  char chunk[16 * 1024];
  const auto [ec, got] = co_await connection.socket.async_read_some(asio::buffer(chunk), use_tuple);
  if (connection.expired) {
    co_return Read::TimedOut;
  }
  if (ec) {
    co_return Read::Ended;
  }
  connection.buffer.append(chunk, got);
  co_return Read::Ok;
}

asio::awaitable<void> Server::Impl::session(tcp::socket socket, Loop& loop,
                                            http::PeerTable::Ticket ticket,
                                            Clock::time_point accepted) {
  {
    Connection connection(std::move(socket), loop);
    try {
      co_await serve(connection, ticket.peer(), accepted);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "connection failed: %s\n", failure.what());
    }
    boost::system::error_code ignored;
    connection.socket.close(ignored);
  }
  connection_closed();
}

asio::awaitable<void> Server::Impl::serve(Connection& connection, const std::string& peer,
                                          Clock::time_point accepted) {
  bool first = true;
  for (;;) {
    if (connection.buffer.empty()) {
      if (connection.loop.stopping) {
        co_return;
      }
      connection.idle = true;
      connection.reads_until(first ? accepted + limits_.request_deadline
                                   : Clock::now() + limits_.idle_limit);
      const Read read = co_await read_more(connection);
      connection.idle = false;
      if (read != Read::Ok) {
        co_return;  // idle, gone or stopped: nothing to answer
      }
    }
    // The request's time runs from its first byte, or from the accept for the first one.
    connection.reads_until((first ? accepted : Clock::now()) + limits_.request_deadline);
    first = false;
    const After after = co_await exchange(connection, peer);
    if (after == After::Linger) {
      co_await linger(connection);
      co_return;
    }
    if (after == After::Close) {
      boost::system::error_code ignored;
      connection.socket.shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}

asio::awaitable<After> Server::Impl::exchange(Connection& connection, const std::string& peer) {
  Incoming in;
  if (const auto ended = co_await read_request(connection, in)) {
    co_return *ended;
  }
  http::Reply reply = co_await answer(connection, in, peer);
  co_return co_await write_reply(connection, in, reply);
}

asio::awaitable<std::optional<After>> Server::Impl::read_request(Connection& connection,
                                                                 Incoming& in) {
  const auto request_deadline = connection.deadline;
  http::HeadScanner scanner;
  while (scanner.scan(connection.buffer) == http::HeadScanner::State::Partial) {
    const Read read = co_await read_more(connection);
    if (read == Read::TimedOut) {
      co_return co_await refuse(connection, http::error(408, "the request did not arrive in time"));
    }
    if (read == Read::Ended) {
      co_return After::Close;
    }
  }
  if (scanner.state() == http::HeadScanner::State::Refused) {
    co_return co_await refuse(connection, http::error(scanner.status(), scanner.reason()));
  }
  in.head_end = scanner.end();
  const std::string_view head = std::string_view(connection.buffer)
                                    .substr(scanner.skipped(), in.head_end - scanner.skipped());
  if (const auto refusal = http::parse_head(in.parser, head)) {
    co_return co_await refuse(connection, *refusal);
  }
  in.start = Clock::now();
  const std::string_view raw_target = view(in.parser.get().target());
  const auto absolute = http::split_absolute_form(raw_target);
  in.target = absolute ? absolute->origin : std::string(raw_target);
  const auto checked = http::check_head(
      listener_, in.parser,
      absolute ? std::optional<std::string_view>(absolute->authority) : std::nullopt);
  if (checked.refusal) {
    co_return co_await refuse_logged(connection, in, *checked.refusal);
  }
  in.body_size = checked.body_size;
  co_return co_await read_body(connection, in, request_deadline);
}

asio::awaitable<std::optional<After>> Server::Impl::read_body(Connection& connection, Incoming& in,
                                                              Clock::time_point request_deadline) {
  const std::size_t end = in.head_end + in.body_size;
  if (connection.buffer.size() >= end) {
    co_return std::nullopt;
  }
  const auto expect = http::field_of(in.parser, bhttp::field::expect);
  if (expect && ascii::equal_ignoring_case(*expect, "100-continue") && !in.http10()) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    connection.writes_until(Clock::now() + limits_.reply_floor);
    const auto [failed, sent] =
        co_await asio::async_write(connection.socket, asio::buffer(kContinue), use_tuple);
    connection.reads_until(request_deadline);
    if (failed) {
      co_return After::Close;
    }
  }
  while (connection.buffer.size() < end) {
    const Read read = co_await read_more(connection);
    if (read == Read::TimedOut) {
      co_return co_await refuse_logged(connection, in,
                                       http::error(408, "the request did not arrive in time"));
    }
    if (read == Read::Ended) {
      co_return After::Close;
    }
  }
  co_return std::nullopt;
}

asio::awaitable<http::Reply> Server::Impl::answer(Connection& connection, const Incoming& in,
                                                  const std::string& peer) {
  const auto authorization = http::field_of(in.parser, bhttp::field::authorization);
  const api::Request call{in.method(), in.target, authorization.value_or(std::string_view()),
                          std::string_view(connection.buffer).substr(in.head_end, in.body_size),
                          peer};
  connection.unwatched();
  try {
    co_return co_await api_.handle(call, lanes_);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "request failed: %s\n", failure.what());
  }
  co_return http::error(500, "internal error");
}

asio::awaitable<After> Server::Impl::write_reply(Connection& connection, const Incoming& in,
                                                 http::Reply& reply) {
  Framing framing{in.parser.keep_alive() && !connection.loop.stopping, in.http10()};
  // An HTTP/1.0 client reads no chunks: a list in pieces ends with its connection.
  if (reply.pieces && framing.http10) {
    framing.keep_alive = false;
  }
  // Logged before the write: a client can have the reply before the write's completion runs,
  // and a stop in between would lose the line.
  log(in, reply.status);
  const bool head_only = in.method() == "HEAD";
  // (No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.)
  bool written = false;
  if (reply.pieces) {
    written = co_await write_pieces(connection, reply, framing, head_only);
  } else {
    written = co_await write_whole(connection, reply, framing, head_only);
  }
  connection.buffer.erase(0, in.head_end + in.body_size);
  co_return written&& framing.keep_alive ? After::KeepAlive : After::Close;
}

asio::awaitable<bool> Server::Impl::write_whole(Connection& connection, http::Reply& reply,
                                                const Framing& framing, bool head_only) {
  auto response = response_for<bhttp::string_body>(reply.status, framing);
  std::string text = reply.text ? std::move(*reply.text) : http::to_text(reply.body);
  response.content_length(text.size());
  connection.writes_until(Clock::now() + limits_.reply_time(text.size()));
  if (!head_only) {
    response.body() = std::move(text);
  }
  const auto [ec, sent] = co_await bhttp::async_write(connection.socket, response, use_tuple);
  co_return !ec;
}

asio::awaitable<bool> Server::Impl::write_pieces(Connection& connection, http::Reply& reply,
                                                 const Framing& framing, bool head_only) {
  // Chunked to an HTTP/1.1 client; to an HTTP/1.0 one, ended by the close.
  const bool chunked = !framing.http10;
  const auto start = Clock::now();
  auto response = response_for<bhttp::empty_body>(reply.status, framing);
  response.chunked(chunked);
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
      co_await lanes_.read([&] { more = api_.next_piece(*reply.pieces, piece); });
    } catch (const std::exception& failure) {
      // The reply is cut short without its end, so the client sees it failed.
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
    boost::system::error_code ec;
    if (chunked) {
      std::tie(ec, std::ignore) = co_await asio::async_write(
          connection.socket, bhttp::make_chunk(asio::buffer(piece)), use_tuple);
    } else {
      std::tie(ec, std::ignore) =
          co_await asio::async_write(connection.socket, asio::buffer(piece), use_tuple);
    }
    if (ec) {
      co_return false;
    }
    sent += piece.size();
  }
  if (!chunked) {
    co_return true;
  }
  const auto [ec, n] =
      co_await asio::async_write(connection.socket, bhttp::make_chunk_last(), use_tuple);
  co_return !ec;
}

asio::awaitable<After> Server::Impl::refuse(Connection& connection, const http::Reply& reply,
                                            bool retry_later) {
  auto response =
      response_for<bhttp::string_body>(reply.status, Framing{false, false, retry_later});
  response.body() = reply.text ? *reply.text : http::to_text(reply.body);
  response.prepare_payload();
  connection.writes_until(Clock::now() + limits_.reply_floor);
  co_await bhttp::async_write(connection.socket, response, use_tuple);
  co_return After::Linger;
}

asio::awaitable<After> Server::Impl::refuse_logged(Connection& connection, const Incoming& in,
                                                   http::Reply refusal) {
  const auto shaped = api::Api::shaped(in.target, std::move(refusal));
  log(in, shaped.status);
  co_return co_await refuse(connection, shaped);
}

asio::awaitable<void> Server::Impl::linger(Connection& connection) {
  boost::system::error_code ignored;
  connection.socket.shutdown(tcp::socket::shutdown_send, ignored);
  connection.reads_until(Clock::now() + limits_.linger);
  char sink[4096];
  for (;;) {
    const auto [ec, got] =
        co_await connection.socket.async_read_some(asio::buffer(sink), use_tuple);
    if (ec || connection.expired) {
      co_return;
    }
  }
}

void Server::Impl::log(const Incoming& in, int status) const {
  if (!log_) {
    return;
  }
  const double millis = std::chrono::duration<double, std::milli>(Clock::now() - in.start).count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.3fms", millis);
  log_->write(printable(in.method()) + " " + printable(http::loggable_target(in.target)) + " " +
              std::to_string(status) + " " + elapsed);
}

Server::Server(api::Api& api, const Options& options)
    : impl_(std::make_unique<Impl>(api, options)) {}

Server::~Server() = default;

Expected<int> Server::bind() {
  return impl_->bind();
}

bool Server::run() {
  return impl_->run();
}

void Server::stop() {
  impl_->stop();
}

}  // namespace vk
