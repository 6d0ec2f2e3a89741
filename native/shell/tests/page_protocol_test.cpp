#include "page_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using json = nlohmann::json;
using shell::RawBytes;

constexpr std::string_view kKey = "k3y";

// What a message should read as: the call (name, arguments, top frame) or its failure text.
struct Case {
  std::string text;
  std::string name_or_error;
  std::optional<shell::Arguments> arguments;  // none: the message is malformed
  bool top_frame = false;
};

shell::Arguments bytes(std::vector<std::uint8_t> b) {
  return RawBytes{std::move(b)};
}

TEST(PageProtocol, ReadsEveryCallThePageScriptSendsAndNamesWhatIsWrongWithTheRest) {
  const Case cases[] = {
      {R"({"cmd":"greet","key":"k3y","args":{"a":[1,"two"]}})", "greet", json{{"a", {1, "two"}}},
       true},
      // Arguments default to an empty object; any JSON value is taken as it is.
      {R"({"cmd":"greet","key":"k3y"})", "greet", json::object(), true},
      {R"({"cmd":"greet","args":null,"key":"k3y"})", "greet", json(nullptr), true},
      {R"({"cmd":"greet","args":[1,2],"more":true})", "greet", json{1, 2}, false},
      // Without the top frame's key the call is not the top frame's.
      {R"({"cmd":"greet"})", "greet", json::object(), false},
      {R"({"cmd":"greet","key":"K3Y"})", "greet", json::object(), false},
      {R"({"cmd":"greet","key":"k3y "})", "greet", json::object(), false},
      {R"({"cmd":"greet","key":["k3y"]})", "greet", json::object(), false},
      {R"({"cmd":"plugin:fs|write","key":"k3y","raw":"AP8H"})", "plugin:fs|write",
       bytes({0, 255, 7}), true},
      {R"({"cmd":"x","raw":"CQg="})", "x", bytes({9, 8}), false},
      {R"({"cmd":"x","raw":""})", "x", bytes({}), false},
      {R"({"cmd":"\u00e9 \"q\""})", "\xC3\xA9 \"q\"", json::object(), false},

      {"", "malformed call: not JSON (at byte 1)", std::nullopt},
      {"cmd", "malformed call: not JSON (at byte 1)", std::nullopt},
      {R"({"cmd":"x")", "malformed call: not JSON (at byte 11)", std::nullopt},
      {R"({"cmd":"x"} {})", "malformed call: not JSON (at byte 13)", std::nullopt},
      {"{\"cmd\":\"\xff\"}", "malformed call: not JSON (at byte 9)", std::nullopt},
      {R"({"cmd":"x","args":1e999})", "malformed call: not JSON (a number out of range)",
       std::nullopt},
      {R"(["greet"])", "malformed call: not a JSON object", std::nullopt},
      {R"("greet")", "malformed call: not a JSON object", std::nullopt},
      {R"({"args":{}})", "malformed call: no \"cmd\"", std::nullopt},
      {R"({"cmd":7})", "malformed call: \"cmd\" is not a text", std::nullopt},
      {R"({"cmd":null})", "malformed call: \"cmd\" is not a text", std::nullopt},
      {R"({"cmd":"x","raw":[0,255]})", "malformed call: \"raw\" is not a text", std::nullopt},
      {R"({"cmd":"x","raw":"AP8"})", "malformed call: \"raw\" is not Base64", std::nullopt},
      {R"({"cmd":"x","raw":"AP 8H"})", "malformed call: \"raw\" is not Base64", std::nullopt},
      {R"({"cmd":"x","raw":"AP-_"})", "malformed call: \"raw\" is not Base64", std::nullopt},
      {R"({"cmd":"x","raw":"AP8H","args":{}})", "malformed call: both \"raw\" and \"args\"",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = shell::read_page_message(c.text, kKey);
    if (!c.arguments) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text, c.name_or_error);
      continue;
    }
    ASSERT_TRUE(read) << read.error().text;
    const shell::PageMessage& message = read.value();
    EXPECT_EQ(message.name, c.name_or_error);
    EXPECT_EQ(message.top_frame, c.top_frame);
    if (const auto* raw = std::get_if<RawBytes>(&*c.arguments)) {
      ASSERT_TRUE(std::holds_alternative<RawBytes>(message.arguments));
      EXPECT_EQ(std::get<RawBytes>(message.arguments).bytes, raw->bytes);
    } else {
      ASSERT_TRUE(std::holds_alternative<json>(message.arguments));
      EXPECT_EQ(std::get<json>(message.arguments), std::get<json>(*c.arguments));
    }
  }
}

TEST(PageProtocol, FramesARepliesKindBeforeItsValue) {
  EXPECT_EQ(shell::frame_reply(shell::CommandReply::success(R"({"a":1})")), R"(1{"a":1})");
  EXPECT_EQ(shell::frame_reply(shell::CommandReply::success("null")), "1null");
  EXPECT_EQ(shell::frame_reply(shell::CommandReply::failure(R"("no")")), R"(0"no")");
}

}  // namespace
