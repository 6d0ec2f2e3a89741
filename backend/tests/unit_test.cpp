// Asio's executor code, inlined here, trips GCC's null-dereference analysis with paths that
// cannot happen.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "auth/backoff.hpp"
#include "http/framing.hpp"
#include "http/router.hpp"
#include "options.hpp"
#include "store/devices.hpp"
#include "util/instant.hpp"
#include "util/time_source.hpp"

namespace vk {
namespace {

// One admission, its wait run on an event loop of this thread.
SignInBackoff::Admission admit_now(SignInBackoff& backoff, std::string account, std::string peer) {
  boost::asio::io_context loop(1);
  std::optional<SignInBackoff::Admission> admission;
  boost::asio::co_spawn(
      loop,
      [&]() -> boost::asio::awaitable<void> {
        admission.emplace(co_await backoff.admit(account, peer, system_time()));
      },
      boost::asio::detached);
  loop.run();
  return std::move(*admission);
}

// Admits as many attempts of the account at once as it may verify, each from its own address.
std::vector<SignInBackoff::Attempt> fill_slots(SignInBackoff& backoff, const char* account) {
  std::vector<SignInBackoff::Attempt> in_flight;
  for (int peer = 0; peer < SignInBackoff::kFreeFailures; ++peer) {
    auto admission = admit_now(backoff, account, "192.0.2." + std::to_string(peer));
    if (admission.attempt) {
      in_flight.push_back(std::move(*admission.attempt));
    }
  }
  return in_flight;
}

// Attempts in flight at once: no more are verified together than the account has free
// failures left, so a burst of guesses gets no more tries than guesses sent in turn; the
// others wait for a verdict instead of being refused, and only failures count.
TEST(SignInBackoff, AttemptsBeyondTheFreeFailuresWaitForTheVerdictsInFlight) {
  struct Case {
    const char* name;
    bool first_succeeds;  // else every attempt in flight fails
    bool last_admitted;
    std::int64_t last_wait;
  };
  const Case cases[] = {
      {"a success frees a slot", true, true, 0},
      {"the failures put the waiting one in the back-off", false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SignInBackoff backoff;
    auto in_flight = fill_slots(backoff, "A@vrelkorden.example");
    ASSERT_EQ(in_flight.size(), static_cast<std::size_t>(SignInBackoff::kFreeFailures));
    // Another account is not held up by them.
    EXPECT_TRUE(admit_now(backoff, "b@vrelkorden.example", "192.0.2.99").attempt);

    std::optional<SignInBackoff::Admission> last;
    std::thread waiting(
        [&] { last.emplace(admit_now(backoff, "a@vrelkorden.example", "198.51.100.1")); });
    if (c.first_succeeds) {
      in_flight.front().succeeded();
    } else {
      for (auto& attempt : in_flight) {
        attempt.failed(SignInBackoff::Clock::now());
      }
    }
    waiting.join();
    EXPECT_EQ(last->attempt.has_value(), c.last_admitted);
    EXPECT_EQ(last->wait.count(), c.last_wait);
    EXPECT_FALSE(last->crowded);
  }
}

// Waiting holds a request slot of the server: no more than kMaxWaiting wait per account.
TEST(SignInBackoff, OneAttemptMoreThanMayWaitIsRefusedAtOnce) {
  SignInBackoff backoff;
  auto in_flight = fill_slots(backoff, "a@vrelkorden.example");
  ASSERT_EQ(in_flight.size(), static_cast<std::size_t>(SignInBackoff::kFreeFailures));
  // Each one admitted gives its slot back at once, for those still waiting.
  std::vector<int> admitted(SignInBackoff::kMaxWaiting);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < admitted.size(); ++i) {
    threads.emplace_back([&, i] {
      admitted[i] = admit_now(backoff, "a@vrelkorden.example", "198.51.100." + std::to_string(i))
                        .attempt.has_value();
    });
  }
  while (backoff.waiting("a@vrelkorden.example") < SignInBackoff::kMaxWaiting) {
    std::this_thread::yield();
  }
  const auto crowded = admit_now(backoff, "a@vrelkorden.example", "203.0.113.1");
  EXPECT_FALSE(crowded.attempt);
  EXPECT_TRUE(crowded.crowded);
  EXPECT_EQ(crowded.wait.count(), 1);

  // Successes give their slots to those waiting, which all get in.
  for (auto& attempt : in_flight) {
    attempt.succeeded();
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(std::count(admitted.begin(), admitted.end(), 1), SignInBackoff::kMaxWaiting);
}

TEST(Instant, ReadsRfc3339AndWritesUtcWithTheShortestFraction) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: refused
  };
  const Case cases[] = {
      {"2026-02-01T10:00:00Z", "2026-02-01T10:00:00Z"},
      {"2026-02-01T10:00:00.000Z", "2026-02-01T10:00:00Z"},
      {"2026-02-01T17:00:00+07:00", "2026-02-01T10:00:00Z"},
      {"2026-02-01t10:00:00.1234z", "2026-02-01T10:00:00.123400Z"},
      {"2026-02-01 10:00:00.5-01:30  ", "2026-02-01T11:30:00.500Z"},
      {"2024-02-29T00:00:00.123456789123Z", "2024-02-29T00:00:00.123456789Z"},
      {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
      {"2026-02-01T10:00:00", nullptr},
      {"2026-02-30T10:00:00Z", nullptr},
      {"2025-02-29T10:00:00Z", nullptr},
      {"2026-02-01T24:00:00Z", nullptr},
      {"2026-02-01T10:00:00Zjunk", nullptr},
      {"2026-2-01T10:00:00Z", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_instant(c.text);
    if (c.written == nullptr) {
      EXPECT_FALSE(parsed) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(format_instant(*parsed), c.written) << c.text;
    }
  }
}

TEST(Target, SplitsBeforeDecodingSoEncodedSlashesStayInTheirSegment) {
  const auto target =
      http::parse_target("/api/v1/devices/a%2Fb%3Fc%23d?uniqueId=x%26y%3Dz&page=2&flag");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->segments, (std::vector<std::string>{"api", "v1", "devices", "a/b?c#d"}));
  ASSERT_NE(target->find("uniqueId"), nullptr);
  EXPECT_EQ(*target->find("uniqueId"), "x&y=z");
  EXPECT_EQ(*target->find("page"), "2");
  EXPECT_EQ(*target->find("flag"), "");
  EXPECT_EQ(target->find("limit"), nullptr);

  const auto trailing = http::parse_target("/api/v1/users/");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->segments, (std::vector<std::string>{"api", "v1", "users", ""}));

  EXPECT_FALSE(http::parse_target("/api/v1/devices/a%2"));
  EXPECT_FALSE(http::parse_target("/api/v1/devices?uniqueId=%zz"));
  EXPECT_FALSE(http::parse_target("api/v1"));
}

TEST(Target, LogFormKeepsQueryKeysAndDropsTheirValues) {
  EXPECT_EQ(http::loggable_target("/api/v2/devices?page=3&limit=10&uniqueId=8612"),
            "/api/v2/devices?page&limit&uniqueId");
  EXPECT_EQ(http::loggable_target("/api/v1/users"), "/api/v1/users");
}

// Each head scanned whole and again a byte at a time, as a trickling client sends it: a CR at
// the end of one read and its LF in the next must read as one line end.
TEST(HeadScanner, FindsTheHeadsEndAndRefusesAmbiguousFramingInAnyPieces) {
  using State = http::HeadScanner::State;
  struct Case {
    std::string bytes;
    State state;
    int status;           // when refused
    std::size_t end = 0;  // when complete
  };
  const std::string get = "GET / HTTP/1.1\r\nHost: a\r\n";
  const Case cases[] = {
      {get + "\r\nrest", State::Complete, 0, get.size() + 2},
      {"\r\n\r\n" + get + "\r\n", State::Complete, 0, get.size() + 6},
      {get, State::Partial, 0},
      {get + "\r", State::Partial, 0},
      {get + "X-A: b\r\n c\r\n\r\n", State::Refused, 400},
      {get + "X-A : b\r\n\r\n", State::Refused, 400},
      {get + ": b\r\n\r\n", State::Refused, 400},
      {get + "X-A b\r\n\r\n", State::Refused, 400},
      {get + "X-A: b\n\r\n", State::Refused, 400},
      {get + "X-A: b\rc\r\n\r\n", State::Refused, 400},
      {get + std::string("X-A: \0\r\n\r\n", 10), State::Refused, 400},
      {get + "X-A: " + std::string(http::kMaxHeadBytes, 'v'), State::Refused, 431},
      {get + "X-A: " + std::string(http::kMaxHeadBytes - get.size() - 9, 'v') + "\r\n\r\n",
       State::Complete, 0, http::kMaxHeadBytes},
  };
  for (const auto& c : cases) {
    http::HeadScanner whole;
    whole.scan(c.bytes);
    http::HeadScanner trickled;
    for (std::size_t n = 1; n <= c.bytes.size() && trickled.state() == State::Partial; ++n) {
      trickled.scan(std::string_view(c.bytes).substr(0, n));
    }
    for (const auto* scanner : {&whole, &trickled}) {
      EXPECT_EQ(scanner->state(), c.state) << c.bytes.substr(0, 60);
      if (c.state == State::Refused) {
        EXPECT_EQ(scanner->status(), c.status) << c.bytes.substr(0, 60);
      }
      if (c.state == State::Complete) {
        EXPECT_EQ(scanner->end(), c.end) << c.bytes.substr(0, 60);
      }
    }
  }
}

TEST(Search, EscapesLikeWildcards) {
  EXPECT_EQ(store::contains_pattern("8612"), "%8612%");
  EXPECT_EQ(store::contains_pattern("a%b_c\\d"), "%a\\%b\\_c\\\\d%");
}

TEST(Options, FlagsOverrideTheEnvironmentAndBadFlagsAreRefused) {
  setenv("VK_ADMIN_PASSWORD", "from-env", 1);
  const auto parsed = parse_options({"--port", "4000", "--db=/tmp/x.db", "--demo"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed));
  const auto& options = std::get<Options>(parsed);
  EXPECT_EQ(options.port, 4000);
  EXPECT_EQ(options.db_path, "/tmp/x.db");
  EXPECT_TRUE(options.demo);
  EXPECT_EQ(options.admin_password.value_or(""), "from-env");
  EXPECT_EQ(options.listen, "127.0.0.1");

  const auto flag_wins = parse_options({"--admin-password", "from-flag"});
  EXPECT_EQ(std::get<Options>(flag_wins).admin_password.value_or(""), "from-flag");
  unsetenv("VK_ADMIN_PASSWORD");

  EXPECT_TRUE(std::holds_alternative<HelpRequested>(parse_options({"--help"})));
  for (const auto& bad : std::vector<std::vector<std::string>>{{"--port", "70000"},
                                                               {"--port"},
                                                               {"--bogus"},
                                                               {"--demo=1"},
                                                               {"--demo-time", "yesterday"}}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_options(bad))) << bad[0];
  }
}

// The wait for a verdict is a timer: every attempt queued on one event loop waits at once on
// that loop's one thread, and all get in once the attempts in flight succeed.
TEST(SignInBackoff, AttemptsWaitingForAVerdictShareOneEventLoop) {
  SignInBackoff backoff;
  auto in_flight = fill_slots(backoff, "a@vrelkorden.example");
  ASSERT_EQ(in_flight.size(), static_cast<std::size_t>(SignInBackoff::kFreeFailures));
  boost::asio::io_context loop(1);
  int admitted = 0;
  for (int i = 0; i < SignInBackoff::kMaxWaiting; ++i) {
    boost::asio::co_spawn(
        loop,
        [&, i]() -> boost::asio::awaitable<void> {
          auto admission = co_await backoff.admit("a@vrelkorden.example",
                                                  "198.51.100." + std::to_string(i), system_time());
          if (admission.attempt) {
            ++admitted;
            admission.attempt->succeeded();
          }
        },
        boost::asio::detached);
  }
  loop.poll();
  EXPECT_EQ(backoff.waiting("a@vrelkorden.example"), SignInBackoff::kMaxWaiting);
  std::thread verdicts([&] {
    for (auto& attempt : in_flight) {
      attempt.succeeded();
    }
  });
  loop.run();
  verdicts.join();
  EXPECT_EQ(admitted, SignInBackoff::kMaxWaiting);
  EXPECT_EQ(backoff.waiting("a@vrelkorden.example"), 0);
}

}  // namespace
}  // namespace vk
