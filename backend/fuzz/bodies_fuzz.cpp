// Every request body the routes read, as any bytes: the object parser, each record reader,
// and the way a stored JSON text is read back and written out again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/reply.hpp"
#include "model/fields.hpp"
#include "model/records.hpp"
#include "store/stored_json.hpp"

namespace {

template <typename T>
void read_as(const nlohmann::json& object, vk::Expected<T> (*reader)(const nlohmann::json&)) {
  const auto read = reader(object);
  if (!read) {
    // An error text goes into a reply as it is.
    (void)vk::http::to_text(vk::http::error(400, read.error().text).body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string problem;
  if (const auto object = vk::parse_object(body, problem)) {
    read_as(*object, vk::read_login);
    read_as(*object, vk::read_change_password);
    read_as(*object, vk::read_group);
    read_as(*object, vk::read_user);
    read_as(*object, vk::read_device);
    (void)vk::http::to_text(*object);
  }
  // The same bytes as a text the database holds.
  (void)vk::http::to_text(vk::store::stored_json(body, nlohmann::json::object()));
  return 0;
}
