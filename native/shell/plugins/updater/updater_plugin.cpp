/*
 * Serves the updater's commands. check reads a manifest from the configured endpoints, download
 * fetches and verifies the installer, install starts it, and download_and_install does both and
 * then exits the host. Each command's work runs on its own thread launched by start, which also
 * joins threads that have finished. The update found by the latest check is kept in found_ under
 * mutex_ with a rid, and download and install name it by that rid. A later check therefore makes
 * older rids stale. The destructor raises cancel_, which fetch_url is given so it can abort
 * transfers, and joins every thread.
 */
#include "plugins/updater/updater_plugin.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "plugins/common/call.hpp"
#include "plugins/updater/installer.hpp"
#include "plugins/updater/minisign.hpp"
#include "plugins/updater/transfer.hpp"

namespace shell::plugins {

using json = nlohmann::json;

namespace {

constexpr std::string_view kProgressEvent = "updater://progress";
// That is 1,048,576 bytes for a manifest and 1,073,741,824 bytes for an installer. fetch_url fails
// with TooLarge when a body grows past its limit.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
constexpr std::size_t kMaxInstallerBytes = std::size_t{1} << 30;

// Only an integer "rid" counts. A missing, fractional or text rid gives nothing, and the caller
// then replies with an error.
std::optional<int> rid_of(const PluginCall& call) {
  const auto& args = arguments_object(call);
  const auto it = args.find("rid");
  if (it == args.end() || !it->is_number_integer()) {
    return std::nullopt;
  }
  return it->get<int>();
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(json settings, UpdaterTestHooks hooks)
    : raw_settings_(std::move(settings)), hooks_(std::move(hooks)) {}

// cancel_ is raised before joining so that fetch_url, which is passed it, can abort running
// transfers. The threads are moved out under the lock and joined outside it, because a worker
// still running may need mutex_ to finish.
UpdaterPlugin::~UpdaterPlugin() {
  cancel_ = true;
  std::vector<Worker> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) {
    t.thread.join();
  }
}

vk::Expected<void> UpdaterPlugin::setup(PluginHost& host) {
  host_ = &host;
  auto parsed = parse_updater_settings(raw_settings_.is_null() ? json::object() : raw_settings_);
  if (!parsed) {
    return std::move(parsed).error();
  }
  settings_ = std::move(parsed).value();
  return {};
}

// Threads whose done flag is set are moved out under the lock and joined after it is released.
// Each flag is set only after its work returned, so those joins end at once. stable_partition
// keeps the running threads in their order.
void UpdaterPlugin::start(std::function<void()> work) {
  std::vector<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    const auto split = std::stable_partition(threads_.begin(), threads_.end(),
                                             [](const Worker& w) { return !w.done->load(); });
    finished.assign(std::make_move_iterator(split), std::make_move_iterator(threads_.end()));
    threads_.erase(split, threads_.end());
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back(Worker{std::thread([work = std::move(work), done] {
                                work();
                                *done = true;
                              }),
                              done});
  }
  for (auto& w : finished) {
    w.thread.join();  // already at its end
  }
}

// The caller holds mutex_. Only the kept update's rid matches. A positive rid below next_rid_ is
// reported as replaced, for example rid 1 after a second check handed out rid 2. Any other rid is
// reported as unknown.
vk::Expected<UpdaterPlugin::Found*> UpdaterPlugin::found_locked(int rid) {
  if (found_ && found_->rid == rid) {
    return &*found_;
  }
  if (rid > 0 && rid < next_rid_) {
    return vk::Failure{"the update with the rid " + std::to_string(rid) +
                       " is no longer current: a later update check replaced it"};
  }
  return vk::Failure{"no checked update has the rid " + std::to_string(rid)};
}

bool UpdaterPlugin::handle(PluginCall call) {
  if (call.command == "check") {
    check(std::move(call));
  } else if (call.command == "download") {
    fetch_and_install(std::move(call), Steps::Download);
  } else if (call.command == "install") {
    fetch_and_install(std::move(call), Steps::Install);
  } else if (call.command == "download_and_install") {
    fetch_and_install(std::move(call), Steps::Both);
  } else {
    return false;
  }
  return true;
}

// Endpoints are tried in order, and the first manifest that reads successfully ends the check.
// Each failure is remembered, and only the last one is sent back when every endpoint fails.
void UpdaterPlugin::check(PluginCall call) {
  start([this, call = std::move(call)] {
    const auto current = SemVer::parse(host_->version());
    if (!current) {
      reply_error(call.responder,
                  "the application's version is not a semantic version: " + host_->version());
      return;
    }
    if (settings_.endpoints.empty()) {
      reply_error(call.responder, "the updater has no endpoint configured");
      return;
    }
    std::string last_error;
    for (const auto& endpoint : settings_.endpoints) {
      if (!is_https(endpoint) && !settings_.dangerous_insecure_transport) {
        last_error = "the update endpoint is not HTTPS: " + endpoint;
        continue;
      }
      TransferOptions options;
      options.allow_http = settings_.dangerous_insecure_transport;
      options.ca_file = hooks_.ca_file;
      options.max_bytes = kMaxManifestBytes;
      options.deadline = hooks_.manifest_deadline.value_or(kManifestDeadline);
      options.cancel = &cancel_;
      auto fetched = fetch_url(endpoint, options);
      if (!fetched) {
        last_error = fetched.error().description();
        continue;
      }
      auto read = read_manifest(fetched.value(), *current, updater_platform_key());
      if (!read) {
        last_error = std::move(read).error().text;
        continue;
      }
      auto& release = read.value();
      // With no newer version the kept update is dropped, so its rid becomes stale, and the reply
      // is null.
      if (!release) {
        {
          std::lock_guard lock(mutex_);
          found_.reset();
        }
        reply_value(call.responder, nullptr);
        return;
      }
      json reply{{"available", true},
                 {"currentVersion", host_->version()},
                 {"version", release->version_text},
                 {"date", release->pub_date ? json(*release->pub_date) : json(nullptr)},
                 {"body", release->notes}};
      {
        // The same download found again keeps its rid (both windows check at start), and
        // what was downloaded of it; anything else takes the place of what was kept.
        std::lock_guard lock(mutex_);
        if (found_ && found_->release.url == release->url &&
            found_->release.signature == release->signature) {
          found_->release = std::move(*release);
        } else {
          // A fresh rid comes from next_rid_, and any bytes downloaded for the update it replaces
          // are discarded with it.
          found_ = Found{next_rid_++, std::move(*release), std::nullopt};
        }
        reply["rid"] = found_->rid;
      }
      reply_value(call.responder, reply);
      return;
    }
    reply_error(call.responder, last_error);
  });
}

void UpdaterPlugin::fetch_and_install(PluginCall call, Steps steps) {
  // The rid is checked before any thread starts, so a missing rid is answered at once on the
  // calling thread.
  const auto rid = rid_of(call);
  if (!rid) {
    reply_error(call.responder, "the updater call needs the \"rid\" of a checked update");
    return;
  }
  std::string label = call.window ? call.window->label() : std::string();
  start([this, steps, rid = *rid, label = std::move(label), call = std::move(call)] {
    if (steps != Steps::Install) {
      if (auto downloaded = download(rid, label); !downloaded) {
        reply_error(call.responder, downloaded.error().text);
        return;
      }
    }
    if (steps != Steps::Download) {
      if (auto installed = install(rid); !installed) {
        reply_error(call.responder, installed.error().text);
        return;
      }
      reply_value(call.responder, nullptr);
      // The reply is sent before the host exits with status 0, so the caller hears of the
      // installer's start.
      host_->exit(0);
      return;
    }
    reply_value(call.responder, nullptr);
  });
}

// The release is copied out under the lock, so the long transfer and the verification run without
// holding mutex_. The lock is taken again only to store the bytes.
vk::Expected<void> UpdaterPlugin::download(int rid, const std::string& window_label) {
  UpdateRelease release;
  {
    std::lock_guard lock(mutex_);
    auto found = found_locked(rid);
    if (!found) {
      return std::move(found).error();
    }
    release = found.value()->release;
  }
  if (!is_https(release.url) && !settings_.dangerous_insecure_transport) {
    return vk::Failure{"the update download is not HTTPS: " + release.url};
  }
  // The public key is parsed before any transfer, so a bad key fails without downloading anything.
  auto key = MinisignKey::parse(settings_.pubkey);
  if (!key) {
    return std::move(key).error();
  }
  TransferOptions options;
  options.allow_http = settings_.dangerous_insecure_transport;
  options.ca_file = hooks_.ca_file;
  options.max_bytes = kMaxInstallerBytes;
  options.deadline = hooks_.installer_deadline.value_or(kInstallerDeadline);
  options.cancel = &cancel_;
  // These callbacks capture by reference. That holds because they run only inside the fetch_url
  // call below, while window_label is still alive.
  options.on_start = [&](std::optional<std::uint64_t> length) {
    host_->emit(kProgressEvent,
                {{"event", "Started"}, {"contentLength", length ? json(*length) : json(nullptr)}},
                window_label);
  };
  options.on_chunk = [&](std::size_t n) {
    host_->emit(kProgressEvent, {{"event", "Progress"}, {"chunkLength", n}}, window_label);
  };
  auto fetched = fetch_url(release.url, options);
  if (!fetched) {
    return vk::Failure{fetched.error().description()};
  }
  host_->emit(kProgressEvent, {{"event", "Finished"}}, window_label);
  auto bytes = std::move(fetched).value();
  // Bytes are stored only after the signature verifies, so install never reads bytes that failed
  // the check.
  if (auto verified = minisign_verify(key.value(), release.signature, bytes); !verified) {
    return verified;
  }
  std::lock_guard lock(mutex_);
  auto found = found_locked(rid);
  if (!found) {
    return std::move(found).error();  // replaced while it downloaded
  }
  found.value()->verified_bytes = std::move(bytes);
  return {};
}

vk::Expected<void> UpdaterPlugin::install(int rid) {
  std::string bytes;
  std::string name;
  {
    std::lock_guard lock(mutex_);
    auto found = found_locked(rid);
    if (!found) {
      return std::move(found).error();
    }
    if (!found.value()->verified_bytes) {
      return vk::Failure{"the update with the rid " + std::to_string(rid) +
                         " has not been downloaded"};
    }
    bytes = *found.value()->verified_bytes;
    name = installer_file_name(found.value()->release.url);
  }
  // installing_ lets a single install start. It is cleared again only when starting fails, so
  // after a successful start every further install is refused.
  if (installing_.exchange(true)) {
    return vk::Failure{"an update is already being installed"};
  }
  // Below the data folder rather than the temporary one, which may forbid running programs.
  const std::string below = host_->data_dir().empty()
                                ? std::filesystem::temp_directory_path().string()
                                : host_->data_dir() + "/updates";
  // The arguments come from the configured install mode followed by the extra arguments. On
  // failure the flag is reset so that a later call can try again.
  if (auto started = start_installer(
          bytes, name, installer_arguments(settings_.install_mode, settings_.installer_args),
          below);
      !started) {
    installing_ = false;
    return started;
  }
  return {};
}

}  // namespace shell::plugins
