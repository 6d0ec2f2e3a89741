// vk-backend-slow-bench: latency of a normal request to a running server, first alone and then
// beside slow clients that keep connections open by sending their request head one header
// line every 3 s (reconnecting whenever the server drops them).
//
//   vk-backend-slow-bench PORT TOKEN_FILE [SLOW_CLIENTS] [REQUESTS]
//
// The slow clients come from 127.0.0.2 to 127.0.0.5 in turn, so that no address holds more
// than its share of connections with the default 200.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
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

namespace {

using Clock = std::chrono::steady_clock;

int open_slow(int port, int source) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<std::uint32_t>(source));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  const std::string head = "GET /api/v1/devices HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  return fd;
}

std::vector<double> measure(httplib::Client& client, const httplib::Headers& headers, int count) {
  std::vector<double> millis;
  for (int i = 0; i < count; ++i) {
    const auto started = Clock::now();
    const auto result = client.Get("/api/v2/devices/count", headers);
    if (!result || result->status != 200) {
      std::fprintf(stderr, "a normal request failed\n");
      continue;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(millis.begin(), millis.end());
  return millis;
}

void report(const char* label, const std::vector<double>& millis) {
  if (millis.empty()) {
    return;
  }
  const auto at = [&](double p) {
    return millis[std::min(millis.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(millis.size())))];
  };
  std::printf("%-34s p50 %8.3f ms  p99 %8.3f ms  max %8.3f ms  (%zu requests)\n", label, at(0.5),
              at(0.99), millis.back(), millis.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: vk-backend-slow-bench PORT TOKEN_FILE [SLOW_CLIENTS] [REQUESTS]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  std::string token;
  std::ifstream(argv[2]) >> token;
  const int slow_count = argc > 3 ? std::atoi(argv[3]) : 200;
  const int requests = argc > 4 ? std::atoi(argv[4]) : 500;
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60);
  const httplib::Headers headers = {{"Authorization", "Bearer " + token}};

  report("alone", measure(client, headers, requests));

  std::vector<int> slow(static_cast<std::size_t>(slow_count), -1);
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int round = 0; !done; ++round) {
      for (std::size_t i = 0; i < slow.size(); ++i) {
        pollfd entry{slow[i], POLLIN, 0};
        if (slow[i] < 0 || poll(&entry, 1, 0) > 0) {  // dropped or answered: come again
          if (slow[i] >= 0) {
            close(slow[i]);
          }
          slow[i] = open_slow(port, static_cast<int>(i % 4) + 1);
        } else if (round % 3 == 0) {
          const std::string line = "X-Slow-" + std::to_string(round) + ": 1\r\n";
          send(slow[i], line.data(), line.size(), MSG_NOSIGNAL);
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  char label[64];
  std::snprintf(label, sizeof label, "beside %d slow clients", slow_count);
  report(label, measure(client, headers, requests));
  done = true;
  trickle.join();
  for (const int fd : slow) {
    if (fd >= 0) {
      close(fd);
    }
  }
  return 0;
}
