#pragma once
// Where code that decides by the time reads it: the system's clocks in the service, a clock
// set by hand in tests, so that an expiry or a wait is tried at its edge without sleeping.
#include <chrono>

#include "util/instant.hpp"

namespace vk {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Calendar time, compared with the instants stored for expiries.
  virtual Instant now() const = 0;
  // A time that never goes back, for waits measured from an earlier moment.
  virtual std::chrono::steady_clock::time_point steady_now() const = 0;
};

// The system's clocks.
const TimeSource& system_time();

}  // namespace vk
