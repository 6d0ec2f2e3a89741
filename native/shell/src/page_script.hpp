#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// The script world the call channel lives in. Only the channel script runs there, and only
// in the top frame of the application's own content.
inline constexpr const char* kScriptWorld = "vkshell";
// The events on the top frame's document by which the page API and the channel script talk.
inline constexpr const char* kCallEvent = "vkshell:call";
inline constexpr const char* kReplyEvent = "vkshell:reply";

// The script that holds the call channel, put into kScriptWorld of the top frame before any
// page script runs. key proves to the shell that a call came through it.
std::string channel_script(std::string_view key);

// The script put into the top frame of every page of the application's own content, in the
// page's world, before its scripts: the page API, then each plugin's script in order.
std::string page_script(const std::vector<std::string>& plugin_scripts);

// The script that hands one event to the page's listeners.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace shell
