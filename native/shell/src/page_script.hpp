#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// The script put into the top frame of every page of the application's own
// content before its scripts: the page API, then each plugin's script in order.
// key proves to the shell that a call came through this script.
std::string page_script(std::string_view key, const std::vector<std::string>& plugin_scripts);

// The script that hands one event to the page's listeners.
std::string event_script(std::string_view event, const nlohmann::json& payload);

}  // namespace shell
