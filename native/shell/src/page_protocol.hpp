#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "shell/command_call.hpp"
#include "shell/command_reply.hpp"
#include "shell/message_limit.hpp"

namespace shell {

// What passes between the page script and the shell, the same for every web-view backend.

// Name of the script-message channel the page script posts calls on.
inline constexpr const char* kMessageChannel = "vkshell";

// One call as the page script posts it on the message channel, a JSON object:
// {"cmd": NAME, "args": VALUE} or {"cmd": NAME, "raw": BASE64 of a byte buffer}, and
// "key" with the page's call key when it comes from the top frame. Arguments default
// to an empty object.
struct PageMessage {
  std::string name;
  Arguments arguments;
  bool top_frame = false;
};

// The failure text of a message that is no such call: "malformed call: " and the reason.
std::string malformed_call(std::string_view reason);

// The failure text of a message longer than `max_bytes`.
std::string message_too_long(std::size_t max_bytes = kMaxMessageBytes);

// How many JSON values a message of this many bytes may hold: one for every 16 bytes of it,
// or 65,536 whatever its length. Reading one costs then no more than a few times its length.
std::size_t max_message_values(std::size_t bytes);

// The call, or the failure text it is answered with when it is no such object.
// `call_key` is the key the page script of the top frame was given. A text over `max_bytes`
// is refused before any of it is read.
vk::Expected<PageMessage> read_page_message(std::string_view text, std::string_view call_key,
                                            std::size_t max_bytes = kMaxMessageBytes);

// The answer as the page script reads it: "1" or "0", then the success or failure value.
// Framed in the reply's own text, which may be megabytes: no second buffer is mapped.
std::string frame_reply(CommandReply reply);

// A fresh random call key for one run of the application.
std::string new_call_key();

}  // namespace shell
