/*
 * The test program's request targets and time-out scale live in one static guarded by a mutex. The
 * testing setters write it, and the service-side accessors read it for each request. Every read
 * and write takes the lock, so a test can retarget while command tasks run on worker threads.
 */
#include "test_backend_target.hpp"

#include <mutex>

#include "service/backend_target.hpp"

namespace vk::service {

namespace {

// An empty base_url is resolved to the unreachable default when it is read. geolocation_url
// instead stores its default directly, which is why its setter maps an empty string back to it.
struct Targets {
  std::mutex mutex;
  std::string base_url;
  std::string geolocation_url = std::string(testing::kUnreachableBase) + "/json/";
  double scale = 1.0;
};

Targets& targets() {
  static Targets value;
  return value;
}

}  // namespace

namespace testing {

void point_backend_at(std::string base_url) {
  std::lock_guard lock(targets().mutex);
  targets().base_url = std::move(base_url);
}

void point_geolocation_at(std::string url) {
  std::lock_guard lock(targets().mutex);
  targets().geolocation_url =
      url.empty() ? std::string(testing::kUnreachableBase) + "/json/" : std::move(url);
}

void scale_timeouts(double factor) {
  std::lock_guard lock(targets().mutex);
  targets().scale = factor;
}

}  // namespace testing

std::string backend_base_url() {
  std::lock_guard lock(targets().mutex);
  return targets().base_url.empty() ? testing::kUnreachableBase : targets().base_url;
}

std::string geolocation_url() {
  std::lock_guard lock(targets().mutex);
  return targets().geolocation_url;
}

// At scale 0.02, 30 s becomes 30 × 1000 × 0.02 = 600 ms. The cast truncates any fraction of a
// millisecond.
std::chrono::milliseconds request_timeout(std::chrono::seconds seconds) {
  std::lock_guard lock(targets().mutex);
  return std::chrono::milliseconds(
      static_cast<std::int64_t>(static_cast<double>(seconds.count()) * 1000.0 * targets().scale));
}

}  // namespace vk::service
