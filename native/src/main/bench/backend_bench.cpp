// Benchmarks of the backend commands on the HTTP client, run on demand:
//
//   vk_backend_bench [calls [rounds]]   (calls 0 skips the first benchmark)
//
// 1. `calls` (default 1000) get_list_device calls started at once against a
//    loopback server that delays every reply by 500 ms: wall time until all
//    have answered, the most threads the process had meanwhile, peak RSS.
// 2. The per-call cost of get_single_latest_data for a 100-record reply
//    against a bare libcurl easy GET of the same URL, and against one that
//    also decodes the body, taking turns in one run for `rounds` (default
//    2000) rounds: the medians, their ratios and where the time goes.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "json/json_text.hpp"
#include "loopback_server.hpp"
#include "main/invoke_handler.hpp"
#include "net/client.hpp"
#include "runtime/runtime.hpp"
#include "service/tests/test_backend_target.hpp"
#include "shell/command_call.hpp"

namespace {

using Clock = std::chrono::steady_clock;

long status_field(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      return std::stol(line.substr(name.size() + 1));
    }
  }
  return -1;
}

std::string history_page() {
  nlohmann::json records = nlohmann::json::array();
  for (int i = 0; i < 100; ++i) {
    records.push_back({{"id", 1000 + i},
                       {"uniqueId", "dev-1"},
                       {"latitude", -6.2 + i * 0.001},
                       {"longitude", 106.8 + i * 0.001},
                       {"speed", i % 80},
                       {"course", (i * 37) % 360},
                       {"deviceTime", "2024-05-06T07:08:09.000Z"},
                       {"attributes", {{"ignition", i % 2 == 0}, {"battery", 12.5}}}});
  }
  return records.dump();
}

// Starts one call through the command handler; `done` is told when it answers.
void start_call(vk::Runtime& runtime, const std::string& name, nlohmann::json arguments,
                std::function<void(shell::CommandReply)> done) {
  shell::CommandCall call{name, std::move(arguments), nullptr, shell::Responder(std::move(done))};
  vk::invoke_handler(runtime.executor(), std::move(call));
}

void concurrent_calls(vk::Runtime& runtime, const std::string& base_url, int calls) {
  vk::service::testing::point_backend_at(base_url);
  const long threads_before = status_field("Threads");
  std::atomic<int> answered{0};
  std::atomic<int> succeeded{0};
  std::promise<void> all_done;
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    start_call(runtime, "get_list_device", nlohmann::json::object(),
               [&](shell::CommandReply reply) {
                 succeeded += reply.ok() ? 1 : 0;
                 if (++answered == calls) {
                   all_done.set_value();
                 }
               });
  }
  auto finished = all_done.get_future();
  long most_threads = threads_before;
  while (finished.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    most_threads = std::max(most_threads, status_field("Threads"));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("concurrent get_list_device: %d calls, %d succeeded\n", calls, succeeded.load());
  std::printf("  wall time            %.3f s (server delay 0.500 s)\n", wall);
  std::printf("  threads              %ld at most (%zu runtime workers; %ld before the calls)\n",
              most_threads, runtime.worker_count(), threads_before);
  std::printf("  peak RSS             %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One easy handle per call, as the command has one client per call: each opens its own
// connection. `decode`: the body is decoded too, the least a command that answers with
// the reply's value must do.
double bare_get(const std::string& url, bool decode) {
  const auto start = Clock::now();
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  std::size_t records = 100;
  if (decode) {
    records = nlohmann::json::parse(body).size();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (body.size() < 1000 || records != 100) {
    std::fprintf(stderr, "bare GET got a short reply\n");
  }
  return seconds;
}

// A task on the runtime that does nothing: the hand-over to a worker and the answer
// back, which every command call pays and a bare GET on the calling thread does not.
double empty_task(vk::Runtime& runtime) {
  std::promise<void> finished;
  const auto start = Clock::now();
  asio::co_spawn(
      runtime.executor(),
      [&]() -> asio::awaitable<void> {
        finished.set_value();
        co_return;
      },
      asio::detached);
  finished.get_future().get();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The client alone on the same URL: the exchange, and the exchange with the
// body decoded, each as a task on the runtime like a command's.
double client_call(vk::Runtime& runtime, const std::string& url, bool decode) {
  std::promise<void> finished;
  const auto start = Clock::now();
  asio::co_spawn(
      runtime.executor(),
      [&]() -> asio::awaitable<void> {
        auto client = net::Client::create(co_await asio::this_coro::executor);
        net::Request request;
        request.url = url;
        auto response = co_await client.value().send(std::move(request));
        if (decode) {
          auto value = co_await response.value().json();
          if (!value) {
            std::fprintf(stderr, "decode failed\n");
          }
        } else {
          auto body = co_await response.value().bytes();
          if (!body) {
            std::fprintf(stderr, "read failed\n");
          }
        }
        finished.set_value();
      },
      asio::detached);
  finished.get_future().get();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class Work>
double timed(Work work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double command_call(vk::Runtime& runtime) {
  std::promise<shell::CommandReply> reply;
  const auto start = Clock::now();
  start_call(runtime, "get_single_latest_data", {{"uniqueId", "dev-1"}, {"page", 2}},
             [&](shell::CommandReply r) { reply.set_value(std::move(r)); });
  const auto answer = reply.get_future().get();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!answer.ok() || answer.json.size() < 1000) {
    std::fprintf(stderr, "get_single_latest_data failed: %s\n", answer.json.c_str());
  }
  return seconds;
}

void per_call_cost(vk::Runtime& runtime, const std::string& base_url, int rounds) {
  vk::service::testing::point_backend_at(base_url);
  // The URL the command asks for, on the same server.
  const std::string url = base_url + "/api/v1/devices_data/dev-1?page=2";
  // The command's two trace lines go where a desktop start sends them: nowhere.
  std::fflush(stderr);
  const int saved_stderr = ::dup(2);
  std::FILE* null = std::fopen("/dev/null", "w");
  ::dup2(::fileno(null), 2);
  const std::string body = history_page();
  const nlohmann::json value = nlohmann::json::parse(body);
  std::vector<double> ours, bare, bare_decoded, exchange, exchange_decoded, handover, rewritten,
      decoded, written, dumped;
  std::size_t sink = 0;
  // Every kind is measured in every round, in turn, so that a busy spell of the machine
  // falls on all of them alike; the first rounds only warm up.
  const int warm_up = std::max(50, rounds / 20);
  for (int i = 0; i < warm_up + rounds; ++i) {
    const bool keep = i >= warm_up;
    const auto add = [keep](std::vector<double>& into, double seconds) {
      if (keep) {
        into.push_back(seconds);
      }
    };
    add(ours, command_call(runtime));
    add(bare, bare_get(url, false));
    add(bare_decoded, bare_get(url, true));
    add(exchange, client_call(runtime, url, false));
    add(exchange_decoded, client_call(runtime, url, true));
    add(handover, empty_task(runtime));
    add(rewritten, timed([&] {
          std::string text = body;
          sink += vk::json::rewrite(text).value_or("").size();
        }));
    add(decoded, timed([&] { sink += net::decode_json(body, url).ok() ? 1u : 0u; }));
    add(written, timed([&] { sink += vk::json::write(value).size(); }));
    add(dumped, timed([&] { sink += value.dump().size(); }));
  }
  std::fflush(stderr);
  ::dup2(saved_stderr, 2);
  std::fclose(null);
  if (sink == 0) {
    std::printf("(nothing measured)\n");
  }
  const double command = median(ours);
  const auto us = [](double seconds) { return seconds * 1e6; };
  std::printf(
      "get_single_latest_data, 100 records (%zu bytes), same URL and server, %d rounds "
      "after %d warm-up rounds, medians:\n",
      body.size(), rounds, warm_up);
  std::printf("  command                          %8.1f us\n", us(command));
  std::printf("  bare easy GET                    %8.1f us   command / that %.3f\n",
              us(median(bare)), command / median(bare));
  std::printf("  bare easy GET, body decoded      %8.1f us   command / that %.3f\n",
              us(median(bare_decoded)), command / median(bare_decoded));
  std::printf("where it goes:\n");
  std::printf("  client exchange as a task        %8.1f us   (%.3f of the bare GET)\n",
              us(median(exchange)), median(exchange) / median(bare));
  std::printf("  the same, body decoded           %8.1f us   (%.3f of the bare GET decoding)\n",
              us(median(exchange_decoded)), median(exchange_decoded) / median(bare_decoded));
  std::printf("  empty task: hand-over and back   %8.1f us\n", us(median(handover)));
  std::printf("  rewriting the body as the reply  %8.1f us   (the command's way: no tree)\n",
              us(median(rewritten)));
  std::printf("  decoding the body into a tree    %8.1f us\n", us(median(decoded)));
  std::printf("  writing a tree as reply text     %8.1f us   (nlohmann's dump %.1f us)\n",
              us(median(written)), us(median(dumped)));
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  // One descriptor per connection, and then some.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  // Both servers are forked before this process starts any thread.
  bench::LoopbackServer slow(std::chrono::milliseconds(500), "[]");
  bench::LoopbackServer history(std::chrono::milliseconds(0), history_page());
  curl_global_init(CURL_GLOBAL_DEFAULT);

  vk::Runtime runtime;  // workers up before any clock starts
  if (calls > 0) {
    concurrent_calls(runtime, slow.base_url(), calls);
  }
  per_call_cost(runtime, history.base_url(), rounds);
  return 0;
}
