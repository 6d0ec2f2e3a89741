#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"
#include "json/scalar_reading.hpp"
#include "service/records.hpp"
#include "shell/command_call.hpp"

namespace vk {

// How one declared argument of a command is read.
enum class ArgumentKind {
  TextView,        // required text, a view into the call's arguments
  OwnedText,       // required text, copied
  OptionalInt32,   // 32-bit signed integer, or not given
  Record,          // a required request record
  OptionalRecord,  // a request record, or not given
  CallingWindow,   // the window that made the call; the arguments are not looked at
};

template <ArgumentKind Kind, class RecordType = void>
struct ArgumentValue;
template <>
struct ArgumentValue<ArgumentKind::TextView> {
  using type = std::string_view;
};
template <>
struct ArgumentValue<ArgumentKind::OwnedText> {
  using type = std::string;
};
template <>
struct ArgumentValue<ArgumentKind::OptionalInt32> {
  using type = std::optional<std::int32_t>;
};
template <class RecordType>
struct ArgumentValue<ArgumentKind::Record, RecordType> {
  using type = RecordType;
};
template <class RecordType>
struct ArgumentValue<ArgumentKind::OptionalRecord, RecordType> {
  using type = std::optional<RecordType>;
};
template <>
struct ArgumentValue<ArgumentKind::CallingWindow> {
  using type = shell::WindowHandle;
};

// The text that rejects a call whose argument cannot be read:
// "invalid args `<key>` for command `<command>`: <reason>".
struct ArgumentError {
  static Failure with_reason(std::string_view command, std::string_view key,
                             std::string_view reason);
  static Failure missing_key(std::string_view command, std::string_view key);
  static Failure bytes_payload(std::string_view command, std::string_view key);
};

namespace binding {
// The member `key` of the arguments object, nullptr when absent (arguments that are no
// object have no members); fails only when the arguments arrived as raw bytes.
Expected<const nlohmann::json*> find_member(const shell::CommandCall& call,
                                            std::string_view command, std::string_view key);
}  // namespace binding

// Reads one declared argument of `command` under `key`. A TextView result points into
// call.arguments and is valid while the call lives.
template <ArgumentKind Kind, class RecordType = void>
Expected<typename ArgumentValue<Kind, RecordType>::type> read_argument(
    const shell::CommandCall& call, std::string_view command, std::string_view key) {
  using Value = typename ArgumentValue<Kind, RecordType>::type;
  if constexpr (Kind == ArgumentKind::CallingWindow) {
    return Value(call.window);
  } else {
    auto found = binding::find_member(call, command, key);
    if (!found) {
      return std::move(found).error();
    }
    const nlohmann::json* member = found.value();
    constexpr bool kOptional =
        Kind == ArgumentKind::OptionalInt32 || Kind == ArgumentKind::OptionalRecord;
    if constexpr (kOptional) {
      if (member == nullptr || member->is_null()) {
        return Value{};
      }
    } else if (member == nullptr) {
      return ArgumentError::missing_key(command, key);
    }
    const auto reject = [&](const std::string& reason) -> Expected<Value> {
      return ArgumentError::with_reason(command, key, reason);
    };
    if constexpr (Kind == ArgumentKind::TextView || Kind == ArgumentKind::OwnedText) {
      auto text = json::read_text(
          *member, Kind == ArgumentKind::TextView ? "a borrowed string" : "a string");
      if (!text) {
        return reject(text.error().text);
      }
      return Value(text.value());
    } else if constexpr (Kind == ArgumentKind::OptionalInt32) {
      auto number = json::read_i32(*member);
      if (!number) {
        return reject(number.error().text);
      }
      return Value(number.value());
    } else {
      auto record = read_record<RecordType>(*member);
      if (!record) {
        return reject(record.error().text);
      }
      return Value(std::move(record).value());
    }
  }
}

}  // namespace vk
