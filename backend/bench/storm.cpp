// vk-backend-storm-bench: the latency of a client that counts devices on a kept-alive
// connection while a storm of sign-ins runs beside it.
//
//   VK_BENCH_PASSWORD=... vk-backend-storm-bench ADDRESS PORT TOKEN_FILE unknown|right SECONDS
//
// "unknown": 24 sign-ins at once with unknown e-mails, from a fresh loopback address every 5
// guesses; "right": the administrator's right password from 8 addresses. Sources are picked in
// 127.0.0.0/8 only when ADDRESS is a loopback address; elsewhere every connection comes from
// the machine's own address (and the back-off holds the guesses after the first five).
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "percentile.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
  std::string address;
  std::string port;
  std::string host;  // the Host header
  bool loopback_v4 = false;
};

int connect_to(const Target& target, const std::string& source) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(target.address.c_str(), target.port.c_str(), &hints, &found) != 0) {
    return -1;
  }
  const int fd = socket(found->ai_family, SOCK_STREAM, 0);
  bool ok = fd >= 0;
  if (ok && !source.empty() && found->ai_family == AF_INET) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    ok = bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
  }
  ok = ok && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
  freeaddrinfo(found);
  if (!ok && fd >= 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One whole reply with a Content-Length; its status, 0 when none came.
int exchange(int fd, const std::string& request) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return 0;
  }
  std::string reply;
  char buffer[4096];
  for (;;) {
    const auto end = reply.find("\r\n\r\n");
    if (end != std::string::npos) {
      const auto at = reply.find("Content-Length: ");
      const std::size_t length =
          at == std::string::npos ? 0 : std::strtoul(reply.c_str() + at + 16, nullptr, 10);
      if (reply.size() >= end + 4 + length) {
        return std::atoi(reply.c_str() + 9);
      }
    }
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 30'000) <= 0) {
      return 0;
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      return 0;
    }
    reply.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string sign_in_request(const Target& target, const std::string& email,
                            const std::string& password) {
  const std::string body = "{\"email\":\"" + email + "\",\"password\":\"" + password + "\"}";
  return "POST /api/v1/session/login HTTP/1.1\r\nHost: " + target.host +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

}  // namespace

int main(int argc, char** argv) {
  const char* password = std::getenv("VK_BENCH_PASSWORD");
  const std::string mode = argc == 6 ? argv[4] : "";
  if (argc != 6 || password == nullptr || (mode != "unknown" && mode != "right")) {
    std::fprintf(stderr,
                 "usage: VK_BENCH_PASSWORD=... vk-backend-storm-bench ADDRESS PORT TOKEN_FILE "
                 "unknown|right SECONDS\n");
    return 2;
  }
  Target target{argv[1], argv[2], {}, false};
  in_addr v4{};
  target.loopback_v4 =
      inet_pton(AF_INET, target.address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
  target.host = (target.address.find(':') != std::string::npos ? "[" + target.address + "]"
                                                               : target.address) +
                ":" + target.port;
  std::string token;
  std::ifstream(argv[3]) >> token;
  const auto seconds = std::chrono::seconds(std::max(1, std::atoi(argv[5])));

  std::atomic<bool> storming{true};
  std::atomic<long> sign_ins{0};
  std::atomic<long> answered{0};
  std::vector<std::thread> storm;
  const bool unknown = mode == "unknown";
  const int workers = unknown ? 24 : 8;
  for (int worker = 0; worker < workers; ++worker) {
    storm.emplace_back([&, worker] {
      for (long round = 0; storming; ++round) {
        std::string source;
        if (target.loopback_v4) {
          source = unknown ? "127.20." + std::to_string(worker) + "." +
                                 std::to_string(round / 5 % 250 + 1)
                           : "127.21.0." + std::to_string(worker + 1);
        }
        const int fd = connect_to(target, source);
        if (fd < 0) {
          continue;
        }
        const std::string email = unknown ? "nobody-" + std::to_string(worker) + "-" +
                                                std::to_string(round) + "@vrelkorden.example"
                                          : "admin@vrelkorden.example";
        const int status =
            exchange(fd, sign_in_request(target, email, unknown ? "guess" : password));
        close(fd);
        ++sign_ins;
        if (status != 0) {
          ++answered;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const int fd = connect_to(target, target.loopback_v4 ? "127.22.0.1" : "");
  const std::string count = "GET /api/v2/devices/count HTTP/1.1\r\nHost: " + target.host +
                            "\r\nAuthorization: Bearer " + token + "\r\n\r\n";
  std::vector<double> samples;
  const auto until = Clock::now() + seconds;
  while (fd >= 0 && Clock::now() < until) {
    const auto start = Clock::now();
    if (exchange(fd, count) != 200) {
      std::fprintf(stderr, "the count failed\n");
      break;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  storming = false;
  for (auto& thread : storm) {
    thread.join();
  }
  if (fd >= 0) {
    close(fd);
  }
  if (samples.empty()) {
    return 1;
  }
  std::printf(
      "count beside %s: p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu requests); "
      "%ld sign-ins sent, %ld answered\n",
      unknown ? "24 unknown e-mails at once" : "right passwords from 8 addresses",
      percentile(samples, 0.5), percentile(samples, 0.99),
      *std::max_element(samples.begin(), samples.end()), samples.size(), sign_ins.load(),
      answered.load());
  return 0;
}
