// The thread the pages' messages are read on: one job at a time, in order, never on the
// thread that hands them over, and never waiting for it.
#include "serial_worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(SerialWorker, RunsTheJobsInOrderOnItsOwnThreadWithoutHoldingTheCaller) {
  std::vector<int> ran;  // written only by the worker, read after it has ended
  std::thread::id worker;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    shell::SerialWorker serial;
    // The first job holds the thread; handing the others over still returns at once.
    serial.post([&, released] {
      worker = std::this_thread::get_id();
      released.wait();
      ran.push_back(0);
    });
    for (int i = 1; i <= 1000; ++i) {
      serial.post([&ran, i] {
        if (i == 7) {
          throw std::runtime_error("one job fails");
        }
        ran.push_back(i);
      });
    }
    release.set_value();
    // Ending runs what was handed over first.
  }
  EXPECT_NE(worker, std::this_thread::get_id());
  ASSERT_EQ(ran.size(), 1000u);
  for (std::size_t i = 0; i < ran.size(); ++i) {
    EXPECT_EQ(ran[i], static_cast<int>(i < 7 ? i : i + 1));
  }
}

TEST(SerialWorker, TakesJobsFromManyThreadsAtOnce) {
  constexpr std::size_t kThreads = 8;
  constexpr int kEach = 2000;
  std::vector<int> last(kThreads, -1);
  bool in_order = true;
  {
    shell::SerialWorker serial;
    std::vector<std::thread> posters;
    for (std::size_t t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          serial.post([&, t, i] {
            in_order = in_order && last[t] == i - 1;
            last[t] = i;
          });
        }
      });
    }
    for (auto& poster : posters) {
      poster.join();
    }
  }
  EXPECT_TRUE(in_order) << "each thread's jobs ran in the order it handed them over";
  EXPECT_EQ(last, std::vector<int>(kThreads, kEach - 1));
}

}  // namespace
