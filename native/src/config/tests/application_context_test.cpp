/*
 * Checks build_application_context against fixed expectations: identity, version and package
 * fields, and both window definitions with every other option at its default. It also checks the
 * updater-only plugin settings, and compares the embedded assets byte for byte with the front
 * end's build directory on disk.
 */
#include "config/application_context.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using vk::config::build_application_context;

// Throws when no window has the label, since a reference cannot express "none"; gtest then reports
// the test as failed.
const shell::WindowConfig& window(const shell::ApplicationContext& context,
                                  const std::string& label) {
  for (const auto& w : context.windows) {
    if (w.label == label) {
      return w;
    }
  }
  throw std::runtime_error("no window " + label);
}

TEST(ApplicationContext, CarriesIdentityVersionAndPackage) {
  const auto context = build_application_context();
  EXPECT_EQ(context.product_name, "vrel-korden-staging");
  EXPECT_EQ(context.identifier, "id.quintrel.vrelkorden");
  EXPECT_EQ(context.version, "1.1.1-rc1");
  EXPECT_EQ(context.package.version, (shell::SemVer{1, 1, 1, "rc1", ""}));
  EXPECT_EQ(context.package.package_name, "vrel-korden");
  EXPECT_EQ(context.package.authors, "you");
  EXPECT_EQ(context.package.description.size(), 11u);
  EXPECT_FALSE(context.content_security_policy);
  EXPECT_EQ(context.build.bundle_icons.size(), 5u);
  // 4096 is 32 × 32 pixels times 4 RGBA bytes.
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
}

TEST(ApplicationContext, DefinesTheMainAndSplashWindows) {
  const auto context = build_application_context();
  ASSERT_EQ(context.windows.size(), 2u);
  EXPECT_EQ(context.windows[0].label, "main");  // main first

  const auto& main = window(context, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Vrel Korden - 1.1.1-rc1");
  EXPECT_EQ(main.width, 1024);
  EXPECT_EQ(main.height, 768);
  EXPECT_TRUE(main.center && main.resizable && main.decorations);
  EXPECT_FALSE(main.visible || main.transparent);

  const auto& splash = window(context, "main-splash");
  EXPECT_EQ(splash.url, "/splashscreen");
  EXPECT_FALSE(splash.title);
  EXPECT_EQ(splash.width, 200);
  EXPECT_EQ(splash.height, 300);
  EXPECT_TRUE(splash.visible && splash.center && splash.transparent);
  EXPECT_FALSE(splash.resizable || splash.decorations);

  // Everything else is at the defaults, the same for both.
  for (const auto* w : {&main, &splash}) {
    EXPECT_TRUE(w->create && w->focus && w->closable && w->maximizable && w->minimizable &&
                w->shadow && w->drag_drop_enabled);
    EXPECT_FALSE(w->fullscreen || w->maximized || w->always_on_top || w->always_on_bottom ||
                 w->skip_taskbar || w->incognito || w->zoom_hotkeys_enabled ||
                 w->use_https_scheme || w->content_protected || w->visible_on_all_workspaces);
    EXPECT_FALSE(w->x || w->y || w->min_width || w->max_height || w->user_agent || w->parent ||
                 w->devtools || w->background_color || w->theme || w->window_effects);
    EXPECT_EQ(w->title_bar_style, shell::TitleBarStyle::Visible);
  }
}

TEST(ApplicationContext, GivesTheUpdaterItsSettingsOnly) {
  const auto settings = build_application_context().plugin_settings;
  ASSERT_EQ(settings.size(), 1u);
  const auto& updater = settings.at("updater");
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater.items()) {
    keys.push_back(key);
  }
  // nlohmann::json keeps object keys sorted, which for these names is also the order they are
  // written in.
  EXPECT_EQ(keys, (std::vector<std::string>{"active", "dialog", "endpoints", "pubkey", "windows"}));
  // VK_EXPECTED_ENDPOINT is a define separate from VK_UPDATE_ENDPOINT, so the value compiled in is
  // compared with the one the build says it should be.
  EXPECT_EQ(updater["endpoints"], nlohmann::json::array({VK_EXPECTED_ENDPOINT}));
  EXPECT_EQ(updater["windows"], (nlohmann::json{{"installMode", "passive"}}));
}

TEST(EmbeddedAssets, HoldEveryFileOfTheFrontEndExactly) {
  const auto context = build_application_context();
  const shell::Assets& assets = *context.assets;
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Reads every regular file under the dist directory into a map keyed by asset_key of its
  // relative path, such as "/icon.png" as looked up at the end.
  for (const auto& entry : fs::recursive_directory_iterator(VK_EMBEDDED_DIST)) {
    if (entry.is_regular_file()) {
      auto& content = files[shell::asset_key(
          entry.path().lexically_relative(VK_EMBEDDED_DIST).generic_string())];
      content.resize(static_cast<std::size_t>(entry.file_size()));
      std::ifstream(entry.path(), std::ios::binary)
          .read(reinterpret_cast<char*>(content.data()),
                static_cast<std::streamsize>(content.size()));
    }
  }
  // Equal counts, plus every entry being found on disk below, mean the table has no extra file and
  // no missing one.
  ASSERT_EQ(assets.asset_entries().size(), files.size());
  // Keyed by views of the bytes: a map keyed by byte vectors trips a false
  // -Wstringop-overread in GCC 12 at -O3.
  std::map<std::string_view, const std::uint8_t*> stream_of_content;
  for (const auto& entry : assets.asset_entries()) {
    const auto& content = files.at(std::string(entry.path));
    EXPECT_EQ(assets.find_asset(entry.path), content) << entry.path;
    // Identical files share one stored stream.
    const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
    // The first file with given content records its stream pointer; a later file with the same
    // bytes must reuse it, so two identical files point at one stored stream.
    auto [it, fresh] = stream_of_content.emplace(bytes, entry.stored.data());
    EXPECT_EQ(it->second, entry.stored.data()) << entry.path;
  }
  // One hash for the one inline script of index.html: "'sha256-" is 8 characters, and a
  // 44-character base64 SHA-256 digest plus the closing quote make 53.
  const auto hashes = assets.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].size(), 53u);
  EXPECT_TRUE(hashes[0].starts_with("'sha256-"));

  // The routes of the single-page front end all get the page.
  const auto index = assets.find_asset("/index.html");
  // Paths with no file of their own, such as /dashboard, resolve to the index page, which the
  // single-page front end routes itself.
  for (const char* route : {"/", "/splashscreen", "/dashboard", "/login"}) {
    auto resolved = shell::resolve_asset(assets, route);
    ASSERT_TRUE(resolved) << route;
    EXPECT_EQ(resolved->bytes, index) << route;
  }
  // Unlike those routes, a real file is found as its own bytes.
  EXPECT_EQ(assets.find_asset("/icon.png"), files.at("/icon.png"));
}

}  // namespace
