#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

#include "plugins/updater/semver.hpp"

namespace shell::plugins {

// The updater's settings, from the application configuration's "updater" object.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode = "passive";  // "passive", "basicUi" or "quiet"
  std::vector<std::string> installer_args;
  bool dangerous_insecure_transport = false;
};

// Unknown keys (such as "active" and "dialog") are ignored; both spellings of each key are
// read.
vk::Expected<UpdaterSettings> parse_updater_settings(const nlohmann::json& object);

// What a manifest says about one update for this platform.
struct UpdateRelease {
  SemVer version;
  std::string version_text;
  std::string notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
};

// The manifest's key for the platform this program was built for, e.g. "linux-x86_64".
std::string updater_platform_key();

// A manifest is valid when it is an object with a semantic "version", text "notes" and
// "pub_date" when present, and an object "platforms". The release is looked up only when
// the manifest's version is higher than current; nothing means no update.
vk::Expected<std::optional<UpdateRelease>> read_manifest(std::string_view text,
                                                         const SemVer& current,
                                                         const std::string& platform);

}  // namespace shell::plugins
