/*
 * Exercises net::Client end to end against local servers: a fixture server that records the
 * requests it gets, and a raw server that sends canned bytes. Each test drives a coroutine to its
 * end through run. exchange flattens a send plus a body read into an Outcome, so a test can
 * compare the status, reason, body and kind of error. The fixture clears every proxy variable
 * before each test so that requests go straight to the loopback servers.
 */
#include "net/client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/fixture_server.hpp"
#include "test_support/raw_server.hpp"
#include "test_support/run.hpp"
#include "test_support/unresolvable_host.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::FixtureServer;
using test_support::RawReply;
using test_support::RawServer;
using test_support::Reply;
using test_support::run;

// Outcome of one exchange, flattened so tests can compare it.
struct Outcome {
  bool sent = false;  // a reply head arrived
  long status = 0;
  std::string reason;
  // sent is set only after send succeeds. So when sent is true, the error came from the body read;
  // when it is false, it came from creating the client or from the send.
  std::optional<net::Error> error;  // of the send, else of the body
  std::string body;
};

// Only the URL, headers and timeout are set; every other field keeps net::Request's defaults.
net::Request get_request(std::string url, std::vector<net::Header> headers = {},
                         std::optional<std::chrono::milliseconds> timeout = {}) {
  net::Request request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.timeout = timeout;
  return request;
}

// Each call makes its own client, so these exchanges share no connections. The body is read only
// after a successful send, and the first failure met ends the outcome.
asio::awaitable<Outcome> exchange(net::Request request) {
  Outcome outcome;
  auto client = net::Client::create(test_support::runtime().executor());
  if (!client) {
    outcome.error = client.error();
    co_return outcome;
  }
  auto response = co_await client.value().send(std::move(request));
  if (!response) {
    outcome.error = response.error();
    co_return outcome;
  }
  outcome.sent = true;
  outcome.status = response.value().status();
  outcome.reason = std::string(response.value().reason());
  auto body = co_await response.value().bytes();
  if (body) {
    outcome.body = body.value();
  } else {
    outcome.error = body.error();
  }
  co_return outcome;
}

class ClientTest : public ::testing::Test {
 protected:
  // Both spellings are cleared because the proxy choice reads the lower-case variable first and
  // falls back to the upper-case one. A proxy set in the machine's environment would otherwise
  // divert the loopback requests.
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
  }
};

// For each method the server must see exactly one request. Its method, headers and body must match
// what was given, and its path and query must arrive raw, with %2F and %26 kept rather than
// decoded.
TEST_F(ClientTest, SendsMethodTargetHeadersAndBodyAsGiven) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  const std::vector<Case> cases = {
      {"GET", std::nullopt}, {"DELETE", std::nullopt}, {"POST", R"({"a":1})"}, {"PUT", "[]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FixtureServer server;
    net::Request request;
    request.method = c.method;
    request.url = server.base_url() + "/api/v1/x%2Fy?uniqueId=a%26b";
    request.headers = {{"Authorization", "Bearer t0k"}, {"Content-Type", "application/json"}};
    request.body = c.body;
    const Outcome outcome = run(exchange(request));
    ASSERT_FALSE(outcome.error) << outcome.error->debug_description();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = requests[0];
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.path, "/api/v1/x%2Fy");
    EXPECT_EQ(seen.query, "uniqueId=a%26b");
    EXPECT_EQ(seen.header("Authorization"), "Bearer t0k");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    // No Expect header means the client did not hold back the body waiting for a 100 Continue
    // reply.
    EXPECT_FALSE(seen.header("Expect"));
    EXPECT_EQ(seen.body, c.body.value_or(""));
  }
}

TEST_F(ClientTest, SendsNoContentTypeOfItsOwn) {
  FixtureServer server;
  net::Request request;
  request.method = "POST";
  request.url = server.base_url() + "/";
  request.body = std::string(5000, 'x');  // large enough for libcurl to want "100 Continue"
  const Outcome outcome = run(exchange(request));
  ASSERT_FALSE(outcome.error);
  // All 5000 bytes arrive without an Expect header, and with no Content-Type because the request
  // set none.
  const auto seen = server.requests().at(0);
  EXPECT_FALSE(seen.header("Content-Type"));
  EXPECT_FALSE(seen.header("Expect"));
  EXPECT_EQ(seen.body.size(), 5000u);
}

TEST_F(ClientTest, ReadsStatusStandardReasonHeadersAndJson) {
  FixtureServer server;
  server.reply({201, R"({"b":1,"a":[true,null,2.5]})"});
  auto outcome = run([&]() -> asio::awaitable<std::string> {
    auto client = net::Client::create(test_support::runtime().executor());
    auto request = get_request(server.base_url() + "/");
    auto response = co_await client.value().send(std::move(request));
    EXPECT_EQ(response.value().status(), 201);
    EXPECT_EQ(response.value().reason(), "Created");
    EXPECT_EQ(response.value().header("content-type"), "application/json");
    auto value = co_await response.value().json();
    co_return value.value().dump();
  }());
  // nlohmann::json keeps object keys sorted, so "a" comes before "b" in the dump even though the
  // reply sent "b" first.
  EXPECT_EQ(outcome, R"({"a":[true,null,2.5],"b":1})");
}

TEST_F(ClientTest, TakesTheReasonFromTheCodeNotFromTheServer) {
  struct Case {
    std::string status_line;
    long status;
    std::string reason;
  };
  // The reason comes from the status code alone. A custom or missing phrase is ignored, and a code
  // with no standard name, such as 599, reads "<unknown status code>".
  const std::vector<Case> cases = {
      {"HTTP/1.1 599", 599, "<unknown status code>"},
      {"HTTP/1.1 599 Custom", 599, "<unknown status code>"},
      {"HTTP/1.1 404 Whatever", 404, "Not Found"},
      {"HTTP/1.1 300 ", 300, "Multiple Choices"},
      {"HTTP/1.0 200 OK", 200, "OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status_line);
    RawServer server({RawServer::http_reply(c.status_line, "[]")});
    const Outcome outcome = run(exchange(get_request(server.base_url() + "/")));
    ASSERT_TRUE(outcome.sent) << outcome.error->description();
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.body, "[]");
  }
}

TEST_F(ClientTest, FinalReplyAfterAnInterimOneCounts) {
  // The header callback skips the 100 reply and clears its headers, so the status and body are
  // those of the 200 reply that follows.
  RawServer server(
      {"HTTP/1.1 100 Continue\r\n\r\n" + RawServer::http_reply("HTTP/1.1 200 OK", "1")});
  const Outcome outcome = run(exchange(get_request(server.base_url() + "/")));
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.body, "1");
}

int closed_port() {
  // A port that was free a moment ago and has no listener now.
  RawServer probe({""});
  // The probe is destroyed on return, so nothing is listening on this port when the refused case
  // connects.
  return probe.port();
}

// Every case fails before a reply head, so sent stays false. The test expects refused and
// unresolvable hosts to be Connect, a server silent past its 200 ms timeout to be Timeout, a reset
// or a non-HTTP reply to be Request, and an empty or malformed URL, another scheme or a method
// with a space to be Builder.
TEST_F(ClientTest, FailuresBeforeTheReplyHeadAreSendErrors) {
  RawServer silent({"", RawReply::End::Hang});
  RawServer resetting({"", RawReply::End::Reset});
  RawServer garbage({"SSH-2.0-OpenSSH\r\n\r\n"});
  struct Case {
    std::string name;
    net::Request request;
    net::ErrorKind kind;
  };
  // The last field of each request is its timeout; only the unresolvable and silent cases set one.
  const std::vector<Case> cases = {
      {"refused",
       {"GET", "http://127.0.0.1:" + std::to_string(closed_port()) + "/", {}, {}, {}},
       net::ErrorKind::Connect},
      {"unresolvable",
       {"GET", "http://" + test_support::unresolvable_host() + "/", {}, {}, 5s},
       net::ErrorKind::Connect},
      {"silent", {"GET", silent.base_url() + "/", {}, {}, 200ms}, net::ErrorKind::Timeout},
      {"reset", {"GET", resetting.base_url() + "/", {}, {}, {}}, net::ErrorKind::Request},
      {"not http", {"GET", garbage.base_url() + "/", {}, {}, {}}, net::ErrorKind::Request},
      {"no url", {"GET", "", {}, {}, {}}, net::ErrorKind::Builder},
      {"not a url", {"GET", "http://exa mple/", {}, {}, {}}, net::ErrorKind::Builder},
      {"other scheme", {"GET", "file:///etc/passwd", {}, {}, {}}, net::ErrorKind::Builder},
      {"bad method", {"GE T", silent.base_url() + "/", {}, {}, {}}, net::ErrorKind::Builder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(exchange(c.request));
    EXPECT_FALSE(outcome.sent);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), c.kind) << outcome.error->debug_description();
    // Whatever the kind, the error must carry the request's URL unchanged and a cause that is not
    // empty.
    EXPECT_EQ(outcome.error->url(), c.request.url);
    EXPECT_FALSE(outcome.error->cause().empty());
  }
}

// A value with a newline, carriage return, NUL or DEL byte must fail as a Builder error before
// anything is sent, and the debug description must not repeat the value. A tab inside a value is
// allowed, and that request does go out.
TEST_F(ClientTest, HeaderWithAControlCharacterSendsNothing) {
  for (const std::string& value : std::vector<std::string>{"Bearer a\nInjected: 1", "Bearer a\r",
                                                           std::string("a\0b", 3), "a\x7f"}) {
    FixtureServer server;
    const Outcome outcome =
        run(exchange(get_request(server.base_url() + "/", {{"Authorization", value}})));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), net::ErrorKind::Builder);
    // The value may be a secret: no description repeats it.
    EXPECT_EQ(outcome.error->debug_description().find("Bearer a"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
  }
  FixtureServer server;
  const Outcome tab = run(exchange(get_request(server.base_url() + "/", {{"X-Tab", "a\tb"}})));
  EXPECT_FALSE(tab.error);
  EXPECT_EQ(server.requests().size(), 1u);
}

// A trailing space and an empty value must reach the wire as given. The raw server keeps each
// request as text, so the checks search for the exact header lines.
TEST_F(ClientTest, EmptyAndTrailingBlankHeaderValuesAreSentAsGiven) {
  RawServer server({RawServer::http_reply("HTTP/1.1 200 OK", "{}")});
  run(exchange(
      get_request(server.base_url() + "/", {{"Authorization", "Bearer "}, {"X-Empty", ""}})));
  const std::string seen = server.requests().at(0);
  EXPECT_NE(seen.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << seen;
  // Only the name and colon are checked here, so either "X-Empty:" or "X-Empty: " passes.
  EXPECT_NE(seen.find("\r\nX-Empty:"), std::string::npos) << seen;
}

// Each reply announces 100 body bytes but delivers only five before it resets, closes or stalls.
// Because the head arrived first, sent is true, the status is 200, and the failure is a Body
// error.
TEST_F(ClientTest, FailuresWhileReadingTheBodyAreBodyErrors) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  struct Case {
    std::string name;
    RawReply reply;
    std::optional<std::chrono::milliseconds> timeout;
  };
  const std::vector<Case> cases = {
      {"reset in the body", {head + "[1,2,", RawReply::End::Reset}, {}},
      {"closed in the body", {head + "[1,2,", RawReply::End::Close}, {}},
      {"stalled in the body", {head + "[1,2,", RawReply::End::Hang}, 300ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply);
    const Outcome outcome = run(exchange(get_request(server.base_url() + "/", {}, c.timeout)));
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.status, 200);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), net::ErrorKind::Body) << outcome.error->debug_description();
  }
}

// The last field of each reply delays the answer, first by 2 s and then by 100 ms. A 300 ms
// timeout must end the first exchange as Timeout; a 2 s timeout lets the second through.
TEST_F(ClientTest, TimeOutCoversTheWholeExchange) {
  FixtureServer server;
  server.reply({200, "{}", "application/json", 2s});
  const Outcome late = run(exchange(get_request(server.base_url() + "/", {}, 300ms)));
  ASSERT_TRUE(late.error);
  EXPECT_EQ(late.error->kind(), net::ErrorKind::Timeout);
  server.reply({200, "{}", "application/json", 100ms});
  const Outcome in_time = run(exchange(get_request(server.base_url() + "/", {}, 2s)));
  EXPECT_FALSE(in_time.error);
}

TEST_F(ClientTest, ManyExchangesAreInFlightAtOnce) {
  // The raw server, as its listen queue takes a burst of connections at once. Each reply
  // waits until every request is in, so the count shows whether the client sent them
  // side by side, however slowly the machine starts them.
  constexpr int kCalls = 24;
  RawServer server(
      {RawServer::http_reply("HTTP/1.1 200 OK", "[]"), RawReply::End::Close, 10s, kCalls});
  const auto context = test_support::runtime().executor();
  // Half share one client, half have a client each.
  auto shared = net::Client::create(context);
  const auto on_shared = [&shared](net::Request request) -> asio::awaitable<Outcome> {
    Outcome outcome;
    auto response = co_await shared.value().send(std::move(request));
    if (response) {
      outcome.sent = true;
      auto body = co_await response.value().bytes();
      outcome.body = body ? body.value() : "";
    }
    co_return outcome;
  };
  std::vector<std::future<Outcome>> pending;
  // Even values of i get a fresh client each and odd values share one. A max_in_flight of 24 shows
  // that neither kind waited for another exchange to finish.
  for (int i = 0; i < kCalls; ++i) {
    net::Request request{"GET", server.base_url() + "/" + std::to_string(i), {}, {}, 10s};
    pending.push_back(asio::co_spawn(context, i % 2 == 0 ? exchange(request) : on_shared(request),
                                     asio::use_future));
  }
  int answered = 0;
  for (auto& outcome : pending) {
    // get blocks this thread until that coroutine ends. A failed exchange leaves the body empty
    // and is not counted.
    answered += outcome.get().body == "[]" ? 1 : 0;
  }
  EXPECT_EQ(answered, kCalls);
  EXPECT_EQ(server.max_in_flight(), kCalls);
}

TEST_F(ClientTest, AConnectionSlowToOpenIsWatchedUntilItOpens) {
  // A listener whose queue of one is held full: the kernel drops the client's first
  // connection request, and the connection opens only when it is sent again (about a
  // second later), after the queue has been emptied.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  // The filler's connection takes the one place in the listen queue, so the client's first attempt
  // finds it full.
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  // The 10 s timeout leaves room for the kernel's resend of the dropped connection request about a
  // second later.
  auto pending = asio::co_spawn(test_support::runtime().executor(),
                                exchange(get_request(url, {}, 10s)), asio::use_future);
  // This gives the client time to start its attempt and be turned away before the queue is
  // emptied.
  std::this_thread::sleep_for(200ms);
  ::close(::accept(listener, nullptr, nullptr));  // the filler's connection
  const int connection = ::accept(listener, nullptr, nullptr);
  std::string request;
  char buffer[1024];
  // Reads until the blank line that ends the request head; a GET sends nothing after it.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const auto got = ::read(connection, buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    request.append(buffer, static_cast<std::size_t>(got));
  }
  const std::string reply = RawServer::http_reply("HTTP/1.1 200 OK", "[1]");
  ASSERT_EQ(::write(connection, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  // Waiting at most 5 s keeps the test from hanging if the exchange never completes.
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  const Outcome outcome = pending.get();
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.body, "[1]");
  ::close(connection);
  ::close(filler);
  ::close(listener);
}

// The first 1 MiB reply is dropped after only its status is read, which ends that exchange early.
// A second send on the same client must still be answered, and 500 + 500 = 1000 shows that both
// statuses came back.
TEST_F(ClientTest, DroppingAReplyEndsItsExchange) {
  FixtureServer server;
  server.reply({500, std::string(1 << 20, 'x'), "text/plain"});
  auto status = run([&]() -> asio::awaitable<long> {
    auto client = net::Client::create(test_support::runtime().executor());
    long code = 0;
    {
      auto first = get_request(server.base_url() + "/");
      auto response = co_await client.value().send(std::move(first));
      code = response.value().status();
    }
    // The client is still usable after a dropped reply.
    auto second = get_request(server.base_url() + "/");
    auto again = co_await client.value().send(std::move(second));
    co_return code + again.value().status();
  }());
  EXPECT_EQ(status, 1000);
}

// The body is 100002 bytes, over the 50000-byte limit, so on_body ends the transfer and the cause
// is the exact text it writes.
TEST_F(ClientTest, BodyLongerThanTheLimitIsABodyError) {
  FixtureServer server;
  server.reply({200, "[" + std::string(100000, ' ') + "]"});
  net::Request request = get_request(server.base_url() + "/");
  request.max_body_bytes = 50000;
  const Outcome outcome = run(exchange(request));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->kind(), net::ErrorKind::Body);
  EXPECT_EQ(outcome.error->cause(), "the reply body is longer than 50000 bytes");
}

// An 8 MiB body that the test expects not to parse must fail as a Decode error rather than a Body
// error.
TEST_F(ClientTest, LargeGarbageBodyIsADecodeError) {
  FixtureServer server;
  std::string garbage(8 << 20, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) {
    garbage[i] = static_cast<char>((i * 7919) % 251);
  }
  server.reply({200, garbage, "application/octet-stream"});
  auto error = run([&]() -> asio::awaitable<std::optional<net::Error>> {
    auto client = net::Client::create(test_support::runtime().executor());
    auto request = get_request(server.base_url() + "/");
    auto response = co_await client.value().send(std::move(request));
    auto value = co_await response.value().json();
    // A successful parse yields nullopt, which fails the ASSERT below.
    co_return value ? std::nullopt : std::optional(value.error());
  }());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), net::ErrorKind::Decode);
}

}  // namespace
