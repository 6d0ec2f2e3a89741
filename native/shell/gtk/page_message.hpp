#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/command_call.hpp"

namespace shell::gtk {

// One call as the page script posts it on the message channel, a JSON object:
// {"cmd": NAME, "args": VALUE} or {"cmd": NAME, "raw": BASE64 of a byte buffer}, and
// "key" with the page's call key when it comes from the top frame. Arguments default
// to an empty object.
struct PageMessage {
  std::string name;
  Arguments arguments;
  bool top_frame = false;
};

// Nothing when the text is no such object ("malformed call"). `call_key` is the key the
// page script of the top frame was given.
std::optional<PageMessage> read_page_message(std::string_view text, std::string_view call_key);

}  // namespace shell::gtk
