// The HTTP layer as a hostile or unlucky client meets it on a raw socket: framing that a proxy
// in front could read differently, the documented limits and deadlines, slow readers of a
// long list, refused connections, the port's one owner and the names it answers for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "api_fixture.hpp"
#include "raw_client.hpp"

namespace vk::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// How late past a deadline a close may come on two busy cores under a sanitizer, where the
// server's deadline checks and this test's own polling both fall behind.
constexpr auto kLateRoom = seconds(5);

std::size_t replies_in(const std::string& text) {
  std::size_t count = 0;
  for (auto at = text.find("HTTP/1.1 "); at != std::string::npos;
       at = text.find("HTTP/1.1 ", at + 1)) {
    ++count;
  }
  return count;
}

std::size_t rss_bytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stoul(line.substr(6)) * 1024;
    }
  }
  return 0;
}

class HttpLayerTest : public ApiTest {
 protected:
  std::string head(const std::string& request_line, const std::string& more = "") const {
    return request_line + "\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + admin_ + "\r\n" + more;
  }
};

TEST_F(HttpLayerTest, FramingErrorsAreRefusedClosedAndWhatFollowsNeverRuns) {
  const auto group =
      server_->request("POST", "/api/v1/groups", admin_, R"({"name":"kept","attributes":{}})");
  ASSERT_EQ(group.status, 201);
  const std::string id = std::to_string(group.body["id"].get<std::int64_t>());
  // The request hidden behind each case: it must never run.
  const std::string hidden = head("DELETE /api/v1/groups/" + id + " HTTP/1.1") + "\r\n";
  const std::string n = std::to_string(hidden.size());
  const std::string post = "POST /api/v1/groups HTTP/1.1";
  const std::string json = "Content-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"two differing lengths",
       head(post, json + "Content-Length: 0\r\nContent-Length: " + n) + "\r\n\r\n" + hidden, 400},
      {"a length with a sign", head(post, json + "Content-Length: +" + n) + "\r\n\r\n" + hidden,
       400},
      {"a length in hex", head(post, json + "Content-Length: 0x10") + "\r\n\r\n" + hidden, 400},
      {"a blank before a colon", head(post, json + "Content-Length : " + n) + "\r\n\r\n" + hidden,
       400},
      {"a folded line", head("GET /api/v1/devices HTTP/1.1", "X-A: a\r\n b\r\n\r\n") + hidden, 400},
      {"a bare LF", "GET /api/v1/devices HTTP/1.1\nHost: 127.0.0.1\n\n" + hidden, 400},
      {"a NUL in the head",
       head("GET /api/v1/devices HTTP/1.1", std::string("X-A: a\0b\r\n\r\n", 12)) + hidden, 400},
      {"a body on a GET",
       head("GET /api/v1/devices HTTP/1.1", "Content-Length: " + n + "\r\n\r\n") + hidden, 400},
      {"a body on a DELETE",
       head("DELETE /api/v1/groups/999999 HTTP/1.1", "Content-Length: " + n + "\r\n\r\n") + hidden,
       400},
      {"a chunked body",
       head(post, json + "Transfer-Encoding: chunked\r\n\r\n") + "0\r\n\r\n" + hidden, 411},
      {"chunked beside a length",
       head(post, json + "Transfer-Encoding: chunked\r\nContent-Length: " + n + "\r\n\r\n") +
           hidden,
       400},
      {"a malformed head and lines after it",
       "PROPFIND\r\n" + std::string(200, 'a') + "\r\n" + hidden + hidden, 400},
  };
  for (const auto& c : cases) {
    RawClient client(server_->port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send_text(c.bytes));
    bool closed = false;
    const std::string reply = client.read_to_close(kPatience, closed);
    EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.what << reply;
    EXPECT_EQ(replies_in(reply), 1u) << c.what << reply;
    EXPECT_NE(reply.find("{\"message\""), std::string::npos) << c.what;
    EXPECT_TRUE(closed) << c.what;
  }
  EXPECT_EQ(server_->get("/api/v1/groups?userId=" + id, admin_).body.size(), 1u);
}

TEST_F(HttpLayerTest, HeadBodyAndMethodLimitsAnswerAsDocumented) {
  const std::string get = "GET /api/v1/get-middlewares HTTP/1.1";
  const auto lines_of = [](std::size_t lines, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
      out += "X-" + std::to_string(i) + ": " + std::string(length, 'v') + "\r\n";
    }
    return out;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"a head just under 64 KiB", head(get, lines_of(60, 1000) + "\r\n"), 200},
      {"a single line of 9 KiB", head(get, lines_of(1, 9 * 1024) + "\r\n"), 200},
      {"a head over 64 KiB", head(get, lines_of(70, 1000) + "\r\n"), 431},
      {"a single line over 64 KiB", head(get, lines_of(1, 65 * 1024) + "\r\n"), 431},
      {"a head of 1 MiB", head(get, lines_of(1024, 1000) + "\r\n"), 431},
      {"an unknown method", head("PROPFIND /api/v1/devices HTTP/1.1", "\r\n"), 405},
      {"a body over 1 MiB",
       head("POST /api/v1/devices HTTP/1.1",
            "Content-Type: application/json\r\nContent-Length: 1048577\r\n\r\n{"),
       413},
  };
  for (const auto& c : cases) {
    RawClient client(server_->port());
    ASSERT_TRUE(client.connected());
    client.send_text(c.bytes);
    bool closed = false;
    std::string reply;
    if (c.status == 200) {
      // A kept-alive connection: the reply is all there once its body has closed.
      for (auto until = Clock::now() + kPatience;
           Clock::now() < until && reply.find("]}") == std::string::npos;) {
        client.read_some(reply, 50);
      }
    } else {
      reply = client.read_to_close(kPatience, closed);
      EXPECT_TRUE(closed) << c.what;
    }
    EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.what << reply;
    EXPECT_NE(reply.find("{\"m"), std::string::npos) << c.what << reply;
  }
}

TEST_F(HttpLayerTest, TheRequestDeadlineRunsFromItsFirstByteAndIdleConnectionsClose) {
  RawClient client(server_->port());
  ASSERT_TRUE(client.connected());
  // A first request answered at once keeps the connection.
  client.send_text(head("GET /api/v1/get-middlewares HTTP/1.1", "\r\n"));
  std::string reply;
  for (auto until = Clock::now() + kPatience;
       Clock::now() < until && reply.find("]}") == std::string::npos;) {
    client.read_some(reply, 50);
  }
  ASSERT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;

  // The second one's head and body come a little at a time, far within any time per read.
  std::this_thread::sleep_for(seconds(1));
  const auto first_byte = Clock::now();
  const std::string body = R"({"name":"slow","attributes":{}})";
  const std::string upload =
      head("POST /api/v1/groups HTTP/1.1", "Content-Type: application/json\r\nContent-Length: " +
                                               std::to_string(body.size()) + "\r\n\r\n") +
      body;
  reply.clear();
  bool open = true;
  // About 10 s for the whole, 0.4 s for each piece: a deadline missed by more than the room
  // below lets it finish, and it is answered 201.
  const std::size_t piece = upload.size() / 25 + 1;
  for (std::size_t sent = 0; sent < upload.size() && open && reply.empty(); sent += piece) {
    client.send_text(std::string_view(upload).substr(sent, piece));
    open = client.read_some(reply, 400);
  }
  bool closed = false;
  reply += client.read_to_close(kPatience, closed);
  const auto took = Clock::now() - first_byte;
  EXPECT_EQ(reply.rfind("HTTP/1.1 408", 0), 0u) << reply;
  EXPECT_TRUE(closed);
  // Not before the deadline; after it, within the room a busy machine needs.
  EXPECT_GT(took, milliseconds(4500));
  EXPECT_LT(took, seconds(5) + kLateRoom);
  EXPECT_TRUE(server_->get("/api/v1/groups", admin_).body.empty());

  // A kept-alive connection that sends nothing more is closed after 5 s.
  RawClient idle(server_->port());
  idle.send_text(head("GET /api/v1/get-middlewares HTTP/1.1", "\r\n"));
  const auto answered = Clock::now();
  reply = idle.read_to_close(kPatience, closed);
  const auto idled = Clock::now() - answered;
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
  EXPECT_TRUE(closed);
  EXPECT_GT(idled, milliseconds(4500));
  EXPECT_LT(idled, seconds(5) + kLateRoom);
}

#if defined(__SANITIZE_ADDRESS__)
// ASan holds freed memory in its quarantine (256 MiB) beside its shadow; the plain build is
// held to the real bound.
constexpr std::size_t kMostRss = 1024u * 1024 * 1024;
#else
constexpr std::size_t kMostRss = 300u * 1024 * 1024;
#endif

// About 6.5 MB of device list; read 1 KB every 3 s by 60 clients.
class SlowReadersTest : public HttpLayerTest {
 protected:
  std::vector<std::string> extra_args() const override {
    return {"--demo", "--demo-devices", "11000", "--demo-records", "1", "--quiet"};
  }
};

TEST_F(SlowReadersTest, AreClosedAtTheReplyDeadlineWhileMemoryStaysBounded) {
  const auto whole = server_->get("/api/v1/devices", admin_);
  ASSERT_EQ(whole.status, 200);
  ASSERT_EQ(whole.body.size(), 11000u);
  const std::size_t list_bytes = whole.body.dump().size();
  ASSERT_GT(list_bytes, 6'000'000u);

  constexpr std::size_t kReaders = 60;
  std::vector<std::unique_ptr<RawClient>> readers;
  for (std::size_t i = 0; i < kReaders; ++i) {
    readers.push_back(std::make_unique<RawClient>(server_->port(), "127.0.0.1", 4096));
    ASSERT_TRUE(readers.back()->connected());
    readers.back()->send_text(head("GET /api/v1/devices HTTP/1.1", "\r\n"));
  }
  const auto started = Clock::now();
  std::vector<bool> open(kReaders, true);
  std::vector<Clock::duration> closed_after(kReaders, Clock::duration::max());
  std::size_t largest_rss = 0;
  // The documented pace: the first N bytes within 5 s + N / (512 KiB/s). These readers fall
  // behind it within the first piece (closed after about 5 s, never before 4 s), and the whole
  // list would have had this long. A close that waits for it is the fault; one before it is
  // the pace's, however late a busy machine makes it (under ASan on two cores shared with four
  // busy loops: up to 11.3 s).
  const auto whole_time = seconds(5) + milliseconds(list_bytes * 1000 / (512 * 1024));
  const auto latest_close = whole_time - seconds(2);
  ASSERT_GT(latest_close, seconds(5) + kLateRoom);
  auto next_read = started;
  for (std::size_t still_open = kReaders;
       still_open > 0 && Clock::now() - started < whole_time + seconds(5);) {
    const auto now = Clock::now();
    still_open = 0;
    for (std::size_t i = 0; i < kReaders; ++i) {
      if (open[i]) {
        // 1 KB every 3 s; in between only whether it was closed.
        std::string got;
        open[i] = now >= next_read ? readers[i]->read_some(got, 0, 1024) : [&] {
          pollfd entry{readers[i]->fd(), POLLRDHUP, 0};
          return poll(&entry, 1, 0) == 0;
        }();
        if (!open[i]) {
          closed_after[i] = now - started;
        }
        still_open += open[i] ? 1u : 0u;
      }
    }
    if (now >= next_read) {
      next_read += seconds(3);
    }
    largest_rss = std::max(largest_rss, rss_bytes(server_->pid()));
    std::this_thread::sleep_for(milliseconds(250));
  }
  std::cout << "largest RSS beside " << kReaders << " slow readers of " << list_bytes
            << " bytes: " << largest_rss / (1024 * 1024) << " MiB\n";
  EXPECT_LT(largest_rss, kMostRss);
  for (std::size_t i = 0; i < kReaders; ++i) {
    EXPECT_GT(closed_after[i], seconds(4)) << i;
    EXPECT_LT(closed_after[i], latest_close) << i;
  }
  // A reader that takes it whole gets it whole.
  EXPECT_EQ(server_->get("/api/v1/devices", admin_).body, whole.body);
}

TEST_F(HttpLayerTest, RefusedConnectionsLingerWithoutDelayingOtherAddresses) {
  // One address holds its share, then opens far more connections that it never closes.
  std::vector<std::unique_ptr<RawClient>> crowd;
  for (int i = 0; i < 64 + 480; ++i) {
    crowd.push_back(std::make_unique<RawClient>(server_->port(), "127.0.0.3"));
    ASSERT_TRUE(crowd.back()->connected());
  }
  // The refusals are written at once; the bystander asks while they linger.
  ASSERT_GE(wait_for_answers(crowd, 480, kPatience), 480u);
  for (int i = 0; i < 3; ++i) {
    const auto started = Clock::now();
    EXPECT_EQ(server_->get("/api/v1/get-middlewares", admin_).status, 200);
    // Room for a busy machine, yet less than the 2 s the refused connections linger.
    EXPECT_LT(Clock::now() - started, milliseconds(1500)) << i;
  }
  // Counted after the bystander's requests: no admitted connection was refused meanwhile.
  std::size_t refused = 0;
  for (const auto& client : crowd) {
    std::string reply;
    client->read_some(reply, 0);
    refused += reply.rfind("HTTP/1.1 503", 0) == 0 ? 1u : 0u;
  }
  EXPECT_EQ(refused, 480u);
}

TEST_F(HttpLayerTest, ASecondServerOnATakenPortExitsNamingTheAddress) {
  ServerProcess second(folder_.file("other.sqlite3"), {"--port", std::to_string(server_->port())});
  EXPECT_FALSE(second.running());
  second.stop();
  EXPECT_EQ(second.start_failure(), 1);
  const std::string output = second.output();
  EXPECT_NE(
      output.find("127.0.0.1:" + std::to_string(server_->port()) + ": address already in use"),
      std::string::npos)
      << output;
  // The first one still owns the port alone.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(server_->get("/api/v1/groups", admin_).status, 200);
  }
}

TEST(ServedNames, HostMayNameTheGivenNamesBesideTheListenAddress) {
  struct Setup {
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  struct Case {
    std::string host;
    int status;
  };
  const std::vector<std::pair<Setup, std::vector<Case>>> setups = {
      {{{"--server-name", "tracker.example", "--server-name", "Fleet.Example"}, {}},
       {{"tracker.example", 200},
        {"TRACKER.example:3100", 200},
        {"fleet.example", 200},
        {"127.0.0.1", 200},
        {"localhost", 200},
        {"evil.example", 421},
        {"tracker.example.evil", 421}}},
      {{{}, {"VK_SERVER_NAMES=a.example, b.example"}},
       {{"a.example", 200}, {"b.example:80", 200}, {"c.example", 421}}},
      // A flag wins over the variable.
      {{{"--server-name", "flag.example"}, {"VK_SERVER_NAMES=env.example"}},
       {{"flag.example", 200}, {"env.example", 421}}},
  };
  for (const auto& [setup, cases] : setups) {
    TempFolder folder;
    ServerProcess server(folder.file("backend.sqlite3"), setup.args,
                         Launch{.prefix = {}, .passwords = true, .env = setup.env});
    ASSERT_TRUE(server.running()) << server.output();
    for (const auto& c : cases) {
      const std::string reply =
          raw_exchange(server.port(), "GET /api/v1/get-middlewares HTTP/1.1\r\nHost: " + c.host +
                                          "\r\nConnection: close\r\n\r\n");
      // Past the Host check, the missing token is what refuses it.
      const int expected = c.status == 200 ? 401 : c.status;
      EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(expected), 0), 0u) << c.host << reply;
    }
    EXPECT_EQ(server.stop(), 0) << server.output();
  }
}

}  // namespace
}  // namespace vk::test
