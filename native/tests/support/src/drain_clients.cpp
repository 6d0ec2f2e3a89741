// Linked into every test program that makes HTTP exchanges: once its tests are
// done, waits until every client has let go of its machinery, and fails the
// run if one never does. The process then ends with no handler of ours still
// running on the runtime's threads.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "net/client.hpp"

namespace {

class DrainClients : public ::testing::Environment {
 public:
  void TearDown() override {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (net::open_clients() != 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Let the last handler return after it released the machinery.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(net::open_clients(), 0u) << "a client's exchanges outlived it";
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new DrainClients);

}  // namespace
