/*
 * Hands out one process-wide vk::Runtime, built on first use.
 */
#include "runtime/runtime.hpp"

#include "test_support/run.hpp"

namespace test_support {

vk::Runtime& runtime() {
  static vk::Runtime shared;
  return shared;
}

}  // namespace test_support
