#pragma once
// What a route answers: a status and a JSON body, always JSON, errors included.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vk::http {

struct Reply {
  int status = 200;
  nlohmann::json body;
  // JSON text written ahead, sent in place of `body` (large lists).
  std::optional<std::string> text = std::nullopt;
};

// {"message": ...} with the given status.
Reply error(int status, const std::string& message);
Reply ok(nlohmann::json body, int status = 200);
// 200 with JSON text that is already written.
Reply ok_text(std::string json_text);

// Compact JSON text; bytes that are not UTF-8 are replaced rather than thrown on.
std::string to_text(const nlohmann::json& body);

}  // namespace vk::http
