/*
 * Declares a dotenv load that takes no arguments and reports one of four outcomes.
 */
#pragma once

namespace vk::dotenv {

enum class Outcome { Loaded, NotFound, Unreadable, Malformed };
Outcome load();

}  // namespace vk::dotenv
