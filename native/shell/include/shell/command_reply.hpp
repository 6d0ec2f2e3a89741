#pragma once

#include <string>

namespace shell {

// The one answer to one page call. Both variants carry compact JSON text: the
// success value, or the failure value (in this program always a JSON string).
struct CommandReply {
  enum class Kind { Success, Failure };

  Kind kind = Kind::Success;
  std::string json;

  static CommandReply success(std::string compact_json) {
    return {Kind::Success, std::move(compact_json)};
  }
  static CommandReply failure(std::string compact_json) {
    return {Kind::Failure, std::move(compact_json)};
  }
  bool ok() const { return kind == Kind::Success; }
};

}  // namespace shell
