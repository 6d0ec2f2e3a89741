// Benchmarks of the backend commands on the HTTP client, run on demand:
//
//   vk_backend_bench [calls]   (0 skips the first benchmark)
//
// 1. `calls` (default 1000) get_list_device calls started at once against a
//    loopback server that delays every reply by 500 ms: wall time until all
//    have answered, the most threads the process had meanwhile, peak RSS.
// 2. The per-call cost of get_single_latest_data for a 100-record reply
//    against a bare libcurl easy GET of the same URL, alternating, in one run:
//    the medians and their ratio.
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
#include <nlohmann/json.hpp>

#include "loopback_server.hpp"
#include "main/invoke_handler.hpp"
#include "net/client.hpp"
#include "service/tests/test_backend_target.hpp"
#include "shell/command_call.hpp"
#include "shell/runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Scans /proc/self/status for the line that begins with "name:" and parses the number after the
// colon, since std::stol skips the white space before it. For example, "Threads:\t9" gives 9 for
// the name "Threads". It returns -1 when no such line exists.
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

// Builds the reply body that the history server sends and that decode_only decodes. bare_get with
// decode warns unless the decoded array has exactly 100 elements, so the count here must stay at
// 100.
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
void start_call(const std::string& name, nlohmann::json arguments,
                std::function<void(shell::CommandReply)> done) {
  shell::CommandCall call{name, std::move(arguments), nullptr, shell::Responder(std::move(done))};
  vk::invoke_handler(std::move(call));
}

// Points the backend at the slow server and starts every call without waiting. It then samples the
// thread count every 5 ms until the last reply fulfils the promise. The callbacks capture locals
// by reference, which holds only because this function waits on that future before it returns.
void concurrent_calls(const std::string& base_url, int calls) {
  vk::service::testing::point_backend_at(base_url);
  // Starting the runtime before the count is read means threads_before already includes its
  // workers, and their start-up stays out of the wall time.
  shell::Runtime::instance();  // workers up before the clock starts
  const long threads_before = status_field("Threads");
  std::atomic<int> answered{0};
  std::atomic<int> succeeded{0};
  std::promise<void> all_done;
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    start_call("get_list_device", nlohmann::json::object(), [&](shell::CommandReply reply) {
      succeeded += reply.ok() ? 1 : 0;
      // The increment is atomic, so exactly one reply sees answered equal calls, and only that
      // reply sets the promise.
      if (++answered == calls) {
        all_done.set_value();
      }
    });
  }
  auto finished = all_done.get_future();
  long most_threads = threads_before;
  // A 5 ms sampling interval can miss a short peak, so most_threads is the highest count seen, not
  // surely the true maximum.
  while (finished.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    most_threads = std::max(most_threads, status_field("Threads"));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("concurrent get_list_device: %d calls, %d succeeded\n", calls, succeeded.load());
  std::printf("  wall time            %.3f s (server delay 0.500 s)\n", wall);
  std::printf("  threads              %ld at most (%zu runtime workers; %ld before the calls)\n",
              most_threads, shell::Runtime::instance().worker_count(), threads_before);
  // On Linux, ru_maxrss is in kibibytes, so dividing by 1024 gives MiB.
  std::printf("  peak RSS             %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

// Takes a copy, so sorting leaves the caller's samples in order. For an even count it returns the
// upper of the two middle values; with 1000 samples that is the element at index 500.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// libcurl write callback: appends size*count bytes to the std::string given as CURLOPT_WRITEDATA.
// Returning the full count tells libcurl that every byte was taken.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Each call makes a new easy handle, so no connection carries over between samples, and the timed
// span includes connecting and cleanup. With decode, the JSON parse falls inside the timing as
// well.
double bare_get(const std::string& url, bool decode = false) {
  const auto start = Clock::now();
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // An empty proxy string turns off any proxy for this handle, whatever the environment holds.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  if (decode) {
    const auto value = nlohmann::json::parse(body);
    if (value.size() != 100) {
      std::fprintf(stderr, "bare GET decoded a short reply\n");
    }
  }
  // The clock is read before the size check, so the warning's output stays out of the sample.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (body.size() < 1000) {
    std::fprintf(stderr, "bare GET got a short reply\n");
  }
  return seconds;
}

// The client alone on the same URL: the exchange, and the exchange with the
// body decoded, each as a task on the runtime like a command's.
double client_call(const std::string& url, bool decode) {
  // The calling thread blocks on this promise until the coroutine on the runtime has finished.
  // That wait is what lets the coroutine capture locals by reference.
  std::promise<void> finished;
  const auto start = Clock::now();
  asio::co_spawn(
      shell::Runtime::instance().context(),
      [&]() -> asio::awaitable<void> {
        // A fresh client for each sample, so, as in bare_get, no kept connection carries over from
        // the last one.
        auto client = net::Client::create(shell::Runtime::instance().context());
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

// Times net::decode_json alone on the prebuilt body, with no network, to separate decoding from
// the exchange; "u" is passed as the URL argument.
double decode_only(const std::string& body) {
  const auto start = Clock::now();
  auto value = net::decode_json(body, "u");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!value) {
    std::fprintf(stderr, "decode failed\n");
  }
  return seconds;
}

// Times one full command round trip through the handler, blocking until the responder delivers the
// reply.
double command_call() {
  std::promise<shell::CommandReply> reply;
  const auto start = Clock::now();
  start_call("get_single_latest_data", {{"uniqueId", "dev-1"}, {"page", 2}},
             [&](shell::CommandReply r) { reply.set_value(std::move(r)); });
  const auto answer = reply.get_future().get();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!answer.ok()) {
    std::fprintf(stderr, "get_single_latest_data failed: %s\n", answer.json.c_str());
  }
  return seconds;
}

void per_call_cost(const std::string& base_url) {
  vk::service::testing::point_backend_at(base_url);
  // The bare GET and client samples fetch this URL; its device and page match the arguments that
  // command_call passes.
  const std::string url = base_url + "/api/v1/devices_data/dev-1?page=2";
  // The command's two trace lines go where a desktop start sends them: nowhere.
  std::fflush(stderr);
  // stderr is saved, pointed at /dev/null for the timed loops, and restored afterwards. The flush
  // before each switch sends buffered text to the descriptor it was written for.
  const int saved_stderr = ::dup(2);
  std::FILE* null = std::fopen("/dev/null", "w");
  ::dup2(::fileno(null), 2);
  constexpr int kWarmUp = 50;
  constexpr int kRounds = 1000;
  std::vector<double> ours;
  std::vector<double> bare;
  std::vector<double> exchange;
  std::vector<double> exchange_decoded;
  std::vector<double> decoded;
  std::vector<double> bare_decoded;
  const std::string body = history_page();
  // Warm-up rounds are thrown away, so first-use costs stay out of the medians.
  for (int i = 0; i < kWarmUp; ++i) {
    command_call();
    bare_get(url);
  }
  // Interleaving the six measurements in each round means any drift in machine load touches every
  // series alike instead of one.
  for (int i = 0; i < kRounds; ++i) {
    ours.push_back(command_call());
    bare.push_back(bare_get(url));
    exchange.push_back(client_call(url, false));
    exchange_decoded.push_back(client_call(url, true));
    decoded.push_back(decode_only(body));
    bare_decoded.push_back(bare_get(url, true));
  }
  std::fflush(stderr);
  ::dup2(saved_stderr, 2);
  std::fclose(null);
  const double ours_median = median(ours);
  const double bare_median = median(bare);
  std::printf("get_single_latest_data, 100 records, %d calls each, alternating:\n", kRounds);
  std::printf("  command median       %.1f us\n", ours_median * 1e6);
  std::printf("  bare easy GET median %.1f us\n", bare_median * 1e6);
  std::printf("  ratio of medians     %.3f\n", ours_median / bare_median);
  std::printf(
      "  where it goes (medians): client exchange alone %.1f us (%.3f of the bare GET),\n"
      "    with the body decoded %.1f us, decoding %zu bytes alone %.1f us\n",
      median(exchange) * 1e6, median(exchange) / bare_median, median(exchange_decoded) * 1e6,
      body.size(), median(decoded) * 1e6);
  std::printf("  bare easy GET with the body decoded %.1f us: command / that %.3f\n",
              median(bare_decoded) * 1e6, ours_median / median(bare_decoded));
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for a non-numeric argument, which, like an explicit 0, skips the concurrent
  // benchmark.
  const int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
  // One descriptor per connection, and then some.
  rlimit files{};
  // Raises the soft descriptor limit to the hard one, so that many simultaneous connections do not
  // run out of descriptors.
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // The client reads proxies from the environment. Clearing these variables sends it straight to
  // the loopback servers, as the bare GETs are.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
  // Both servers are forked before this process starts any thread.
  bench::LoopbackServer slow(std::chrono::milliseconds(500), "[]");
  // slow delays every reply by 500 ms and answers with an empty array. history answers at once
  // with the 100-record page.
  bench::LoopbackServer history(std::chrono::milliseconds(0), history_page());
  curl_global_init(CURL_GLOBAL_DEFAULT);

  if (calls > 0) {
    concurrent_calls(slow.base_url(), calls);
  }
  // Runs whatever the value of calls.
  per_call_cost(history.base_url());
  return 0;
}
