/*
 * Exercises the process-wide session functions in `vk::services`: credential storage and the
 * signed-in check, the window label, the base URL, and whether concurrent readers ever see a
 * partial token. All of these tests share one set of session values, so each test sets what it
 * checks before reading it.
 */
#include "service/services.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace services = vk::services;

TEST(Services, CheckCredentialsNeedsBothEmailAndPasswordNotTheToken) {
  const struct {
    vk::SetCredentialsRequest data;
    bool signed_in;
  } cases[] = {
      {{"", "", "session-token"}, false}, {{"e@x", "", "t"}, false},  {{"", "pw", "t"}, false},
      {{"e@x", "pw", ""}, true},          {{"e@x", "pw", "t"}, true}, {{" ", " ", " "}, true},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(services::set_credentials(c.data));
    EXPECT_EQ(services::check_credentials(), c.signed_in) << c.data.email << "/" << c.data.password;
    EXPECT_EQ(services::get_token(), c.data.token);
  }
}

TEST(Services, SetWindowKeepsAnyTextExactly) {
  // Labels are stored verbatim with no validation, including empty, padded and non-ASCII text.
  for (const char* label : {"main", "no-such-window", "", " main ", "m\u00e4in"}) {
    EXPECT_TRUE(services::set_window(label));
    EXPECT_EQ(services::current_window(), label);
  }
}

TEST(Services, BaseUrlIsTheBuiltInBackend) {
  EXPECT_EQ(services::get_base_url(), "http://" VK_BACKEND_HOST ":3100");
  // Repeated calls return the same URL.
  EXPECT_EQ(services::get_base_url(), services::get_base_url());
}

TEST(Services, TokenReadersSeeAWholeTokenWhileCredentialsChange) {
  // The two tokens differ in length and fill character, so any mix or cut of them matches neither
  // one and is counted as torn.
  const std::string old_token(4096, 'o');
  const std::string new_token(8192, 'n');
  services::set_credentials({"e", "p", old_token});
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string token = services::get_token();
        if (token != old_token && token != new_token) {
          ++torn;
        }
        (void)services::check_credentials();
      }
    });
  }
  for (int round = 0; round < 2000; ++round) {
    // Round 0 writes new_token, and the rounds then alternate 2000 times while four readers call
    // get_token and check_credentials.
    services::set_credentials({"e", "p", round % 2 ? old_token : new_token});
  }
  stop = true;
  for (auto& reader : readers) {
    reader.join();
  }
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
