/*
 * These tests check read_argument for each ArgumentKind by reducing the result to one string. The
 * string is a prefix for the value kind, "not given", or "error: " followed by the error text.
 * Every binding error begins with the same phrase naming the key and the command. The cases cover
 * wrong JSON types, absent keys, arguments that are not objects, int32 bounds, records given as
 * arrays or objects, and byte payloads.
 */
#include "main/argument_binding.hpp"

#include <gtest/gtest.h>

#include "call_fixture.hpp"

namespace {

using vk::ArgumentKind;
using vk::testing::args;
using vk::testing::bytes;

// The call is named "cmd" and has no window and a default responder.
shell::CommandCall call_with(shell::Arguments arguments) {
  return shell::CommandCall{"cmd", std::move(arguments), nullptr, {}};
}

// The output format is chosen at compile time from the value type. Record stays void for kinds
// that do not read a record.
template <ArgumentKind Kind, class Record = void>
std::string read(const shell::Arguments& arguments, std::string_view key = "k") {
  const auto call = call_with(arguments);
  auto value = vk::read_argument<Kind, Record>(call, "cmd", key);
  if (!value) {
    return "error: " + value.error().text;
  }
  using Value = std::decay_t<decltype(value.value())>;
  // TextView yields a string_view and OwnedText yields a string, and both print the same way.
  if constexpr (std::is_same_v<Value, std::string_view> || std::is_same_v<Value, std::string>) {
    return "text " + std::string(value.value());
  } else if constexpr (std::is_same_v<Value, std::optional<std::int32_t>>) {
    return value.value() ? "int " + std::to_string(*value.value()) : "not given";
  } else if constexpr (std::is_same_v<Value, std::optional<Record>>) {
    return value.value() ? "record " + vk::write_record(*value.value()) : "not given";
  } else {
    // The Record kind yields the record itself, written back as JSON.
    return "record " + vk::write_record(value.value());
  }
}

constexpr const char* kPrefix = "error: invalid args `k` for command `cmd`: ";

std::string error(std::string_view reason) {
  return kPrefix + std::string(reason);
}

TEST(ReadArgument, TextKinds) {
  using K = ArgumentKind;
  EXPECT_EQ(read<K::TextView>(args(R"({"k":"v","x":1})")), "text v");
  EXPECT_EQ(read<K::OwnedText>(args(R"({"k":""})")), "text ");
  EXPECT_EQ(read<K::TextView>(args(R"({"k":5})")),
            error("invalid type: integer `5`, expected a borrowed string"));
  EXPECT_EQ(read<K::OwnedText>(args(R"({"k":5})")),
            error("invalid type: integer `5`, expected a string"));
  EXPECT_EQ(read<K::OwnedText>(args(R"({"k":null})")),
            error("invalid type: null, expected a string"));
  // Key lookup is case-sensitive. Arguments that are not an object (array, null, string, number or
  // bool) report the key as missing rather than giving a type error.
  EXPECT_EQ(read<K::TextView>(args(R"({"K":"v"})")), error("command cmd missing required key k"));
  for (const char* not_an_object : {"[\"v\"]", "null", "\"k\"", "1", "true"}) {
    EXPECT_EQ(read<K::TextView>(args(not_an_object)), error("command cmd missing required key k"))
        << not_an_object;
  }
}

// TextView returns a view into the string stored in call.arguments, not a copy, so it stays valid
// only while the call lives.
TEST(ReadArgument, TextViewPointsIntoTheCallArguments) {
  const auto call = call_with(args(R"({"k":"value"})"));
  const auto view = vk::read_argument<ArgumentKind::TextView>(call, "cmd", "k").value();
  const auto& stored = std::get<nlohmann::json>(call.arguments)["k"].get_ref<const std::string&>();
  EXPECT_EQ(view.data(), stored.data());
}

// A missing key, a null value and arguments that are not an object all give "not given".
// 18446744073709551615 still parses as an integer, but one more parses as floating point. 2.0 is
// rejected even though its value is whole.
TEST(ReadArgument, OptionalInt32) {
  using K = ArgumentKind;
  const struct {
    const char* arguments;
    std::string expected;
  } cases[] = {
      {"{}", "not given"},
      {R"({"k":null})", "not given"},
      {"[1]", "not given"},
      {R"({"k":0})", "int 0"},
      {R"({"k":2147483647})", "int 2147483647"},
      {R"({"k":-2147483648})", "int -2147483648"},
      {R"({"k":2147483648})", error("invalid value: integer `2147483648`, expected i32")},
      {R"({"k":-2147483649})", error("invalid value: integer `-2147483649`, expected i32")},
      {R"({"k":18446744073709551615})",
       error("invalid value: integer `18446744073709551615`, expected i32")},
      {R"({"k":18446744073709551616})",
       error("invalid type: floating point `1.8446744073709552e19`, expected i32")},
      {R"({"k":2.5})", error("invalid type: floating point `2.5`, expected i32")},
      {R"({"k":2.0})", error("invalid type: floating point `2.0`, expected i32")},
      {R"({"k":"2"})", error("invalid type: string \"2\", expected i32")},
      {R"({"k":true})", error("invalid type: boolean `true`, expected i32")},
      {R"({"k":[]})", error("invalid type: sequence, expected i32")},
      {R"({"k":{}})", error("invalid type: map, expected i32")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read<K::OptionalInt32>(args(c.arguments)), c.expected) << c.arguments;
  }
}

// LoginRequest also accepts an array, whose items fill its fields in order. For the optional
// record, null means "not given", {} gives a record with a null id, and [] fails on its length.
TEST(ReadArgument, Records) {
  using K = ArgumentKind;
  EXPECT_EQ((read<K::Record, vk::LoginRequest>(args(R"({"k":["a","b"]})"))),
            R"(record {"email":"a","password":"b"})");
  EXPECT_EQ((read<K::Record, vk::LoginRequest>(args(R"({"k":null})"))),
            error("invalid type: null, expected struct LoginRequest"));
  EXPECT_EQ((read<K::Record, vk::LoginRequest>(args(R"({"k":{"email":"a"}})"))),
            error("missing field `password`"));
  EXPECT_EQ((read<K::Record, vk::LoginRequest>(args("{}"))),
            error("command cmd missing required key k"));
  EXPECT_EQ((read<K::OptionalRecord, vk::SearchDataDevice>(args("{}"))), "not given");
  EXPECT_EQ((read<K::OptionalRecord, vk::SearchDataDevice>(args(R"({"k":null})"))), "not given");
  EXPECT_EQ((read<K::OptionalRecord, vk::SearchDataDevice>(args(R"({"k":{}})"))),
            R"(record {"device_unique_id":null})");
  EXPECT_EQ((read<K::OptionalRecord, vk::SearchDataDevice>(args(R"({"k":false})"))),
            error("invalid type: boolean `false`, expected struct SearchDataDevice"));
  EXPECT_EQ((read<K::OptionalRecord, vk::SearchDataDevice>(args(R"({"k":[]})"))),
            error("invalid length 0, expected struct SearchDataDevice with 1 element"));
}

// With a bytes payload, every value kind fails with the same reason. CallingWindow reads no key,
// so it still succeeds.
TEST(ReadArgument, BytesPayloadFailsEveryKindButTheCallingWindow) {
  using K = ArgumentKind;
  const std::string reason =
      error("command cmd expected a value for key k but the IPC call used a bytes payload");
  const auto payload = bytes(R"({"k":"v"})");
  EXPECT_EQ(read<K::TextView>(payload), reason);
  EXPECT_EQ(read<K::OwnedText>(payload), reason);
  EXPECT_EQ(read<K::OptionalInt32>(payload), reason);
  EXPECT_EQ((read<K::Record, vk::LoginRequest>(payload)), reason);
  EXPECT_EQ((read<K::OptionalRecord, vk::SearchDataDevice>(payload)), reason);
  const auto call = call_with(payload);
  EXPECT_TRUE(vk::read_argument<K::CallingWindow>(call, "cmd", "window").ok());
}

}  // namespace
