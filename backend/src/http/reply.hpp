#pragma once
// What a route answers: a status and a JSON body, always JSON, errors included.
#include <nlohmann/json.hpp>
#include <string>

namespace vk::http {

struct Reply {
  int status = 200;
  nlohmann::json body;
};

// {"message": ...} with the given status.
Reply error(int status, const std::string& message);
Reply ok(nlohmann::json body, int status = 200);

// Compact JSON text; bytes that are not UTF-8 are replaced rather than thrown on.
std::string to_text(const nlohmann::json& body);

}  // namespace vk::http
