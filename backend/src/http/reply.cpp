/*
 * Builders for Reply: each fills one of body, text or pieces and leaves the others empty or null.
 */
#include "http/reply.hpp"

namespace vk::http {

Reply error(int status, const std::string& message) {
  return Reply{status, nlohmann::json{{"message", message}}};
}

Reply ok(nlohmann::json body, int status) {
  return Reply{status, std::move(body)};
}

Reply ok_text(std::string json_text) {
  return Reply{200, nullptr, std::move(json_text)};
}

Reply ok_pieces(std::shared_ptr<Pieces> pieces) {
  return Reply{200, nullptr, std::nullopt, std::move(pieces)};
}

std::string to_text(const nlohmann::json& body) {
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vk::http
