#pragma once
// Command-line flags and the environment variables that stand in for the secret ones.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/instant.hpp"

namespace vk {

struct Options {
  std::string listen = "127.0.0.1";
  int port = 3100;  // 0 picks a free port and prints it
  std::string db_path;
  std::string admin_email = "admin@vrelkorden.example";
  std::optional<std::string> admin_password;
  bool demo = false;
  std::optional<std::string> demo_user_password;
  std::int64_t demo_devices = 200;
  std::optional<std::int64_t> demo_records;  // per device; by default 200 to 400
  std::optional<Instant> demo_time;          // newest demo record; by default the start time
  std::int64_t token_ttl_seconds = 12 * 3600;
  int threads = 32;
  bool quiet = false;                     // no request log
  std::vector<std::string> server_names;  // further names a request's Host may carry
};

struct HelpRequested {};

// Reads the flags after the program name, then fills what they left open from the
// environment (VK_ADMIN_EMAIL, VK_ADMIN_PASSWORD, VK_DEMO_USER_PASSWORD, VK_SERVER_NAMES) and the
// default database path under $XDG_DATA_HOME (or ~/.local/share). An error text on a bad flag.
std::variant<Options, HelpRequested, std::string> parse_options(
    const std::vector<std::string>& args);

std::string usage_text();

}  // namespace vk
