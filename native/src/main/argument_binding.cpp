/*
 * Builds the texts that reject an argument that cannot be read, and finds one member of a call's
 * JSON arguments. read_argument in the header calls find_member first, then turns an absent member
 * into missing_key and a bad value into with_reason, so every failure shares one prefix.
 */
#include "main/argument_binding.hpp"

namespace vk {

Failure ArgumentError::with_reason(std::string_view command, std::string_view key,
                                   std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return Failure{std::move(text)};
}

Failure ArgumentError::missing_key(std::string_view command, std::string_view key) {
  // The reason repeats command and key, so a missing `id` on `get_user` reads: invalid args `id`
  // for command `get_user`: command get_user missing required key id.
  return with_reason(
      command, key,
      "command " + std::string(command) + " missing required key " + std::string(key));
}

Failure ArgumentError::bytes_payload(std::string_view command, std::string_view key) {
  return with_reason(command, key,
                     "command " + std::string(command) + " expected a value for key " +
                         std::string(key) + " but the IPC call used a bytes payload");
}

namespace binding {

Expected<const nlohmann::json*> find_member(const shell::CommandCall& call,
                                            std::string_view command, std::string_view key) {
  const auto* arguments = std::get_if<nlohmann::json>(&call.arguments);
  if (arguments == nullptr) {
    return ArgumentError::bytes_payload(command, key);
  }
  // Arguments that are not an object, such as an array or null, are no error here: nullptr makes
  // required keys fail as missing and optional ones read as not given.
  if (!arguments->is_object()) {
    return static_cast<const nlohmann::json*>(nullptr);
  }
  const auto& members = arguments->get_ref<const nlohmann::json::object_t&>();
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

}  // namespace binding
}  // namespace vk
