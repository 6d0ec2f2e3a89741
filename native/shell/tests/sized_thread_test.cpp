/*
 * Checks run_with_stack, which runs work on a separate thread with the given name and stack size
 * and returns its result. It also returns an empty value when the work throws, and an error when
 * the thread cannot start.
 */
#include "shell/sized_thread.hpp"

#include <pthread.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Reads the calling thread's stack size from its pthread attributes; pthread_getattr_np is a GNU
// extension.
std::size_t own_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(SizedThread, RunsTheWorkOnANamedThreadWithTheStackAsked) {
  const pthread_t caller = pthread_self();
  auto outcome = shell::run_with_stack<std::string>(8 * 1024 * 1024, "ctx-build", [&] {
    EXPECT_FALSE(pthread_equal(caller, pthread_self()));
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string(name) + " " + std::to_string(own_stack_size());
  });
  ASSERT_TRUE(outcome.ok());
  ASSERT_TRUE(outcome.value());
  // 8 * 1024 * 1024 is 8388608, so the thread got exactly the stack that was asked for.
  EXPECT_EQ(*outcome.value(), "ctx-build 8388608");
}

TEST(SizedThread, ReportsWorkThatEndsAbnormallyAndThreadsThatCannotStart) {
  auto failed = shell::run_with_stack<int>(1 << 20, "fails",
                                           []() -> int { throw std::runtime_error("broken"); });
  ASSERT_TRUE(failed.ok());
  EXPECT_FALSE(failed.value());

  // A stack below the system's minimum cannot be set up.
  auto refused = shell::run_with_stack<int>(1, "tiny", [] { return 1; });
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().text.empty());
}

}  // namespace
