/*
 * Supplies the system clocks behind TimeSource; system_time hands out one function-local static,
 * built on first use, for the whole process.
 */
#include "util/time_source.hpp"

namespace vk {
namespace {

class SystemTime final : public TimeSource {
 public:
  Instant now() const override { return now_instant(); }
  std::chrono::steady_clock::time_point steady_now() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

const TimeSource& system_time() {
  static const SystemTime time;
  return time;
}

}  // namespace vk
