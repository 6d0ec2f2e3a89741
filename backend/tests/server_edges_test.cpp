// The edges of the HTTP side: HTTP/1.0 clients, absolute-form targets, lengths past 64 bits,
// a stop with requests in flight, and a second instance on a port that is taken.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "api_fixture.hpp"
#include "raw_client.hpp"

namespace vk::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int status_of(const std::string& reply) {
  return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string head_of(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n\r\n") + 2);
}

std::string body_of(const std::string& reply) {
  const auto at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

class Http10Test : public ApiTest {
 protected:
  // More devices than a list holds before it is sent in pieces.
  std::vector<std::string> extra_args() const override {
    return {"--demo", "--demo-devices", "300", "--demo-records", "1", "--demo-time", kDemoTime};
  }
};

// An HTTP/1.0 client reads no chunks: a long list comes to it ended by the close, and a
// kept-alive reply tells it that the connection stays open.
TEST_F(Http10Test, RepliesAreFramedSoAnHttp10ClientCanReadThem) {
  RawClient list(server_->port());
  list.send_text("GET /api/v1/devices HTTP/1.0\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                 admin_ + "\r\n\r\n");
  bool closed = false;
  const std::string reply = list.read_to_close(milliseconds(20'000), closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(status_of(reply), 200);
  EXPECT_EQ(head_of(reply).find("chunked"), std::string::npos) << head_of(reply);
  const auto devices = nlohmann::json::parse(body_of(reply), nullptr, false);
  ASSERT_TRUE(devices.is_array()) << body_of(reply).substr(0, 200);
  EXPECT_EQ(devices.size(), 300U);

  RawClient kept(server_->port());
  const std::string count =
      "GET /api/v2/devices/count HTTP/1.0\r\nHost: 127.0.0.1\r\n"
      "Connection: keep-alive\r\nAuthorization: Bearer " +
      admin_ + "\r\n\r\n";
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(kept.send_text(count));
    std::string answer;
    const auto until = Clock::now() + milliseconds(10'000);
    while (answer.find("}") == std::string::npos && Clock::now() < until) {
      ASSERT_TRUE(kept.read_some(answer, 50));
    }
    EXPECT_EQ(status_of(answer), 200);
    EXPECT_NE(answer.find("Connection: keep-alive\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Content-Length: "), std::string::npos) << answer;
  }
}

using ServerEdgesTest = ApiTest;

TEST_F(ServerEdgesTest, AnAbsoluteFormTargetIsRoutedByItsPathAndCheckedByItsAuthority) {
  const std::string port = std::to_string(server_->port());
  struct Case {
    std::string target;
    int status;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + port + "/api/v2/devices/count", 200},
      {"HTTP://localhost:" + port + "/api/v2/devices/count?uniqueId=1", 200},
      {"http://evil.example/api/v2/devices/count", 421},
      {"http://127.0.0.1:" + port, 404},
  };
  for (const auto& c : cases) {
    const std::string reply =
        raw_exchange(server_->port(), "GET " + c.target +
                                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                          admin_ + "\r\n\r\n");
    EXPECT_EQ(status_of(reply), c.status) << c.target << "\n" << reply;
  }
}

TEST_F(ServerEdgesTest, EveryContentLengthTooLargeIsAnswered413) {
  for (const char* length :
       {"1048577", "18446744073709551615", "18446744073709551616", "99999999999999999999999999"}) {
    const std::string reply = raw_exchange(
        server_->port(), std::string("POST /api/v1/devices HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Content-Type: application/json\r\nContent-Length: ") +
                             length + "\r\n\r\n");
    EXPECT_EQ(status_of(reply), 413) << length << "\n" << reply;
  }
}

// Sixteen writes wait for the write lock when the stop comes: each is committed and answered,
// an idle connection is closed, and the server exits 0.
TEST_F(ServerEdgesTest, AStopAnswersTheRequestsInProgress) {
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  RawClient idle(server_->port());
  std::vector<std::unique_ptr<RawClient>> writers;
  for (int i = 0; i < 16; ++i) {
    writers.push_back(std::make_unique<RawClient>(server_->port()));
    const std::string body = device_body("stop-" + std::to_string(i)).dump();
    writers.back()->send_text(
        "POST /api/v1/devices HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + admin_ +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body);
  }
  std::this_thread::sleep_for(milliseconds(300));  // all waiting for the lock
  kill(server_->pid(), SIGTERM);
  bool idle_closed = false;
  idle.read_to_close(milliseconds(5'000), idle_closed);
  EXPECT_TRUE(idle_closed);
  sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);

  int created = 0;
  for (const auto& writer : writers) {
    bool closed = false;
    const std::string reply = writer->read_to_close(milliseconds(15'000), closed);
    EXPECT_EQ(status_of(reply), 201) << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    created += status_of(reply) == 201 ? 1 : 0;
  }
  EXPECT_EQ(server_->stop(), 0) << server_->output();
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(lock, "SELECT count(*) FROM devices", -1, &count, nullptr);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), created);
  sqlite3_finalize(count);
  sqlite3_close(lock);
}

// A second instance on the port the first listens on fails before it makes its folder.
TEST_F(ServerEdgesTest, ASecondInstanceOnATakenPortCreatesNothing) {
  const std::string folder = folder_.file("second");
  ServerProcess second(folder + "/backend.sqlite3", {"--port", std::to_string(server_->port())});
  EXPECT_FALSE(second.running());
  EXPECT_EQ(second.start_failure(), 1);
  EXPECT_NE(second.output().find("address already in use"), std::string::npos) << second.output();
  struct stat info {};
  EXPECT_NE(stat(folder.c_str(), &info), 0) << "the folder was made";
}

}  // namespace
}  // namespace vk::test
