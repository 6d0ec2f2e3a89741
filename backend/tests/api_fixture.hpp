#pragma once
// A fresh server per test: an empty database with its administrator, or the small demo fleet.
#include <gtest/gtest.h>

#include <memory>

#include "server_process.hpp"

namespace vk::test {

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(db_path(), extra_args());
    ASSERT_TRUE(server_->running()) << server_->output();
    admin_ = server_->sign_in(kAdminEmail, kAdminPassword);
    ASSERT_FALSE(admin_.empty());
  }

  void TearDown() override {
    if (server_ && server_->running()) {
      EXPECT_EQ(server_->stop(), 0) << server_->output();
    }
  }

  virtual std::vector<std::string> extra_args() const { return {}; }
  std::string db_path() const { return folder_.file("backend.sqlite3"); }

  // Starts the server again on the same database.
  void restart() {
    EXPECT_EQ(server_->stop(), 0) << server_->output();
    server_ = std::make_unique<ServerProcess>(db_path(), extra_args());
    ASSERT_TRUE(server_->running()) << server_->output();
  }

  TempFolder folder_;
  std::unique_ptr<ServerProcess> server_;
  std::string admin_;
};

class DemoApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    user_ = server_->sign_in(kUserEmail, kUserPassword);
    ASSERT_FALSE(user_.empty());
  }
  std::vector<std::string> extra_args() const override {
    return {"--demo", "--demo-devices", "30", "--demo-records", "150", "--demo-time", kDemoTime};
  }

  std::string user_;  // the demo's non-administrator
};

}  // namespace vk::test
