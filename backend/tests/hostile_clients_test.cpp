// Requests an attacker on the same machine could send, and clients that are merely unlucky:
// deep and mistyped bodies, foreign Host headers, trickling and refused uploads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <thread>

#include "api_fixture.hpp"
#include "raw_client.hpp"

namespace vk::test {
namespace {

using HostileClientsTest = ApiTest;
using Clock = std::chrono::steady_clock;

// Builds an array nested `levels` deep as levels opening brackets followed by as many closing
// ones: nested(2) is "[[]]". That is also exactly how nlohmann dumps such an array, so a stored
// value can be compared with it as text.
std::string nested(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST_F(HostileClientsTest, BodiesNestedTooDeepAreRefusedBeforeTheyAreRead) {
  struct Case {
    const char* target;
    int levels;  // of `attributes`, inside the body's own object
    int status;
  };
  // Counting the body's own object, 63 levels of attributes make a depth of 64 and are stored,
  // while 64 make 65 and are refused. The 100,000-level bodies check that a very deep body is
  // still answered with the same 400.
  const Case cases[] = {
      {"/api/v1/devices", 100'000, 400}, {"/api/v1/groups", 100'000, 400},
      {"/api/v1/devices", 64, 400},      {"/api/v1/groups", 64, 400},
      {"/api/v1/devices", 63, 201},      {"/api/v1/groups", 63, 201},
  };
  for (const auto& c : cases) {
    std::string body;
    if (std::string(c.target) == "/api/v1/devices") {
      body = device_body("deep-" + std::to_string(c.levels)).dump();
      // Swaps the small attributes object in the dumped text for the nested array. The compact
      // dump of device_body contains exactly this substring.
      const std::string plain = R"("attributes":{"plate":"B 1 AA"})";
      body.replace(body.find(plain), plain.size(), "\"attributes\":" + nested(c.levels));
    } else {
      body = R"({"name":"deep","attributes":)" + nested(c.levels) + "}";
    }
    const auto answer = server_->request("POST", c.target, admin_, body);
    EXPECT_EQ(answer.status, c.status) << c.target << " " << c.levels;
    // Only refusals carry a message, and it has to name the 64-level limit.
    if (c.status == 400) {
      EXPECT_NE(answer.body["message"].get<std::string>().find("64 levels"), std::string::npos);
    }
  }
  // Only the two at the limit were stored, and they read back whole.
  const auto devices = server_->get("/api/v1/devices", admin_);
  ASSERT_EQ(devices.status, 200);
  ASSERT_EQ(devices.body.size(), 1u);
  EXPECT_EQ(devices.body[0]["attributes"].dump(), nested(63));
  const auto groups = server_->get("/api/v1/groups", admin_);
  ASSERT_EQ(groups.body.size(), 1u);
  EXPECT_EQ(groups.body[0]["attributes"].dump(), nested(63));
}

TEST_F(HostileClientsTest, BodiesThatAreNotJsonAreRefusedAsUnsupported) {
  struct Case {
    const char* target;
    std::string body;
    std::string content_type;
    int status;
  };
  const std::string login =
      nlohmann::json{{"email", kAdminEmail}, {"password", kAdminPassword}}.dump();
  // Media types are matched case-insensitively and may carry parameters, but "application/jsonx",
  // an empty type, form and multipart bodies are all refused with 415.
  const Case cases[] = {
      {"/api/v1/devices", "a=" + std::string(8191, 'x'), "application/x-www-form-urlencoded", 415},
      {"/api/v1/session/login", login, "text/plain", 415},
      {"/api/v1/session/login", login, "", 415},
      {"/api/v1/session/login", login, "application/jsonx", 415},
      {"/api/v1/devices", device_body("typed").dump(), "multipart/form-data; boundary=x", 415},
      {"/api/v1/devices", device_body("typed").dump(), "Application/JSON; charset=utf-8", 201},
      {"/api/v1/session/login", login, "application/json;charset=UTF-8", 200},
  };
  for (const auto& c : cases) {
    const auto answer = server_->request("POST", c.target, admin_, c.body, c.content_type);
    EXPECT_EQ(answer.status, c.status) << c.target << " " << c.content_type;
    // Every answer other than the one 201 must carry a string message; the || skips that check for
    // the stored device.
    EXPECT_TRUE(c.status == 201 || answer.body["message"].is_string()) << c.content_type;
    if (std::string(c.target) == "/api/v1/session/login") {
      EXPECT_TRUE(answer.body.contains("token") && answer.body.contains("state"));
    }
  }
  // Of all these cases, only the device sent as "Application/JSON; charset=utf-8" was stored, so
  // the count is 1.
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body, (nlohmann::json{{"count", 1}}));
}

TEST_F(HostileClientsTest, RequestsForAnotherHostAreRefusedSoARebindingPageGetsNothing) {
  struct Case {
    std::string host;  // empty: no Host header at all
    int status;
  };
  const std::string port = std::to_string(server_->port());
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},
      {"127.0.0.1", 200},
      {"localhost:" + port, 200},
      {"LOCALHOST", 200},
      {"evil.example:" + port, 421},
      {"evil.example", 421},
      {"127.0.0.1.evil.example", 421},
      {"127.0.0.2:" + port, 421},
      {"", 400},
  };
  for (const auto& c : cases) {
    // An empty host leaves the header line out of the request entirely.
    const std::string host = c.host.empty() ? "" : "Host: " + c.host + "\r\n";
    const std::string reply = raw_exchange(
        server_->port(), "GET /api/v1/devices HTTP/1.1\r\n" + host + "Authorization: Bearer " +
                             admin_ + "\r\nConnection: close\r\n\r\n");
    // rfind(..., 0) == 0 holds only when the reply starts with that status line.
    EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.host << reply;
    // Refusals must be JSON as well, not only the 200.
    EXPECT_NE(reply.find("Content-Type: application/json"), std::string::npos) << c.host;
  }
}

// A connection from a loopback address of its choice that sends its request head piece by piece.
class SlowClient : public RawClient {
 public:
  // Sends the request line and one header but never the blank line, so the request head stays
  // incomplete. The time is taken after the send, so first_byte() never precedes the real first
  // byte and durations measured from it can only come out shorter.
  SlowClient(int port, const char* source) : RawClient(port, source) {
    send_text("GET /api/v1/devices HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    first_byte_ = Clock::now();
  }
  // No earlier than the first byte was sent.
  Clock::time_point first_byte() const { return first_byte_; }

 private:
  Clock::time_point first_byte_;
};

TEST_F(HostileClientsTest, TricklingClientsNeitherStallOthersNorHoldTheirConnections) {
  // 50 slow clients share the address of the normal request, 150 come from one other address,
  // more than one address may hold at once.
  constexpr std::size_t kSameAddress = 50;
  constexpr std::size_t kOtherAddress = 150;
  constexpr std::size_t kShare = 64;
  std::vector<std::unique_ptr<SlowClient>> same;
  std::vector<std::unique_ptr<SlowClient>> other;
  for (std::size_t i = 0; i < kSameAddress; ++i) {
    same.push_back(std::make_unique<SlowClient>(server_->port(), "127.0.0.1"));
    ASSERT_TRUE(same.back()->connected());
  }
  for (std::size_t i = 0; i < kOtherAddress; ++i) {
    other.push_back(std::make_unique<SlowClient>(server_->port(), "127.0.0.2"));
    ASSERT_TRUE(other.back()->connected());
  }
  // Each sends one more header line a second, as long as the test runs.
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  // wait_for with a predicate returns true once done is set, which ends the loop. Otherwise it
  // times out after a second, and the thread sends each client one more header line. The mutex is
  // released while the thread waits.
  std::thread trickle([&] {
    std::unique_lock lock(mutex);
    for (int line = 0; !wake.wait_for(lock, std::chrono::seconds(1), [&] { return done; });
         ++line) {
      for (const auto* group : {&same, &other}) {
        for (const auto& client : *group) {
          client->send_text("X-Line-" + std::to_string(line) + ": slow\r\n");
        }
      }
    }
  });
  // Sets done under the mutex so the waiting thread cannot miss it, then joins the thread before
  // the clients it writes to go away.
  const auto stop_trickling = [&] {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    wake.notify_all();
    trickle.join();
  };

  // The other address's clients beyond its share are turned away at once.
  wait_for_answers(other, kOtherAddress - kShare, kPatience);
  std::vector<const SlowClient*> turned_away;
  std::vector<const SlowClient*> admitted;
  for (const auto& client : same) {
    admitted.push_back(client.get());
  }
  for (const auto& client : other) {
    (client->answered() ? turned_away : admitted).push_back(client.get());
  }
  ASSERT_EQ(turned_away.size(), kOtherAddress - kShare);

  const auto started = Clock::now();
  const auto normal = server_->get("/api/v1/devices", admin_);
  const auto answered = Clock::now();
  std::cout << "normal request beside " << admitted.size() << " trickling clients: "
            << std::chrono::duration<double, std::milli>(answered - started).count() << " ms\n";
  EXPECT_EQ(normal.status, 200);
  // It was answered while every admitted slow client still held its connection, each one
  // whose deadline (5 s from its first byte) had not yet come, on a machine slow to set up.
  std::size_t due = 0;
  std::size_t closed_early = 0;
  for (const auto* client : admitted) {
    // Only clients less than 4.5 s past their first byte are counted, since older ones may already
    // have been closed by their 5 s deadline.
    if (answered - client->first_byte() < std::chrono::milliseconds(4500)) {
      ++due;
      closed_early += client->answered() ? 1u : 0u;
    }
  }
  std::cout << due << " of them within their deadline then\n";
  EXPECT_EQ(closed_early, 0u);
  for (const auto* client : turned_away) {
    const std::string reply = client->read_to_end(30'000);
    EXPECT_EQ(reply.rfind("HTTP/1.1 503", 0), 0u) << reply;
    EXPECT_NE(reply.find("{\"message\""), std::string::npos) << reply;
  }

  // The head never completes, so each admitted one is answered 408 and closed, not before its
  // deadline and within the room a busy machine needs after it.
  std::vector<Clock::duration> answered_after(admitted.size(), Clock::duration::max());
  // Each round polls, for up to 50 ms, every admitted connection not yet answered and records how
  // long after its first byte it became readable. A connection still unanswered when kPatience
  // runs out keeps duration::max and fails the upper bound below.
  for (const auto until = Clock::now() + kPatience; Clock::now() < until;) {
    std::vector<pollfd> waiting;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < admitted.size(); ++i) {
      if (answered_after[i] == Clock::duration::max()) {
        waiting.push_back(pollfd{admitted[i]->fd(), POLLIN, 0});
        which.push_back(i);
      }
    }
    if (waiting.empty()) {
      break;
    }
    poll(waiting.data(), waiting.size(), 50);
    const auto now = Clock::now();
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      if (waiting[k].revents != 0) {
        answered_after[which[k]] = now - admitted[which[k]]->first_byte();
      }
    }
  }
  for (std::size_t i = 0; i < admitted.size(); ++i) {
    // The answer must come after 4.5 s, but before 10 s.
    EXPECT_GT(answered_after[i], std::chrono::milliseconds(4500)) << i;
    EXPECT_LT(answered_after[i], std::chrono::seconds(10)) << i;
    const std::string reply = admitted[i]->read_to_end(30'000);
    EXPECT_EQ(reply.rfind("HTTP/1.1 408", 0), 0u) << reply;
    EXPECT_NE(reply.find("{\"message\""), std::string::npos) << reply;
  }
  // Trickling stops only after every check, so the clients kept sending lines the whole time; the
  // server must still answer afterwards.
  stop_trickling();
  EXPECT_EQ(server_->get("/api/v1/devices", admin_).status, 200);
}

TEST_F(HostileClientsTest, RefusedUploadsAreReadAsTheirAnswerEveryTime) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  const httplib::Headers headers = {{"Authorization", "Bearer " + admin_}};
  // Big enough that the server has unread bytes when it answers.
  auto device = device_body("chunked");
  // A 256 KiB blob leaves unread bytes behind when the server refuses the body early.
  device["attributes"] = {{"blob", std::string(256 * 1024, 'x')}};
  const std::string body = device.dump();
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        httplib::Client client("127.0.0.1", server_->port());
        // A content provider given without a length makes httplib send the body chunked, which
        // this server refuses with 411. In every one of the 4 × 50 fresh connections, the client
        // must read that answer rather than hit a connection error.
        const auto chunked = client.Post(
            "/api/v1/devices", headers,
            [&](size_t, httplib::DataSink& sink) {
              sink.write(body.data(), body.size());
              sink.done();
              return true;
            },
            "application/json");
        if (chunked && chunked->status == 411 &&
            nlohmann::json::parse(chunked->body, nullptr, false)["message"].is_string()) {
          ++refused;
        } else {
          ADD_FAILURE() << "round " << round << ": "
                        << (chunked ? std::to_string(chunked->status)
                                    : httplib::to_string(chunked.error()));
        }
      }
    });
  }
  for (auto& client : clients) {
    client.join();
  }
  EXPECT_EQ(refused.load(), kThreads * kRounds);
  // None of the 200 refused uploads was stored, so the count is 0.
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body, (nlohmann::json{{"count", 0}}));
}

}  // namespace
}  // namespace vk::test
