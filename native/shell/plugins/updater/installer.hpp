#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace shell::plugins {

// Writes the verified bytes to a new file in a new private folder below `below` (made when
// missing), makes it executable and starts it detached (its own session, input from
// /dev/null) with these arguments. The program started is exactly those bytes. Nothing on
// success, else what failed.
vk::Expected<void> start_installer(std::string_view bytes, std::string_view file_name,
                                   const std::vector<std::string>& args, const std::string& below);

// The installer arguments of an install mode: "--passive", "--basic-ui" or "--quiet",
// then the configured extra arguments.
std::vector<std::string> installer_arguments(const std::string& install_mode,
                                             const std::vector<std::string>& extra);

// A safe file name from the last path segment of a URL ("installer" when none is usable).
std::string installer_file_name(std::string_view url);

}  // namespace shell::plugins
