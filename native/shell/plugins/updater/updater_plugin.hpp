#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/updater/settings.hpp"
#include "shell/plugin.hpp"

namespace shell::plugins {

// Settings that only a test build gives: trust anchors for a loopback update server.
struct UpdaterTestHooks {
  std::string ca_file;
  // In place of kManifestDeadline and kInstallerDeadline, when set.
  std::optional<std::chrono::milliseconds> manifest_deadline = std::nullopt;
  std::optional<std::chrono::milliseconds> installer_deadline = std::nullopt;
};

// How long the manifest's and the installer's transfers may take in all (the installer may
// be up to 1 GiB); a server that sends slowly but never stops is given up on then.
inline constexpr std::chrono::milliseconds kManifestDeadline = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kInstallerDeadline = std::chrono::minutes(30);

// "updater": checks the configured manifest, downloads the installer of a newer version,
// verifies its Minisign signature and starts it, which ends the program with exit code 0.
// Transfers run on threads of their own, so no runtime worker waits on a download.
class UpdaterPlugin : public Plugin {
 public:
  explicit UpdaterPlugin(nlohmann::json settings, UpdaterTestHooks hooks = {});
  ~UpdaterPlugin() override;  // stops running transfers and waits for them

  std::string_view name() const override { return "updater"; }
  vk::Expected<void> setup(PluginHost& host) override;
  bool handle(PluginCall call) override;

 private:
  // What the latest check found: one release at most, so repeated checks keep nothing more.
  struct Found {
    int rid = 0;
    UpdateRelease release;
    std::optional<std::string> verified_bytes;
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  enum class Steps { Download, Install, Both };

  void check(PluginCall call);
  void fetch_and_install(PluginCall call, Steps steps);
  vk::Expected<void> download(int rid, const std::string& window_label);
  vk::Expected<void> install(int rid);
  void start(std::function<void()> work);
  // The kept release when it has this rid, else the text that refuses the call. Under mutex_.
  vk::Expected<Found*> found_locked(int rid);

  nlohmann::json raw_settings_;
  UpdaterTestHooks hooks_;
  UpdaterSettings settings_;
  std::mutex mutex_;
  std::optional<Found> found_;
  int next_rid_ = 1;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> installing_{false};
  std::vector<Worker> threads_;  // finished ones are joined as the next one starts
};

}  // namespace shell::plugins
