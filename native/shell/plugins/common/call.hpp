#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/plugin.hpp"

namespace shell::plugins {

// Replies in the page's terms: a JSON value, or a text that rejects the call.
inline void reply_value(const Responder& responder, const nlohmann::json& value) {
  responder.respond(
      CommandReply::success(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

inline void reply_error(const Responder& responder, std::string_view text) {
  responder.respond(CommandReply::failure(
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

// The call's arguments as an object; raw bytes and non-objects read as an empty object.
inline const nlohmann::json& arguments_object(const PluginCall& call) {
  static const nlohmann::json empty = nlohmann::json::object();
  const auto* value = std::get_if<nlohmann::json>(&call.arguments);
  return value && value->is_object() ? *value : empty;
}

// A text member, or nothing when absent or not a text.
inline std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

inline bool bool_member(const nlohmann::json& object, const char* key, bool fallback = false) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The options object of a call ({options: {...}}), or an empty object.
inline const nlohmann::json& options_member(const nlohmann::json& args) {
  static const nlohmann::json empty = nlohmann::json::object();
  const auto it = args.find("options");
  return it != args.end() && it->is_object() ? *it : empty;
}

}  // namespace shell::plugins
