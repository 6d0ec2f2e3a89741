// A backend reply body as the host reads it: decoded as one JSON value, then through the
// record reader of every record type. What a record reads, it writes, and the text it
// writes reads back to the same record. The reader that passes a reply to the page
// without a tree gives what the tree's reader and writer give, and takes nothing the
// tree's reader refuses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "json/json_text.hpp"
#include "net/json_body.hpp"
#include "service/records.hpp"

namespace {

template <class Record>
void read_as(const nlohmann::json& value) {
  const auto record = vk::read_record<Record>(value);
  if (!record) {
    FUZZ_CHECK(!record.error().text.empty());
    return;
  }
  const std::string written = vk::write_record(record.value());
  const auto again = vk::json::parse(written);
  FUZZ_CHECK(again.ok());
  const auto reread = vk::read_record<Record>(again.value());
  FUZZ_CHECK(reread.ok());
  FUZZ_CHECK(vk::write_record(reread.value()) == written);
}

void read_records(const nlohmann::json& value) {
  read_as<vk::LoginRequest>(value);
  read_as<vk::ChangePasswordRequest>(value);
  read_as<vk::CreateGroupRequest>(value);
  read_as<vk::SearchDataDevice>(value);
  read_as<vk::UserRequest>(value);
  read_as<vk::DeviceType>(value);
  (void)vk::read_record<vk::SetCredentialsRequest>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto reply = net::decode_json(body, "http://backend/api/v1/x");
  if (reply) {
    read_records(reply.value());
    // a list reply: each element on its own
    if (reply.value().is_array()) {
      for (const auto& element : reply.value()) {
        read_records(element);
      }
    }
  }
  // The same text as a page's arguments.
  const auto arguments = vk::json::parse(body);
  if (arguments) {
    const std::string written = vk::json::write(arguments.value());
    const auto again = vk::json::parse(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(vk::json::write(again.value()) == written);
  }
  std::string text(body);
  const auto rewritten = vk::json::rewrite(text);
  if (rewritten) {
    FUZZ_CHECK(arguments.ok());
    FUZZ_CHECK(*rewritten == vk::json::write(arguments.value()));
  }
  return 0;
}
