#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/responder.hpp"
#include "shell/window.hpp"

namespace shell {

// Arguments of a call that the page sent as a byte buffer instead of an object.
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};

using Arguments = std::variant<nlohmann::json, RawBytes>;

// One call of a native command, as the shell delivers it to the command handler.
struct CommandCall {
  std::string name;
  Arguments arguments;
  WindowHandle window;
  Responder responder;
};

}  // namespace shell
