/*
 * Drives the Router with stub plugins and an application handler: names of the form "plugin:x|cmd"
 * go to plugin x, all others go to the handler, and what nobody takes is answered "not found".
 * Each test calls through call(), which builds a CommandCall with a FakeWindow and a Responder
 * that records the reply in an Outcome, then dispatches it with a chosen origin and top-frame
 * flag. The tests check the replies, the handler's log of names, refusals of foreign origins and
 * frames, the access check on plugin calls, and how exceptions turn into failure replies.
 */
#include "shell/router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app_plugin.hpp"

namespace {

using shell::CommandCall;
using shell::CommandReply;
using shell::Origin;

class EchoPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  bool handle(shell::PluginCall call) override {
    // Any other command is left unanswered, so "plugin:echo|shout" gets the router's not-found
    // reply.
    if (call.command != "say") {
      return false;
    }
    // Built from the command name, so "say" answers "\"echo:say\"".
    call.responder.respond(CommandReply::success(nlohmann::json("echo:" + call.command).dump()));
    return true;
  }
};

// Throws in place of answering, the way a faulty in-place command would.
class FaultyPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "faulty"; }
  bool handle(shell::PluginCall call) override {
    if (call.command == "throw") {
      // The router catches the exception and answers "command plugin:faulty|throw failed: plugin
      // fault".
      throw std::logic_error("plugin fault");
    }
    return false;
  }
};

class FakeWindow final : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  // Close and show succeed without doing anything, and no lookup finds a window.
  vk::Expected<void> close() override { return {}; }
  vk::Expected<void> show() override { return {}; }
  shell::WindowHandle find_window(std::string_view) const override { return nullptr; }

 private:
  // The access check sees this as the caller's window_label.
  std::string label_ = "main";
};

// answered stays false when the router never responds during dispatch.
struct Outcome {
  bool answered = false;
  CommandReply reply;
};

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    router.add_plugin(std::make_unique<EchoPlugin>());
    // Answers "plugin:app|version" and "plugin:app|name" with these texts.
    router.add_plugin(std::make_unique<shell::AppPlugin>("product", "1.1.1-rc1", "id.x"));
    router.add_plugin(std::make_unique<FaultyPlugin>());
    router.set_handler([this](CommandCall call) {
      // Logged before anything else, so the tests can see every name that reached the handler.
      handled.push_back(call.name);
      if (call.name == "throw_runtime") {
        throw std::runtime_error("boom");
      }
      if (call.name == "throw_bad_text") {
        // 0xFF is not valid UTF-8; the expected reply holds U+FFFD (EF BF BD) in its place.
        throw std::runtime_error("bad \xff byte");
      }
      if (call.name == "throw_int") {
        throw 42;
      }
      if (call.name == "answer_then_throw") {
        // The first answer stands; the exception after it changes nothing in the reply.
        call.responder.respond(CommandReply::success("\"first\""));
        throw std::runtime_error("after the answer");
      }
      if (call.name != "greet") {
        return false;
      }
      call.responder.respond(CommandReply::success("\"hello\""));
      return true;
    });
  }

  Outcome call(const std::string& name, const Origin& origin = shell::content_origin(),
               bool top_frame = true) {
    // The Outcome is copied right after dispatch returns, so only a reply given during dispatch is
    // seen.
    auto outcome = std::make_shared<Outcome>();
    CommandCall c{name, nlohmann::json::object(), std::make_shared<FakeWindow>(),
                  shell::Responder([outcome](CommandReply r) {
                    outcome->answered = true;
                    outcome->reply = std::move(r);
                  })};
    router.dispatch(std::move(c), origin, top_frame);
    return *outcome;
  }

  // Each case: the command's name, whether it succeeds, the reply's JSON.
  template <std::size_t N>
  void expect_replies(const std::tuple<const char*, bool, const char*> (&cases)[N]) {
    for (const auto& [name, ok, json] : cases) {
      const Outcome outcome = call(name);
      // Stops the test at the first unanswered case.
      ASSERT_TRUE(outcome.answered) << name;
      EXPECT_EQ(outcome.reply.ok(), ok) << name;
      EXPECT_EQ(outcome.reply.json, json) << name;
    }
  }

  shell::Router router;
  std::vector<std::string> handled;
};

TEST_F(RouterTest, RoutesByNameAndRejectsWhatNobodyTakes) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"greet", true, "\"hello\""},
      {"plugin:echo|say", true, "\"echo:say\""},
      {"plugin:app|version", true, "\"1.1.1-rc1\""},
      {"plugin:app|name", true, "\"product\""},
      {"nope", false, "\"Command nope not found\""},
      {"plugin:echo|shout", false, "\"Command plugin:echo|shout not found\""},
      {"plugin:missing|say", false, "\"Command plugin:missing|say not found\""},
      {"plugin:echo", false, "\"Command plugin:echo not found\""},
  };
  expect_replies(cases);
  // Plugin calls never reach the application's handler.
  EXPECT_EQ(handled, (std::vector<std::string>{"greet", "nope"}));
}

TEST_F(RouterTest, RefusesOwnCommandsFromForeignPagesAndFrames) {
  // Each differs from the content origin in one part only: a longer host, another scheme, an
  // explicit port.
  const Origin lookalike{"app", "localhost.evil", std::nullopt};
  const Origin other_scheme{"https", "localhost", std::nullopt};
  const Origin other_port{"app", "localhost", 1420};
  for (const Origin& origin : {lookalike, other_scheme, other_port}) {
    const Outcome outcome = call("greet", origin);
    EXPECT_FALSE(outcome.reply.ok()) << origin.to_string();
    EXPECT_EQ(outcome.reply.json,
              nlohmann::json("Command greet not allowed from " + origin.to_string()).dump());
  }
  // The content origin itself is refused too when the call does not come from the top frame.
  EXPECT_FALSE(call("greet", shell::content_origin(), false).reply.ok());
  // Without an access check, plugin calls get the same refusal.
  EXPECT_FALSE(call("plugin:echo|say", lookalike).reply.ok());
  // Refused calls never reach the handler, so nothing is logged.
  EXPECT_TRUE(handled.empty());
}

TEST_F(RouterTest, AccessCheckDecidesOnPluginCallsWithTheirOrigin) {
  std::vector<shell::PluginCallOrigin> seen;
  // With a check set, plugin calls from any origin go to it; it gets the command name, the window
  // label, the origin and the top-frame flag.
  router.set_access_check([&](const shell::PluginCallOrigin& from) -> vk::Expected<void> {
    seen.push_back(from);
    if (from.command == "plugin:echo|say") {
      return {};
    }
    return vk::Failure{"Command " + from.command + " not allowed by ACL"};
  });
  EXPECT_TRUE(call("plugin:echo|say").reply.ok());
  // The refusal carries the check's own text, not the router's "not allowed from" message.
  const Outcome refused = call("plugin:app|version", Origin{"https", "x", std::nullopt}, false);
  EXPECT_EQ(refused.reply.json, "\"Command plugin:app|version not allowed by ACL\"");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].window_label, "main");
  EXPECT_TRUE(seen[0].top_frame);
  EXPECT_EQ(seen[0].origin, shell::content_origin());
  EXPECT_EQ(seen[1].origin.scheme, "https");
  EXPECT_FALSE(seen[1].top_frame);
  // The application's own commands are not the access check's business.
  EXPECT_TRUE(call("greet").reply.ok());
  // Still two: "greet" was never passed to the check.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RouterTest, AThrowingCommandIsAnsweredWithItsFailure) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"throw_runtime", false, "\"command throw_runtime failed: boom\""},
      {"throw_int", false, "\"command throw_int failed\""},
      // What an exception says may be any bytes; the reply stays JSON.
      {"throw_bad_text", false, "\"command throw_bad_text failed: bad \xEF\xBF\xBD byte\""},
      {"answer_then_throw", true, "\"first\""},
      {"plugin:faulty|throw", false, "\"command plugin:faulty|throw failed: plugin fault\""},
      // The router keeps working after a fault.
      {"greet", true, "\"hello\""},
  };
  expect_replies(cases);
}

TEST_F(RouterTest, AThrowingAccessCheckRefusesTheCall) {
  router.set_access_check([](const shell::PluginCallOrigin&) -> vk::Expected<void> {
    // A throwing check counts as a refusal; the reply carries the exception's message.
    throw std::runtime_error("no capability");
  });
  const Outcome outcome = call("plugin:echo|say");
  ASSERT_TRUE(outcome.answered);
  EXPECT_FALSE(outcome.reply.ok());
  EXPECT_EQ(outcome.reply.json, "\"command plugin:echo|say failed: no capability\"");
}

}  // namespace
