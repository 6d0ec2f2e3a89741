#pragma once
// What a route answers: a status and a JSON body, always JSON, errors included.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db/sqlite.hpp"

namespace vk::http {

// A reply too large to hold whole, written a piece at a time as its rows are read, so that
// what it costs does not grow with the number of clients reading it. Each piece reads on a
// connection of its own: a slow reader holds no database connection between pieces.
class Pieces {
 public:
  virtual ~Pieces() = default;
  // Appends the next piece of the JSON text; false once the text is complete.
  virtual bool next(db::Connection& db, std::string& out) = 0;
};

struct Reply {
  int status = 200;
  nlohmann::json body;
  // JSON text written ahead, sent in place of `body` (large lists).
  std::optional<std::string> text = std::nullopt;
  // Sent in place of both when set.
  std::shared_ptr<Pieces> pieces = nullptr;
};

// {"message": ...} with the given status.
Reply error(int status, const std::string& message);
Reply ok(nlohmann::json body, int status = 200);
// 200 with JSON text that is already written.
Reply ok_text(std::string json_text);
Reply ok_pieces(std::shared_ptr<Pieces> pieces);

// Compact JSON text; bytes that are not UTF-8 are replaced rather than thrown on.
std::string to_text(const nlohmann::json& body);

}  // namespace vk::http
