/*
 * Turns the updater's configuration object and a server's update manifest into typed structs, or
 * into a sentence saying what is wrong. parse_updater_settings checks key by key and reads each
 * camelCase key or its kebab-case alias through member. Absent keys keep their defaults.
 * read_manifest checks the manifest's shape and compares its version with the running one through
 * precedence. Only for a newer version does it look up the entry under the key from
 * updater_platform_key.
 */
#include "plugins/updater/settings.hpp"

#include "base/json_reader.hpp"

namespace shell::plugins {

using json = nlohmann::json;

namespace {

// The primary name is looked up before the alias, so when both spellings are present the primary
// one wins. Null means neither is present.
const json* member(const json& object, const char* name, const char* alias = nullptr) {
  if (auto it = object.find(name); it != object.end()) {
    return &*it;
  }
  if (alias) {
    if (auto it = object.find(alias); it != object.end()) {
      return &*it;
    }
  }
  return nullptr;
}

}  // namespace

vk::Expected<UpdaterSettings> parse_updater_settings(const json& object) {
  if (!object.is_object()) {
    return vk::Failure{"the updater settings must be an object"};
  }
  UpdaterSettings settings;
  if (const auto* endpoints = member(object, "endpoints")) {
    if (!endpoints->is_array()) {
      return vk::Failure{"the updater's \"endpoints\" must be a list of URLs"};
    }
    for (const auto& endpoint : *endpoints) {
      // An endpoint counts as a URL merely by containing "://". Whether it is HTTPS is judged only
      // when the plugin fetches it.
      if (!endpoint.is_string() || endpoint.get<std::string>().find("://") == std::string::npos) {
        return vk::Failure{"the updater's \"endpoints\" must be a list of URLs"};
      }
      settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  if (const auto* pubkey = member(object, "pubkey")) {
    if (!pubkey->is_string()) {
      return vk::Failure{"the updater's \"pubkey\" must be a text"};
    }
    settings.pubkey = pubkey->get<std::string>();
  }
  if (const auto* insecure = member(object, "dangerousInsecureTransportProtocol",
                                    "dangerous-insecure-transport-protocol")) {
    if (!insecure->is_boolean()) {
      return vk::Failure{
          "the updater's \"dangerousInsecureTransportProtocol\" must be true or false"};
    }
    settings.dangerous_insecure_transport = insecure->get<bool>();
  }
  if (const auto* windows = member(object, "windows")) {
    if (!windows->is_object()) {
      return vk::Failure{"the updater's \"windows\" must be an object"};
    }
    if (const auto* mode = member(*windows, "installMode", "install-mode")) {
      // Only these three exact spellings pass. Any other case or value fails instead of falling
      // back to "passive".
      if (!mode->is_string() || (*mode != "passive" && *mode != "basicUi" && *mode != "quiet")) {
        return vk::Failure{
            "the updater's \"installMode\" must be \"passive\", \"basicUi\" or \"quiet\""};
      }
      settings.install_mode = mode->get<std::string>();
    }
    if (const auto* args = member(*windows, "installerArgs", "installer-args")) {
      if (!args->is_array()) {
        return vk::Failure{"the updater's \"installerArgs\" must be a list of texts"};
      }
      for (const auto& arg : *args) {
        if (!arg.is_string()) {
          return vk::Failure{"the updater's \"installerArgs\" must be a list of texts"};
        }
        settings.installer_args.push_back(arg.get<std::string>());
      }
    }
  }
  return settings;
}

// The architecture macro picks the key at compile time, so a binary always asks for the platform
// it was built for. On an architecture not listed here it asks for "linux-unknown".
std::string updater_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

vk::Expected<std::optional<UpdateRelease>> read_manifest(std::string_view text,
                                                         const SemVer& current,
                                                         const std::string& platform) {
  const auto read = vk::json_reader::read(text);
  // Excess nesting is reported with the reader's own text. Every other read failure gets the
  // generic message below.
  if (!read && read.error().kind == vk::json_reader::Error::Kind::too_deep) {
    return vk::Failure{"the update manifest is " + read.error().what};
  }
  if (!read || !read.value().is_object()) {
    return vk::Failure{"the update manifest is not a JSON object"};
  }
  const json& manifest = read.value();
  const auto version = manifest.find("version");
  if (version == manifest.end() || !version->is_string()) {
    return vk::Failure{"the update manifest has no \"version\" text"};
  }
  UpdateRelease release;
  release.version_text = version->get<std::string>();
  const auto parsed = SemVer::parse(release.version_text);
  if (!parsed) {
    return vk::Failure{"the update manifest's version is not a semantic version: " +
                       release.version_text};
  }
  release.version = *parsed;
  // A null "notes" reads as empty text, as an absent one does.
  if (const auto notes = manifest.find("notes"); notes != manifest.end()) {
    if (!notes->is_string() && !notes->is_null()) {
      return vk::Failure{"the update manifest's \"notes\" must be a text"};
    }
    release.notes = notes->is_string() ? notes->get<std::string>() : "";
  }
  if (const auto date = manifest.find("pub_date"); date != manifest.end()) {
    if (!date->is_string() && !date->is_null()) {
      return vk::Failure{"the update manifest's \"pub_date\" must be a text"};
    }
    if (date->is_string()) {
      release.pub_date = date->get<std::string>();
    }
  }
  // "platforms" is required even when no update follows, so a malformed manifest fails before the
  // version comparison.
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return vk::Failure{"the update manifest has no \"platforms\" object"};
  }
  // An equal or older version means no update, not an error. For example, manifest 1.2.0 against a
  // current 1.2.0 compares equal and returns an empty optional.
  if (precedence(release.version, current) <= 0) {
    return std::optional<UpdateRelease>{};
  }
  // Only a newer release needs this platform's entry. Its absence is reported as a failure rather
  // than as "no update".
  const auto entry = platforms->find(platform);
  if (entry == platforms->end() || !entry->is_object()) {
    return vk::Failure{"the update manifest has no download for " + platform};
  }
  const auto url = entry->find("url");
  const auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() ||
      !signature->is_string()) {
    return vk::Failure{"the update manifest's " + platform +
                       " entry needs the texts \"url\" and \"signature\""};
  }
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return std::optional<UpdateRelease>{std::move(release)};
}

}  // namespace shell::plugins
