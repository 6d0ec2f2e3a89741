/*
 * Reads one call that the page script posted and frames the shell's reply. read_page_message
 * checks the byte length, the nesting depth and the value count before it parses. It then takes
 * "cmd", then either Base64 "raw" bytes or "args", and compares "key" with the run's call key to
 * set top_frame. new_call_key makes that key once per run.
 */
#include "page_protocol.hpp"

#include <sodium.h>

#include <algorithm>

#include "base/json_depth.hpp"
#include "base/json_reader.hpp"

namespace shell {
namespace {

using json = nlohmann::json;

// Strict Base64 as the page's btoa() writes it: the standard alphabet, padded.
vk::Expected<RawBytes> decode_raw(const std::string& text) {
  RawBytes out;
  // Every 4 Base64 characters decode to at most 3 bytes; the extra 3 are slack, and the size is
  // cut to length afterwards.
  out.bytes.resize(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // With no ignore set, any character outside the padded standard alphabet fails the decode.
  if (sodium_base642bin(out.bytes.data(), out.bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return vk::Failure{malformed_call("\"raw\" is not Base64")};
  }
  out.bytes.resize(length);
  return out;
}

// A list of tiny values (zeros) costs up to about a hundred bytes a value once parsed: a
// message may hold one value for every kBytesPerValue bytes of it, or kFreeValues whatever its
// length, so that reading it costs no more than a few times its length.
constexpr std::size_t kBytesPerValue = 16;
constexpr std::size_t kFreeValues = 65536;

}  // namespace

// A 1,048,576-byte message gets 65,536 values (the floor equals the quotient); a 2,097,152-byte
// one gets 131,072.
std::size_t max_message_values(std::size_t bytes) {
  return std::max(kFreeValues, bytes / kBytesPerValue);
}

std::string malformed_call(std::string_view reason) {
  return "malformed call: " + std::string(reason);
}

std::string message_too_long(std::size_t max_bytes) {
  return malformed_call("longer than " + std::to_string(max_bytes) + " bytes");
}

vk::Expected<PageMessage> read_page_message(std::string_view text, std::string_view call_key,
                                            std::size_t max_bytes) {
  // The length is checked first, so an oversized text is never scanned at all.
  if (text.size() > max_bytes) {
    return vk::Failure{message_too_long(max_bytes)};
  }
  const vk::JsonShape shape = vk::json_shape(text, vk::json_reader::kMaxDepth);
  if (shape.deeper) {
    return vk::Failure{malformed_call("nested more than " +
                                      std::to_string(vk::json_reader::kMaxDepth) + " levels deep")};
  }
  if (const std::size_t most = max_message_values(text.size()); shape.values > most) {
    return vk::Failure{malformed_call("more than " + std::to_string(most) + " JSON values")};
  }
  auto read = vk::json_reader::read(text);
  if (!read) {
    using Kind = vk::json_reader::Error::Kind;
    switch (read.error().kind) {
      case Kind::not_json:
        // Only where: the text itself may hold what the user typed.
        return vk::Failure{
            malformed_call("not JSON (at byte " + std::to_string(read.error().byte) + ")")};
      case Kind::out_of_range:
        return vk::Failure{malformed_call("not JSON (a number out of range)")};
      case Kind::too_deep:
        return vk::Failure{malformed_call(read.error().what)};
    }
  }
  json message = std::move(read).value();
  if (!message.is_object()) {
    return vk::Failure{malformed_call("not a JSON object")};
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end()) {
    return vk::Failure{malformed_call("no \"cmd\"")};
  }
  if (!cmd->is_string()) {
    return vk::Failure{malformed_call("\"cmd\" is not a text")};
  }
  PageMessage out;
  out.name = cmd->get<std::string>();
  const auto raw = message.find("raw");
  const auto args = message.find("args");
  // "raw" and "args" exclude each other; when both are missing, the arguments are an empty object.
  if (raw != message.end()) {
    if (args != message.end()) {
      return vk::Failure{malformed_call("both \"raw\" and \"args\"")};
    }
    if (!raw->is_string()) {
      return vk::Failure{malformed_call("\"raw\" is not a text")};
    }
    auto bytes = decode_raw(raw->get_ref<const std::string&>());
    if (!bytes) {
      return std::move(bytes).error();
    }
    out.arguments = std::move(bytes).value();
  } else if (args != message.end()) {
    out.arguments = std::move(*args);
  } else {
    out.arguments = json::object();
  }
  const auto key = message.find("key");
  // A missing, non-text or wrong key is no failure: the call is simply treated as not from the top
  // frame.
  out.top_frame =
      key != message.end() && key->is_string() && key->get_ref<const std::string&>() == call_key;
  return out;
}

// The '1' or '0' is inserted into the reply's own string, which is then moved out rather than
// copied into a second buffer.
std::string frame_reply(CommandReply reply) {
  reply.json.insert(reply.json.begin(), reply.ok() ? '1' : '0');
  return std::move(reply.json);
}

std::string new_call_key() {
  // 24 random bytes become 48 hex characters; the 49th byte of hex holds the terminating NUL.
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace shell
