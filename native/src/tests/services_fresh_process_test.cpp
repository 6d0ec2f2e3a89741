// Runs alone in its own process: the session values must still be in their first state,
// and the base URL not yet created.
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "service/services.hpp"

namespace {

namespace fs = std::filesystem;

TEST(FreshProcess, StartValuesAndOneMoreEnvLoadOnTheFirstBaseUrl) {
  EXPECT_EQ(vk::services::current_window(), "main-splash");
  EXPECT_FALSE(vk::services::check_credentials());
  EXPECT_EQ(vk::services::get_token(), "");

  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("vk-fresh-" + std::to_string(random()));
  fs::create_directories(root / "work");
  std::ofstream(root / ".env") << "VK_FRESH_PROBE=first\n";
  const auto previous = fs::current_path();
  fs::current_path(root / "work");
  ::unsetenv("VK_FRESH_PROBE");

  const std::string url = vk::services::get_base_url();
  EXPECT_EQ(url, "http://" VK_BACKEND_HOST ":3100");
  EXPECT_STREQ(std::getenv("VK_FRESH_PROBE"), "first");

  // later calls neither load the file again nor change the URL
  ::unsetenv("VK_FRESH_PROBE");
  std::ofstream(root / ".env") << "VK_FRESH_PROBE=second\nVK_FRESH_OTHER=1\n";
  EXPECT_EQ(vk::services::get_base_url(), url);
  EXPECT_EQ(std::getenv("VK_FRESH_PROBE"), nullptr);
  EXPECT_EQ(std::getenv("VK_FRESH_OTHER"), nullptr);

  fs::current_path(previous);
  fs::remove_all(root);
}

}  // namespace
