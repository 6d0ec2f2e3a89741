// vk-backend-bench: latency percentiles of the requests the Devices screen and the history
// send, measured one after the other on a kept-alive connection to a running server.
//
//   VK_BENCH_PASSWORD=... vk-backend-bench PORT EMAIL REQUESTS TOKEN_FILE
//
// Signs in, prints one line per request kind, and leaves the token in TOKEN_FILE (mode 0600)
// for the load generator. VK_BENCH_ADDRESS names the server's address (default 127.0.0.1).
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "percentile.hpp"

namespace {

struct Probe {
  const char* label;
  std::string target;
};

}  // namespace

int main(int argc, char** argv) {
  const char* password = std::getenv("VK_BENCH_PASSWORD");
  if (argc != 5 || password == nullptr) {
    std::fprintf(stderr,
                 "usage: VK_BENCH_PASSWORD=... vk-backend-bench PORT EMAIL REQUESTS TOKEN_FILE\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string email = argv[2];
  const int requests = std::max(10, std::atoi(argv[3]));
  const std::string token_file = argv[4];

  const char* address = std::getenv("VK_BENCH_ADDRESS");
  httplib::Client client(address != nullptr ? address : "127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_read_timeout(60);
  const auto login = client.Post("/api/v1/session/login",
                                 nlohmann::json{{"email", email}, {"password", password}}.dump(),
                                 "application/json");
  if (!login || login->status != 200) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  const std::string token = nlohmann::json::parse(login->body)["token"];
  const httplib::Headers headers = {{"Authorization", "Bearer " + token}};

  const auto count = client.Get("/api/v2/devices/count", headers);
  const long devices = nlohmann::json::parse(count->body)["count"];
  const long last_page = std::max(1L, (devices + 9) / 10);
  const auto first = client.Get("/api/v2/devices?page=1&limit=10", headers);
  const std::string unique_id = nlohmann::json::parse(first->body)[0]["uniqueId"];
  std::printf("database: %ld devices; history of %s\n", devices, unique_id.c_str());

  const std::vector<Probe> probes = {
      {"v2 list, page 1", "/api/v2/devices?page=1&limit=10"},
      {"v2 list, deep page", "/api/v2/devices?page=" + std::to_string(last_page) + "&limit=10"},
      {"v2 list, search", "/api/v2/devices?page=1&limit=10&uniqueId=4242"},
      {"v2 count", "/api/v2/devices/count"},
      {"v2 count, search", "/api/v2/devices/count?uniqueId=4242"},
      {"history page 1", "/api/v1/devices_data/" + unique_id + "?page=1"},
      {"history count", "/api/v1/devices_data/" + unique_id + "/count"},
  };
  std::printf("%-22s %10s %10s %10s  (ms, %d requests each)\n", "request", "p50", "p99", "max",
              requests);
  for (const auto& probe : probes) {
    std::vector<double> samples;
    for (int i = 0; i < requests + requests / 10; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const auto answer = client.Get(probe.target, headers);
      const auto elapsed = std::chrono::steady_clock::now() - start;
      if (!answer || answer->status != 200) {
        std::fprintf(stderr, "%s failed\n", probe.label);
        return 1;
      }
      if (i >= requests / 10) {  // the first tenth warms the caches
        samples.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
      }
    }
    std::printf("%-22s %10.3f %10.3f %10.3f\n", probe.label, percentile(samples, 0.5),
                percentile(samples, 0.99), *std::max_element(samples.begin(), samples.end()));
  }

  const int fd = ::open(token_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, token.data(), token.size()) != static_cast<ssize_t>(token.size())) {
    std::fprintf(stderr, "cannot write the token file\n");
    return 1;
  }
  ::close(fd);
  return 0;
}
