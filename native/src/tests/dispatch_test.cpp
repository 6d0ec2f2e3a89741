/*
 * Drives the command table through invoke_handler and checks how each call is answered. In-place
 * commands reply on the calling thread before the handler returns. Task commands are handed to the
 * runtime's executor and reply from another thread. Argument failures come back as "invalid args"
 * errors that name the command, the key and the reason. A direct spawn_command_task check covers
 * an operation that throws. Some tests depend on shared session state: credentials, the current
 * window and the headless window set.
 */
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "call_fixture.hpp"
#include "headless_windows.hpp"
#include "main/command_table.hpp"
#include "main/command_task.hpp"
#include "service/services.hpp"

namespace {

using vk::testing::args;
using vk::testing::bytes;
using vk::testing::invoke;

// Appended after the greeted name, so greeting "Ann" replies "Hello, Ann" followed by this text.
const std::string kGreeting = "! This greeting comes from the native host!";

// Builds the JSON string reply for a failed argument. For example, ("greet", "name", "bad") gives
// err "invalid args `name` for command `greet`: bad".
std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "err \"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason) + "\"";
}

TEST(CommandTable, HoldsThirtyDistinctCommandsSixInPlace) {
  const auto table = vk::command_table();
  // The table size and the set size must both be 30, so no name appears twice.
  ASSERT_EQ(table.size(), 30u);
  std::set<std::string_view> names;
  std::set<std::string_view> in_place;
  for (const auto& row : table) {
    names.insert(row.name);
    if (row.mode == vk::CommandMode::InPlace) {
      in_place.insert(row.name);
    }
  }
  EXPECT_EQ(names.size(), 30u);
  EXPECT_EQ(in_place,
            (std::set<std::string_view>{"greet", "set_credentials", "check_credentials",
                                        "current_window", "set_window", "close_splashscreen"}));
}

// Case, surrounding spaces, prefixes, suffixes, version suffixes and a plugin prefix all miss. An
// unclaimed call must not have been answered either.
TEST(InvokeHandler, MatchesNamesByteForByte) {
  for (const char* name : {"Greet", "greet ", " greet", "gree", "greets", "GREET", "",
                           "get_list_device_v3", "get_list_device_v", "plugin:greet"}) {
    const auto answer = invoke(name, args(R"({"name":"x"})"));
    EXPECT_FALSE(answer.handled) << name;
    EXPECT_FALSE(answer.answered_before_return) << name;
  }
  // The length 6 keeps the trailing NUL, so a name that is "greet" plus one more byte is not
  // claimed.
  EXPECT_FALSE(invoke(std::string("greet\0", 6), args("{}")).handled);
}

// Each case must be answered before invoke_handler returns and on this thread. Failing argument
// reads are answered the same way.
TEST(InvokeHandler, InPlaceCommandsAnswerBeforeReturning) {
  const struct {
    const char* name;
    shell::Arguments arguments;
    std::string expected;
  } cases[] = {
      {"greet", args(R"({"name":"Ann","x":1})"), "ok \"Hello, Ann" + kGreeting + "\""},
      {"greet", args(R"({"name":""})"), "ok \"Hello, " + kGreeting + "\""},
      {"greet", args(R"({"name":"Zo\u00eb \"Q\""})"),
       "ok \"Hello, Zo\u00eb \\\"Q\\\"" + kGreeting + "\""},
      {"greet", args("{}"), arg_error("greet", "name", "command greet missing required key name")},
      {"greet", args(R"({"name":5})"),
       arg_error("greet", "name", "invalid type: integer `5`, expected a borrowed string")},
      {"greet", bytes("x"),
       arg_error("greet", "name",
                 "command greet expected a value for key name but the IPC call used a bytes "
                 "payload")},
      {"check_credentials", bytes("anything"), "ok false"},
      {"set_window", args(R"({"window":5})"),
       arg_error("set_window", "window", "invalid type: integer `5`, expected a string")},
      {"set_credentials", args(R"({"data":{"email":"e","password":"p"}})"),
       arg_error("set_credentials", "data", "missing field `token`")},
  };
  // Credentials are cleared first so check_credentials replies false here, whatever earlier tests
  // stored.
  vk::services::set_credentials({"", "", ""});
  for (const auto& c : cases) {
    const auto answer = invoke(c.name, c.arguments);
    EXPECT_TRUE(answer.answered_before_return) << c.name;
    EXPECT_EQ(answer.reply_thread, std::this_thread::get_id()) << c.name;
    EXPECT_EQ(answer.text(), c.expected) << c.name;
  }
}

// A call whose arguments fail to read leaves the stored value as it was. After set_window with
// null, the window is still "main". After set_credentials with a non-string token, the token is
// still "t1". current_window ignores extra members and even non-object arguments.
TEST(InvokeHandler, SessionCommandsChangeValuesOnlyWhenTheirArgumentsRead) {
  EXPECT_EQ(invoke("set_window", args(R"({"window":"main"})")).text(), "ok true");
  EXPECT_EQ(invoke("current_window", args("[]")).text(), "ok \"main\"");
  EXPECT_EQ(invoke("set_window", args(R"({"window":null})")).text(),
            arg_error("set_window", "window", "invalid type: null, expected a string"));
  EXPECT_EQ(invoke("current_window", args(R"({"extra":1})")).text(), "ok \"main\"");

  EXPECT_EQ(invoke("set_credentials", args(R"({"data":{"email":"e","password":"p","token":"t1"}})"))
                .text(),
            "ok true");
  EXPECT_EQ(invoke("check_credentials", args("null")).text(), "ok true");
  EXPECT_EQ(invoke("set_credentials", args(R"({"data":["","",5]})")).text(),
            arg_error("set_credentials", "data", "invalid type: integer `5`, expected a string"));
  EXPECT_EQ(invoke("check_credentials", args("{}")).text(), "ok true");
  EXPECT_EQ(vk::services::get_token(), "t1");
}

// close_splashscreen acts on the window the call came from plus the window named "main", and
// ignores its arguments. After the first call the splash is closed and no longer found, and main
// is visible. A repeat call from main still replies null. Once "main" is removed, the call fails
// with an error naming it.
TEST(InvokeHandler, CloseSplashscreenClosesTheSplashAndShowsMain) {
  const auto windows = vk::headless::Windows::create_application_windows();
  const auto main_window = windows->find("main");
  const auto splash = windows->find("main-splash");
  ASSERT_FALSE(main_window->visible());

  // the splash page calls first; a member `window` in the arguments is ignored
  auto first = invoke("close_splashscreen", args(R"({"window":"main"})"), splash);
  EXPECT_EQ(first.text(), "ok null");
  EXPECT_TRUE(splash->closed());
  EXPECT_TRUE(main_window->visible());
  EXPECT_EQ(windows->find("main-splash"), nullptr);

  auto again = invoke("close_splashscreen", bytes("??"), main_window);
  EXPECT_EQ(again.text(), "ok null");
  EXPECT_TRUE(main_window->visible());

  // no main window: a clear failure, and nothing ends
  windows->remove("main");
  EXPECT_EQ(invoke("close_splashscreen", args("{}"), main_window).text(),
            "err \"window `main` not found\"");
}

// The operation itself ran: whatever the backend (or its absence) made of the call,
// the arguments were accepted.
const std::string pending = "(reached the operation)";

// rfind at position 0 is a starts-with test. Any reply that is not an "invalid args" error,
// including a backend failure, counts as having reached the operation.
bool reached_operation(const std::string& text) {
  return text.rfind("err \"invalid args ", 0) != 0;
}

// Here the reply must come from a thread other than the test's. Null page, limit and search are
// accepted, and so is an array payload. A wrong type reports only the first bad key, so page is
// named before limit. 2147483648 is one past the i32 maximum and is therefore an invalid value.
// Key lookup is case-sensitive: "uniqueid" does not supply uniqueId. A missing required key is
// reported before a later key's wrong type.
TEST(InvokeHandler, TaskCommandsReadTheirArgumentsOnAWorker) {
  const struct {
    const char* name;
    shell::Arguments arguments;
    std::string expected;
  } cases[] = {
      {"get_list_device_v2", args("{}"), pending},
      {"get_list_device_v2", args(R"({"page":null,"limit":10,"search":null})"), pending},
      {"get_list_device_v2", args("[1,2]"), pending},
      {"get_list_device_v2", args(R"({"page":2147483647,"limit":-2147483648,"search":{}})"),
       pending},
      {"get_list_device_v2", args(R"({"page":"2","limit":2.5})"),
       arg_error("get_list_device_v2", "page", "invalid type: string \\\"2\\\", expected i32")},
      {"get_list_device_v2", args(R"({"page":2147483648})"),
       arg_error("get_list_device_v2", "page",
                 "invalid value: integer `2147483648`, expected i32")},
      {"get_list_device_v2", args(R"({"limit":2.5})"),
       arg_error("get_list_device_v2", "limit",
                 "invalid type: floating point `2.5`, expected i32")},
      {"get_list_device_v2", args(R"({"search":false})"),
       arg_error("get_list_device_v2", "search",
                 "invalid type: boolean `false`, expected struct SearchDataDevice")},
      {"get_list_device_v2", bytes("{}"),
       arg_error("get_list_device_v2", "page",
                 "command get_list_device_v2 expected a value for key page but the IPC call "
                 "used a bytes payload")},
      {"get_list_user", bytes("{}"), pending},
      {"update_device", args(R"({"data":5})"),
       arg_error("update_device", "uniqueId",
                 "command update_device missing required key uniqueId")},
      {"update_device", args(R"({"uniqueid":"x","data":{}})"),
       arg_error("update_device", "uniqueId",
                 "command update_device missing required key uniqueId")},
      {"update_device", args(R"({"uniqueId":5})"),
       arg_error("update_device", "uniqueId", "invalid type: integer `5`, expected a string")},
      {"update_device", args(R"({"uniqueId":"x","data":{}})"),
       arg_error("update_device", "data", "missing field `name`")},
      {"get_single_user", args(R"({"id":5})"),
       arg_error("get_single_user", "id", "invalid type: integer `5`, expected a borrowed string")},
      {"login_process", args(R"({"data":null})"),
       arg_error("login_process", "data", "invalid type: null, expected struct LoginRequest")},
      {"login_process", args(R"({"data":["a","b"]})"), pending},
      {"get_single_latest_data", args(R"({"uniqueId":"86","start_date":"x","end_date":"y"})"),
       pending},
      {"get_count_devices_data", args("null"),
       arg_error("get_count_devices_data", "uniqueId",
                 "command get_count_devices_data missing required key uniqueId")},
      {"update_user", args(R"({"id":"1","data":{"name":"n"}})"),
       arg_error("update_user", "data", "missing field `email`")},
      {"get_location", bytes(""), pending},
  };
  for (const auto& c : cases) {
    const auto answer = invoke(c.name, c.arguments);
    ASSERT_TRUE(answer.handled) << c.name;
    EXPECT_NE(answer.reply_thread, std::this_thread::get_id()) << c.name;
    if (c.expected == pending) {
      EXPECT_TRUE(reached_operation(answer.text())) << c.name << ": " << answer.text();
    } else {
      EXPECT_EQ(answer.text(), c.expected) << c.name;
    }
  }
}

// Walks every Task row of the table. A row taking no arguments must accept a bytes payload. Every
// other row must fail on its first key with the bytes-payload reason.
TEST(InvokeHandler, EveryTaskRowAnswersABytesPayload) {
  for (const auto& row : vk::command_table()) {
    if (row.mode != vk::CommandMode::Task) {
      continue;
    }
    const auto answer = invoke(std::string(row.name), bytes("{}"));
    ASSERT_TRUE(answer.handled) << row.name;
    if (row.argument_count == 0) {
      EXPECT_TRUE(reached_operation(answer.text())) << row.name << ": " << answer.text();
    } else {
      EXPECT_EQ(answer.text(),
                arg_error(row.name, row.keys[0],
                          "command " + std::string(row.name) + " expected a value for key " +
                              std::string(row.keys[0]) + " but the IPC call used a bytes payload"))
          << row.name;
    }
  }
}

// co_return makes this a coroutine, and the throw is the only path it takes.
asio::awaitable<vk::ServiceResult> failing_operation(std::string_view) {
  throw std::runtime_error("boom");
  co_return nlohmann::json();
}

TEST(CommandTask, AnOperationThatThrowsStillAnswersOnce) {
  // A row made up for this test, not one from the command table: one text argument keyed "id".
  static constexpr vk::CommandRow row{"faulty", vk::CommandMode::Task, {"id", {}, {}}, 1, nullptr};
  auto promise = std::make_shared<std::promise<shell::CommandReply>>();
  auto future = promise->get_future();
  vk::spawn_command_task<&failing_operation, vk::Arg<vk::ArgumentKind::TextView>>(
      row,
      shell::CommandCall{"faulty", args(R"({"id":"1"})"), nullptr,
                         shell::Responder([promise](shell::CommandReply reply) {
                           promise->set_value(std::move(reply));
                         })},
      test_support::runtime().executor());
  // std::promise::set_value throws on a second call, so a second reply would surface as an error
  // in the responder. get() waits for the single reply.
  const auto reply = future.get();
  EXPECT_FALSE(reply.ok());
  // The exception's message is wrapped with the row's name into an error reply.
  EXPECT_EQ(reply.json, "\"command faulty failed: boom\"");
}

}  // namespace
