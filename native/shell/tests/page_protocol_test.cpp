#include "page_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "base/json_reader.hpp"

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

// `levels` objects {"attributes": ...} around a number, as a record's free attributes.
std::string attributes_nested(int levels) {
  std::string text;
  text.reserve(static_cast<std::size_t>(levels) * 16 + 1);
  for (int i = 0; i < levels; ++i) {
    text += "{\"attributes\":";
  }
  text += '1';
  text.append(static_cast<std::size_t>(levels), '}');
  return text;
}

// A value nested past the host's limit would be copied and written recursively by the
// command it reaches, on a worker thread, until the stack runs out: it is refused here.
TEST(PageProtocol, RefusesMessagesNestedPastTheLimitAsMalformed) {
  constexpr int kMax = vk::json_reader::kMaxDepth;
  const auto message = [](int data_levels) {
    // The message object and "args" are two levels around "data".
    return R"({"cmd":"create_device","key":"k3y","args":{"data":)" +
           attributes_nested(data_levels) + "}}";
  };
  const auto deepest = shell::read_page_message(message(kMax - 2), kKey);
  ASSERT_TRUE(deepest) << deepest.error().text;
  EXPECT_EQ(deepest.value().name, "create_device");
  for (const int levels : {kMax - 1, 200000}) {
    const auto read = shell::read_page_message(message(levels), kKey);
    ASSERT_FALSE(read) << levels;
    EXPECT_EQ(read.error().text,
              "malformed call: nested more than " + std::to_string(kMax) + " levels deep");
  }
}

// The limit counts the message's bytes, the key, the name and the quotes included; one byte
// more and nothing of it is read (not even to find that it is no JSON).
TEST(PageProtocol, RefusesMessagesLongerThanTheLimitBeforeReadingThem) {
  const auto greet = [](std::size_t total) {
    const std::string head = R"({"cmd":"greet","key":"k3y","args":{"name":")";
    const std::string tail = R"("}})";
    return head + std::string(total - head.size() - tail.size(), 'n') + tail;
  };
  struct Sized {
    std::size_t limit;
    std::string text;
    bool read;
  };
  const std::size_t kMax = shell::kMaxMessageBytes;
  const Sized cases[] = {
      {64, greet(64), true}, {64, greet(65), false},         {64, std::string(65, '{'), false},
      {0, "", false},        {kMax, greet(kMax + 1), false},
  };
  for (const Sized& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " / " + std::to_string(c.text.size()));
    const auto read = shell::read_page_message(c.text, kKey, c.limit);
    if (c.read) {
      ASSERT_TRUE(read) << read.error().text;
      EXPECT_EQ(read.value().name, "greet");
      EXPECT_EQ(std::get<json>(read.value().arguments)["name"].get_ref<const std::string&>().size(),
                c.text.size() - 46);
    } else if (c.text.size() > c.limit) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text,
                "malformed call: longer than " + std::to_string(c.limit) + " bytes");
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().text, "malformed call: not JSON (at byte 1)");
    }
  }
  // The default is the protocol's limit.
  EXPECT_EQ(shell::read_page_message(greet(kMax + 1), kKey).error().text,
            "malformed call: longer than 67108864 bytes");
}

// A list of zeros is the most values a text can hold; each costs far more parsed than its two
// bytes. A message holds at most one value per 16 bytes, or 65,536 whatever its length.
TEST(PageProtocol, RefusesMessagesOfMoreValuesThanTheirLengthAllows) {
  // The object, "greet", "k3y", the list and its n zeros.
  const auto zeros = [](std::size_t n, std::size_t pad = 0) {
    std::string text = R"({"cmd":"greet","key":"k3y",)";
    if (pad > 0) {
      text += R"("pad":")" + std::string(pad, 'p') + R"(",)";
    }
    text += R"("args":[0)";
    for (std::size_t i = 1; i < n; ++i) {
      text += ",0";
    }
    return text + "]}";
  };
  EXPECT_EQ(shell::max_message_values(0), 65536u);
  EXPECT_EQ(shell::max_message_values(16 * 65536 + 15), 65536u);
  EXPECT_EQ(shell::max_message_values(16 * 65537), 65537u);
  const auto at_floor = shell::read_page_message(zeros(65536 - 4), kKey);
  ASSERT_TRUE(at_floor) << at_floor.error().text;
  EXPECT_EQ(std::get<json>(at_floor.value().arguments).size(), 65532u);
  EXPECT_EQ(shell::read_page_message(zeros(65536 - 3), kKey).error().text,
            "malformed call: more than 65536 JSON values");
  // Longer messages may hold more: here a long text lets 100,000 zeros through, not 250,000.
  const std::string padded = zeros(100000, 16 * 200000);
  EXPECT_TRUE(shell::read_page_message(padded, kKey));
  const std::string dense = zeros(250000, 16 * 200000);
  EXPECT_EQ(shell::read_page_message(dense, kKey).error().text,
            "malformed call: more than " + std::to_string(dense.size() / 16) + " JSON values");
  // Commas and brackets in texts are no values.
  EXPECT_TRUE(shell::read_page_message(
      R"({"cmd":"greet","key":"k3y","args":")" + std::string(200000, ',') + R"("})", kKey));
}

TEST(PageProtocol, FramesARepliesKindBeforeItsValue) {
  EXPECT_EQ(shell::frame_reply(shell::CommandReply::success(R"({"a":1})")), R"(1{"a":1})");
  EXPECT_EQ(shell::frame_reply(shell::CommandReply::success("null")), "1null");
  EXPECT_EQ(shell::frame_reply(shell::CommandReply::failure(R"("no")")), R"(0"no")");
}

}  // namespace
