/*
 * Builds the ApplicationContext from compile-time constants and the config helpers. On the way it
 * checks that the version parses as a semantic version and that the development address parses as
 * an origin, so either mistake throws while the context is built.
 */
#include "application_context.hpp"

#include <stdexcept>

#include "shell/origin.hpp"

namespace vk::config {
namespace {

// Throws rather than returning an empty version, so a bad kVersion stops the context build.
shell::SemVer parsed_version() {
  auto version = shell::SemVer::parse(kVersion);
  if (!version) {
    throw std::runtime_error(std::string("version ") + kVersion + " is not a semantic version");
  }
  return *version;
}

}  // namespace

shell::ApplicationContext build_application_context() {
#ifdef VK_TEST_HOOKS
  // Test builds only: lets the end-to-end run see a failing start-up.
  if (std::getenv("VK_TEST_FAIL_CONTEXT") != nullptr) {
    throw std::runtime_error("context build failed on request");
  }
#endif
  shell::ApplicationContext context;
  context.product_name = kProductName;
  context.version = kVersion;
  context.identifier = kIdentifier;
  context.windows = window_configs();
  context.content_security_policy = std::nullopt;  // pages carry no policy

  context.build.dev_url = "http://localhost:1420/";
  if (!shell::Origin::of(context.build.dev_url)) {
    throw std::runtime_error("the development address is not a URL");
  }
  context.build.frontend_dist = "../dist";
  context.build.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"};

  context.plugin_settings = plugin_settings();

  context.package.name = kProductName;
  context.package.version = parsed_version();
  context.package.authors = "you";
  context.package.description = "Desktop app";
  context.package.package_name = "vrel-korden";

  context.default_window_icon = default_window_icon();
  // The table is static; the context only points at it.
  context.assets =
      std::shared_ptr<const shell::Assets>(std::shared_ptr<void>(), &embedded_assets());
  return context;
}

}  // namespace vk::config
