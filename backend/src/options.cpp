/*
 * Turns the program's arguments into Options in one pass: each flag, its value inline after = or
 * in the next argument, sets a field, stops with an error text, or asks for help. Repeating a flag
 * overwrites it, except --server-name, which appends. Only after every flag are gaps filled from
 * environment variables, so a flag always beats its variable.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace vk {
namespace {

// The whole text must be a base-10 integer within [low, high]: "80" passes for a port, "80x" fails
// as parsing stops before the end, "" fails to parse, "70000" fails the range.
std::optional<std::int64_t> whole_number(const std::string& text, std::int64_t low,
                                         std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// An empty variable counts as unset, so VK_ADMIN_PASSWORD= leaves the password unset rather than
// empty.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

// XDG_DATA_HOME first, then HOME with .local/share, then the working directory; HOME=/home/u alone
// gives /home/u/.local/share/vrel-korden/backend.sqlite3.
std::string default_db_path() {
  std::filesystem::path base(".");
  if (const auto xdg = environment("XDG_DATA_HOME")) {
    base = *xdg;
  } else if (const auto home = environment("HOME")) {
    base = std::filesystem::path(*home) / ".local" / "share";
  }
  return (base / "vrel-korden" / "backend.sqlite3").string();
}

}  // namespace

std::string usage_text() {
  return R"(usage: vk-backend [flags]

The Vrel Korden tracking backend: a JSON REST service under /api/v1 and /api/v2.

  --listen ADDRESS          address to listen on (default 127.0.0.1)
  --port N                  port to listen on (default 3100; 0 picks a free one)
  --db FILE                 SQLite database file (default
                            $XDG_DATA_HOME/vrel-korden/backend.sqlite3)
  --admin-email EMAIL       e-mail of the administrator created in an empty database
                            (default admin@vrelkorden.example; env VK_ADMIN_EMAIL)
  --admin-password TEXT     that administrator's password (env VK_ADMIN_PASSWORD; when
                            neither is given one is generated and shown once)
  --demo                    fill a fresh database with the demo fleet
  --demo-user-password TEXT password of the demo's non-administrator user@vrelkorden.example
                            (env VK_DEMO_USER_PASSWORD; generated and shown once if unset)
  --demo-devices N          devices of the demo fleet (default 200)
  --demo-records N          history records per demo device (default 200 to 400)
  --demo-time TIME          RFC 3339 time of the newest demo record (default: now)
  --token-ttl SECONDS       lifetime of a sign-in token (default 43200)
  --threads N               requests worked on at once (default 32)
  --server-name NAME        a host name requests may name in Host besides the listen
                            address (repeatable; env VK_SERVER_NAMES, comma-separated)
  --quiet                   no request log
  --help                    this text
)";
}

std::variant<Options, HelpRequested, std::string> parse_options(
    const std::vector<std::string>& args) {
  Options options;
  std::optional<std::string> db_path;
  std::optional<std::string> admin_email;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inline_value;
    // Only a flag starting with -- splits, at its first =: "--db=a=b" gives flag "--db" and value
    // "a=b"; "-h" is never split.
    if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = flag.substr(eq + 1);
      flag.resize(eq);
    }
    // An inline value wins; otherwise the next argument is taken and i advanced past it whatever
    // it is, so "--db --quiet" uses "--quiet" as the path.
    const auto value = [&]() -> std::optional<std::string> {
      if (inline_value) {
        return inline_value;
      }
      if (i + 1 < args.size()) {
        return args[++i];
      }
      return std::nullopt;
    };
    const auto number = [&](std::int64_t low, std::int64_t high) -> std::optional<std::int64_t> {
      const auto text = value();
      return text ? whole_number(*text, low, high) : std::nullopt;
    };

    if (flag == "--help" || flag == "-h") {
      return HelpRequested{};
    }
    // Switches never take the next argument, and "--quiet=1" is refused rather than ignored.
    if (flag == "--demo" || flag == "--quiet") {
      if (inline_value) {
        return flag + " takes no value";
      }
      (flag == "--demo" ? options.demo : options.quiet) = true;
      continue;
    }
    if (flag == "--listen" || flag == "--db" || flag == "--admin-email" ||
        flag == "--admin-password" || flag == "--demo-user-password" || flag == "--demo-time" ||
        flag == "--server-name") {
      const auto text = value();
      if (!text || text->empty()) {
        return flag + " needs a value";
      }
      if (flag == "--listen") {
        options.listen = *text;
      } else if (flag == "--db") {
        db_path = *text;
      } else if (flag == "--admin-email") {
        admin_email = *text;
      } else if (flag == "--admin-password") {
        options.admin_password = *text;
      } else if (flag == "--server-name") {
        options.server_names.push_back(*text);
      } else if (flag == "--demo-user-password") {
        options.demo_user_password = *text;
      } else {
        options.demo_time = parse_instant(*text);
        if (!options.demo_time) {
          return "--demo-time needs an RFC 3339 date and time with an offset";
        }
      }
      continue;
    }
    if (flag == "--port") {
      const auto port = number(0, 65535);
      if (!port) {
        return "--port needs a number from 0 to 65535";
      }
      options.port = static_cast<int>(*port);
    } else if (flag == "--demo-devices") {
      const auto n = number(0, 10'000'000);
      if (!n) {
        return "--demo-devices needs a number from 0 to 10000000";
      }
      options.demo_devices = *n;
    } else if (flag == "--demo-records") {
      // Stored as is: an empty result only comes from a bad value, which returns at once, so the
      // field's emptiness otherwise means the default.
      options.demo_records = number(0, 100'000);
      if (!options.demo_records) {
        return "--demo-records needs a number from 0 to 100000";
      }
    } else if (flag == "--token-ttl") {
      // The upper bound is ten years of seconds, 10 × 365 × 86400 = 315360000.
      const auto n = number(1, 10LL * 365 * 86400);
      if (!n) {
        return "--token-ttl needs a number of seconds from 1 up";
      }
      options.token_ttl_seconds = *n;
    } else if (flag == "--threads") {
      const auto n = number(1, 1024);
      if (!n) {
        return "--threads needs a number from 1 to 1024";
      }
      options.threads = static_cast<int>(*n);
    } else {
      return "unknown flag " + flag + " (see --help)";
    }
  }
  // --db has no environment variable; only the flag replaces the computed default.
  options.db_path = db_path ? *db_path : default_db_path();
  if (admin_email) {
    options.admin_email = *admin_email;
  } else if (const auto env = environment("VK_ADMIN_EMAIL")) {
    options.admin_email = *env;
  }
  if (!options.admin_password) {
    options.admin_password = environment("VK_ADMIN_PASSWORD");
  }
  if (!options.demo_user_password) {
    options.demo_user_password = environment("VK_DEMO_USER_PASSWORD");
  }
  // Any --server-name flag shuts out VK_SERVER_NAMES entirely rather than adding to it.
  if (options.server_names.empty()) {
    if (const auto env = environment("VK_SERVER_NAMES")) {
      std::size_t start = 0;
      // The <= reads the piece after the last comma, with npos clamped to size: "a, b," gives "a",
      // " b" trimmed to "b", and a skipped empty piece, then start 6 passes size 5.
      while (start <= env->size()) {
        const std::size_t comma = std::min(env->find(',', start), env->size());
        std::string name = env->substr(start, comma - start);
        // An all-blank piece gets npos from find_first_not_of and is emptied; the second erase
        // then removes nothing.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (!name.empty()) {
          options.server_names.push_back(std::move(name));
        }
        start = comma + 1;
      }
    }
  }
  return options;
}

}  // namespace vk
