// asio's reactor code, inlined here, trips GCC's null-dereference analysis
// with paths that cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "loopback_server.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace bench {

namespace {

// Answers each request head on one kept-alive connection with the same prebuilt reply, in order,
// until a read or write throws.
asio::awaitable<void> serve(asio::ip::tcp::socket socket, std::chrono::milliseconds delay,
                            const std::string& reply) {
  asio::streambuf buffer;
  asio::steady_timer timer(socket.get_executor());
  try {
    for (;;) {
      // `head` counts the bytes up to and including the blank line; bytes already read past it
      // stay in the streambuf for the next round.
      const std::size_t head =
          co_await asio::async_read_until(socket, buffer, "\r\n\r\n", asio::use_awaitable);
      buffer.consume(head);     // the benchmarks send no request bodies
      if (delay.count() > 0) {  // a timer of no length would still cost a round
        timer.expires_after(delay);
        co_await timer.async_wait(asio::use_awaitable);
      }
      co_await asio::async_write(socket, asio::buffer(reply), asio::use_awaitable);
    }
  } catch (const std::exception&) {
    // the peer closed the connection
  }
}

asio::awaitable<void> accept_all(asio::ip::tcp::acceptor& acceptor, std::chrono::milliseconds delay,
                                 const std::string& reply) {
  for (;;) {
    // Each accepted connection gets its own detached coroutine, so a delayed reply on one socket
    // does not hold back the others on the single thread.
    auto socket = co_await acceptor.async_accept(asio::use_awaitable);
    socket.set_option(asio::ip::tcp::no_delay(true));
    // serve keeps a reference to `reply`, which lives in the child's constructor frame for as long
    // as context.run() runs.
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), delay, reply), asio::detached);
  }
}

}  // namespace

LoopbackServer::LoopbackServer(std::chrono::milliseconds delay, std::string body) {
  // The pipe carries the bound port back to the parent, whose read blocks until the child is
  // listening, so base_url() is usable once the constructor returns.
  int ports[2];
  if (::pipe(ports) != 0) {
    throw std::runtime_error("pipe");
  }
  child_ = ::fork();
  if (child_ < 0) {
    throw std::runtime_error("fork");
  }
  if (child_ == 0) {
    ::close(ports[0]);
    asio::io_context context(1);
    asio::ip::tcp::acceptor acceptor(context);
    // Port 0 lets the system pick a free port, which local_endpoint() then reports.
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen(4096);
    const int port = acceptor.local_endpoint().port();
    (void)!::write(ports[1], &port, sizeof port);
    ::close(ports[1]);
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    asio::co_spawn(context, accept_all(acceptor, delay, reply), asio::detached);
    context.run();
    // _Exit ends the child without running exit handlers or flushing stdio buffers inherited from
    // the parent.
    std::_Exit(0);
  }
  ::close(ports[1]);
  if (::read(ports[0], &port_, sizeof port_) != sizeof port_) {
    throw std::runtime_error("the server did not start");
  }
  ::close(ports[0]);
}

LoopbackServer::~LoopbackServer() {
  // Sends SIGTERM, then reaps the child so no zombie remains; the check skips the value 0 that
  // only the child sees.
  if (child_ > 0) {
    ::kill(child_, SIGTERM);
    ::waitpid(child_, nullptr, 0);
  }
}

}  // namespace bench
