// The server under load: a bystander beside sign-in storms, thousands of short connections on
// every loop, every descriptor's worth of idle connections, and a log nobody reads.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "api_fixture.hpp"
#include "raw_client.hpp"

extern char** environ;

namespace vk::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using BusyServerTest = ApiTest;

// One reply with a Content-Length read whole from a kept-alive connection; empty on a close or
// when nothing whole came within the wait.
std::string read_reply(const RawClient& client, int wait_ms) {
  std::string reply;
  const auto until = Clock::now() + milliseconds(wait_ms);
  while (Clock::now() < until) {
    const auto head_end = reply.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const auto at = reply.find("Content-Length: ");
      const std::size_t length = at == std::string::npos ? 0 : std::stoul(reply.substr(at + 16));
      if (reply.size() >= head_end + 4 + length) {
        return reply;
      }
    }
    if (!client.read_some(reply, 20)) {
      return {};
    }
  }
  return {};
}

std::string request_text(const std::string& method, const std::string& target,
                         const std::string& token, const std::string& body = "") {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) {
    text += "Authorization: Bearer " + token + "\r\n";
  }
  if (!body.empty() || method == "POST") {
    text +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return text + "\r\n" + body;
}

int status_of(const std::string& reply) {
  return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

// A client that counts devices on one kept-alive connection while two storms of sign-ins run:
// unknown e-mails from a fresh address every five guesses, and right passwords from four
// addresses (more sign-ins at once than the account verifies together, so some wait for a
// verdict). Its requests never wait behind a hash or a back-off.
TEST_F(BusyServerTest, ABystanderIsAnsweredPromptlyBesideSignInStorms) {
  std::atomic<bool> storming{true};
  std::atomic<int> guesses{0};
  std::atomic<int> signed_in{0};
  std::vector<std::thread> storm;
  for (int worker = 0; worker < 8; ++worker) {
    storm.emplace_back([&, worker] {
      for (int round = 0; storming; ++round) {
        const std::string from =
            "127.10." + std::to_string(worker) + "." + std::to_string(round / 5 % 250 + 1);
        RawClient client(server_->port(), from.c_str());
        const std::string email = "nobody-" + std::to_string(worker) + "-" + std::to_string(round) +
                                  "@vrelkorden.example";
        client.send_text(
            request_text("POST", "/api/v1/session/login", "", login_body(email, "guess")));
        if (!read_reply(client, 15'000).empty()) {
          ++guesses;
        }
      }
    });
  }
  for (int worker = 0; worker < 4; ++worker) {
    storm.emplace_back([&, worker] {
      const std::string from = "127.11.0." + std::to_string(worker + 1);
      while (storming) {
        RawClient client(server_->port(), from.c_str());
        client.send_text(request_text("POST", "/api/v1/session/login", "",
                                      login_body(kAdminEmail, kAdminPassword)));
        if (status_of(read_reply(client, 15'000)) == 200) {
          ++signed_in;
        }
      }
    });
  }
  std::this_thread::sleep_for(milliseconds(300));  // both storms under way

  RawClient bystander(server_->port(), "127.12.0.1");
  std::vector<double> waits;
  const auto until = Clock::now() + milliseconds(2500);
  while (Clock::now() < until) {
    const auto start = Clock::now();
    ASSERT_TRUE(bystander.send_text(request_text("GET", "/api/v2/devices/count", admin_)));
    const std::string reply = read_reply(bystander, 20'000);
    ASSERT_EQ(status_of(reply), 200);
    waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  storming = false;
  for (auto& thread : storm) {
    thread.join();
  }
  EXPECT_GT(guesses.load(), 0);
  EXPECT_GT(signed_in.load(), 0);
  // Room for a sanitizer build on two busy cores; behind the storms' hashes each request
  // waited hundreds of milliseconds.
  EXPECT_LT(percentile(waits, 0.5), 100.0) << waits.size() << " requests";
  EXPECT_LT(percentile(waits, 0.9), 250.0) << waits.size() << " requests";
}

// Thousands of connections that come and go on every loop, some hanging up before their
// reply, while others idle past their deadline: the deadlines are swept all the while, and
// the server goes on answering and stops cleanly.
TEST_F(BusyServerTest, ConnectionsThatComeAndGoOnEveryLoopLeaveTheServerWhole) {
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 60; ++i) {
    idle.push_back(std::make_unique<RawClient>(server_->port(), "127.13.0.1"));
  }
  std::atomic<int> answered{0};
  std::vector<std::thread> churn;
  for (int worker = 0; worker < 8; ++worker) {
    churn.emplace_back([&, worker] {
      const std::string from = "127.14.0." + std::to_string(worker + 1);
      for (int i = 0; i < 400; ++i) {
        RawClient client(server_->port(), from.c_str());
        client.send_text(request_text("GET", "/api/v2/devices/count", admin_));
        if (i % 2 == 0 && status_of(read_reply(client, 10'000)) == 200) {
          ++answered;
        }
      }
    });
  }
  for (auto& thread : churn) {
    thread.join();
  }
  EXPECT_EQ(answered.load(), 8 * 200);
  const std::string after =
      raw_exchange(server_->port(), request_text("GET", "/api/v2/devices/count", admin_), 10);
  EXPECT_EQ(status_of(after), 200);
  if (status_of(after) != 200) {
    kill(server_->pid(), SIGKILL);  // a hung server would not stop on SIGTERM
  }
}

// Every address holds its whole share of idle connections at once, more than the 512 the
// server once took in all: a client from yet another address is still answered at once.
TEST_F(BusyServerTest, IdleConnectionsOfManyAddressesLeaveRoomForAnother) {
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int address = 1; address <= 9; ++address) {
    const std::string from = "127.15.0." + std::to_string(address);
    for (int i = 0; i < 64; ++i) {
      idle.push_back(std::make_unique<RawClient>(server_->port(), from.c_str()));
      ASSERT_TRUE(idle.back()->connected());
    }
  }
  // Each is accepted: a request on the last of them is answered, and so is a client from
  // another address.
  const auto start = Clock::now();
  ASSERT_TRUE(idle.back()->send_text(request_text("GET", "/api/v2/devices/count", admin_)));
  EXPECT_EQ(status_of(read_reply(*idle.back(), 10'000)), 200);
  RawClient another(server_->port(), "127.15.1.1");
  ASSERT_TRUE(another.send_text(request_text("GET", "/api/v2/devices/count", admin_)));
  EXPECT_EQ(status_of(read_reply(another, 10'000)), 200);
  // The idle ones are closed only after 5 s; until then a client without room waited.
  EXPECT_LT(Clock::now() - start, milliseconds(2500));

  // The share of one address still holds.
  RawClient one_more(server_->port(), "127.15.0.1");
  EXPECT_EQ(status_of(read_reply(one_more, 10'000)), 503);
}

// A server whose request log goes to a pipe that nobody reads: the pipe fills, and the
// requests are answered all the same.
TEST(RequestLog, AReaderThatFallsBehindHoldsUpNoRequest) {
  TempFolder folder;
  const std::string db = folder.file("backend.sqlite3");
  std::vector<std::string> args = {VK_BACKEND_EXE, "--port", "0", "--db", db};
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env_texts = {std::string("VK_ADMIN_PASSWORD=") + kAdminPassword};
  std::vector<char*> envp;
  for (auto& entry : env_texts) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  // Only the first line is read, for the port; the log that follows fills the pipe.
  std::string first;
  char c = 0;
  while (first.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) {
    first += c;
  }
  const auto at = first.find("127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << first;
  const int port = std::atoi(first.c_str() + at + 10);

  // Each request logs a line of some 40 bytes: 2500 of them are more than the pipe's 64 KiB.
  int answered = 0;
  for (int connection = 0; connection < 25; ++connection) {
    RawClient client(port);
    for (int i = 0; i < 100; ++i) {
      client.send_text(request_text("GET", "/api/v2/devices/count", ""));
      if (status_of(read_reply(client, 5'000)) != 401) {
        break;
      }
      ++answered;
    }
    if (answered < (connection + 1) * 100) {
      break;
    }
  }
  EXPECT_EQ(answered, 2500);

  // Read at last, the log has every line, and the server stops cleanly.
  kill(pid, SIGTERM);
  std::string log;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    log.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2500);
}

}  // namespace
}  // namespace vk::test
