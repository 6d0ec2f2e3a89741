/*
 * Checks that a Responder passes on at most one reply: eight threads race to respond, and exactly
 * one reply reaches the callback and exactly one respond call returns true. A Responder built with
 * no callback refuses every reply by returning false.
 */
#include "shell/responder.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Responder, DeliversOnlyTheFirstReplyEvenUnderRacingThreads) {
  std::atomic<int> delivered{0};
  shell::Responder responder([&](shell::CommandReply) { ++delivered; });
  std::vector<std::thread> threads;
  std::atomic<int> accepted{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (responder.respond(shell::CommandReply::success("null"))) {
        ++accepted;
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(delivered.load(), 1);
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_TRUE(responder.answered());
}

TEST(Responder, WithoutChannelRefusesReplies) {
  shell::Responder none;
  EXPECT_FALSE(none.respond(shell::CommandReply::failure("\"x\"")));
}

}  // namespace
