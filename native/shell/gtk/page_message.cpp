/*
 * Turns the JSON text the page script posts into a PageMessage: the command name, its arguments as
 * JSON or decoded bytes, and whether the call carried the top frame's key.
 */
#include "page_message.hpp"

#include <glib.h>

namespace shell::gtk {

std::optional<PageMessage> read_page_message(std::string_view text, std::string_view call_key) {
  // Parsing is done without exceptions, so malformed text yields a discarded value. That value is
  // not an object, so it ends in nullopt.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) {
    return std::nullopt;
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return std::nullopt;
  }
  PageMessage out;
  out.name = cmd->get<std::string>();
  // A string "raw" field wins over "args" when both are present. A non-string "raw" falls through
  // to "args".
  if (auto raw = message.find("raw"); raw != message.end() && raw->is_string()) {
    gsize length = 0;
    guchar* decoded = g_base64_decode(raw->get_ref<const std::string&>().c_str(), &length);
    out.arguments = RawBytes{std::vector<std::uint8_t>(decoded, decoded + length)};
    g_free(decoded);
  } else if (auto args = message.find("args"); args != message.end()) {
    out.arguments = std::move(*args);
  } else {
    out.arguments = nlohmann::json::object();
  }
  const auto key = message.find("key");
  // The call counts as top-frame only when "key" is a string exactly equal to call_key. A missing
  // key or one of another type gives false.
  out.top_frame =
      key != message.end() && key->is_string() && key->get_ref<const std::string&>() == call_key;
  return out;
}

}  // namespace shell::gtk
