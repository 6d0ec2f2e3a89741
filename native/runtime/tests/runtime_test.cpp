/*
 * Checks how vk::Runtime stops: a bounded stop answers false while a worker is busy and true once
 * every worker has ended, work posted after that is never run, the destructor waits for work still
 * running, and each runtime runs only the stop hooks added to its own context, once.
 */
#include "runtime/runtime.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <asio/post.hpp>

namespace {

using namespace std::chrono_literals;

TEST(Runtime, StopWaitsForQueuedWorkAndAnswersFalseWhileAWorkerIsBusy) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::atomic<int> finished{0};
  {
    vk::Runtime runtime(2);
    EXPECT_EQ(runtime.worker_count(), 2u);
    asio::post(runtime.executor(), [&] {
      started.set_value();
      released.wait();
      ++finished;
    });
    started.get_future().wait();
    // The task is blocked on released, so its worker cannot end within 20 ms.
    EXPECT_FALSE(runtime.stop(20ms));  // the busy worker is neither joined nor left behind
    release.set_value();
    EXPECT_TRUE(runtime.stop(30s));
    // Every worker has ended, so this task is never run.
    asio::post(runtime.executor(), [&] { finished += 100; });  // nobody left to run it
    EXPECT_TRUE(runtime.stop(0ms));  // once every worker has ended, at once
  }
  // 1, not 101: the blocked task ran once and the later post never ran.
  EXPECT_EQ(finished.load(), 1);
}

TEST(Runtime, TheOwnerJoinsWorkStillRunningWhenItGoes) {
  std::atomic<bool> done{false};
  std::promise<void> started;
  {
    vk::Runtime runtime(2);
    asio::post(runtime.executor(), [&] {
      started.set_value();
      std::this_thread::sleep_for(50ms);
      done = true;
    });
    started.get_future().wait();
  }
  EXPECT_TRUE(done.load());
}

TEST(Runtime, StopRunsTheHooksOfItsOwnContextOnce) {
  vk::Runtime first(2);
  vk::Runtime second(2);
  int first_hooks = 0;
  int second_hooks = 0;
  vk::Runtime::at_stop(first.context(), [&] { ++first_hooks; });
  vk::Runtime::at_stop(second.context(), [&] { ++second_hooks; });
  EXPECT_TRUE(first.stop(30s));
  // A second stop does not run the hooks again.
  EXPECT_TRUE(first.stop(30s));
  EXPECT_EQ(first_hooks, 1);
  EXPECT_EQ(second_hooks, 0);
}

}  // namespace
