#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

// Name of the script-message channel the page script posts calls on.
inline constexpr const char* kMessageChannel = "vkshell";

// The script put into the top frame of every page of the application's own
// content before its scripts: the page API, then each plugin's script in order.
// key proves to the shell that a call came through this script.
std::string page_script(std::string_view key, const std::vector<std::string>& plugin_scripts);

}  // namespace shell::gtk
