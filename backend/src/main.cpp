// vk-backend: the tracking service the desktop host talks to.
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "api/routes.hpp"
#include "auth/passwords.hpp"
#include "bootstrap.hpp"
#include "db/schema.hpp"
#include "demo/demo_data.hpp"
#include "http/server.hpp"
#include "options.hpp"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "vk-backend: %s\n", message.c_str());
  return 1;
}

bool fill_demo(vk::db::Connection& db, const vk::Options& options) {
  vk::demo::DemoSettings settings;
  settings.devices = options.demo_devices;
  settings.records_per_device = options.demo_records;
  settings.newest = options.demo_time.value_or(vk::Instant{vk::now_instant().seconds, 0});
  const bool generated = !options.demo_user_password;
  const std::string password = generated ? vk::generate_password() : *options.demo_user_password;
  const auto hash = vk::hash_password(password);
  if (!hash) {
    std::fprintf(stderr, "vk-backend: cannot hash the demo user's password\n");
    return false;
  }
  settings.user_password_hash = *hash;
  // Shown before the fill is committed, so that no account is left whose password nobody has.
  std::optional<std::string> shown;
  if (generated) {
    settings.user_added = [&] {
      shown = vk::announce_generated_password(options.db_path, settings.user_email, password,
                                              "VK_DEMO_USER_PASSWORD");
      return shown.has_value();
    };
  }
  vk::demo::DemoSummary summary;
  try {
    summary = vk::demo::fill_demo(db, settings);
  } catch (const vk::db::Error&) {
    if (shown && !shown->empty()) {
      unlink(shown->c_str());
    }
    throw;
  }
  if (summary.refused) {
    return false;
  }
  if (!summary.filled) {
    std::fprintf(stderr, "the database holds data already; --demo left it as it was\n");
    return true;
  }
  std::fprintf(stderr, "demo fleet: %lld devices, %lld history records\n",
               static_cast<long long>(summary.devices), static_cast<long long>(summary.records));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = vk::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (std::holds_alternative<vk::HelpRequested>(parsed)) {
    std::fputs(vk::usage_text().c_str(), stdout);
    return 0;
  }
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    return fail(*problem);
  }
  const auto& options = std::get<vk::Options>(parsed);
  if (sodium_init() < 0) {
    return fail("libsodium cannot start");
  }

  // A client that hangs up before its reply has been written must cost one
  // failed write, not the whole server; so must a write past the file size limit.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  // Every thread started from here on inherits the blocked signals; main waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The database holds every password hash and every vehicle's history: whatever the umask,
  // what this process creates (the folder, the database, its -wal and -shm files) is its
  // owner's alone.
  umask(077);

  try {
    // Nothing is opened before the port is ours: a second instance on a taken port changes
    // no file.
    vk::db::Pool pool(options.db_path);
    vk::api::Api api(pool, vk::api::Settings{options.token_ttl_seconds});
    vk::Server server(api, options);
    const auto bound = server.bind();
    if (!bound) {
      return fail(bound.error().text);
    }
    if (const auto refusal = vk::prepare_database_files(options.db_path)) {
      return fail(*refusal);
    }
    {
      auto db = pool.acquire();
      vk::db::migrate(*db);
      if (!vk::bootstrap_administrator(*db, options)) {
        return 1;
      }
      if (options.demo && !fill_demo(*db, options)) {
        return 1;
      }
    }
    std::fprintf(stdout, "listening on http://%s:%d\n", options.listen.c_str(), bound.value());
    std::fflush(stdout);
    bool served = true;
    std::thread serving([&server, &served] {
      served = server.run();
      if (!served) {
        kill(getpid(), SIGTERM);  // wakes the wait below
      }
    });
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
    serving.join();
    if (!served) {
      return 1;
    }
    std::fprintf(stderr, "stopped\n");
  } catch (const vk::db::Error& failure) {
    return fail("cannot open the database " + options.db_path + ": " +
                vk::db::cause_in_words(failure, options.db_path));
  }
  return 0;
}
