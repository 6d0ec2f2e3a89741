#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/expected.hpp"

#include "shell/plugin.hpp"

namespace shell::plugins {

// The longest address opened, in bytes: the desktop's handler gets it as one argument of
// a new process, which the kernel caps at 128 KiB.
inline constexpr std::size_t kMaxAddressBytes = 64 * 1024;

// Nothing when the address may be opened (an "http://", "https://", "mailto:" or "tel:"
// address without blanks or control characters, at most kMaxAddressBytes), else the
// refusal text.
vk::Expected<void> open_refusal(std::string_view address);

// "shell": opens web, mail and phone addresses with the desktop's default handler. Its page
// script sends links with target "_blank" there instead of into a new web view.
class ShellPlugin : public Plugin {
 public:
  // Opens the address on the event-loop thread; gives an error text on failure.
  using Launcher = std::function<vk::Expected<void>(const std::string&)>;

  ShellPlugin();  // the desktop's default handler
  explicit ShellPlugin(Launcher launcher) : launcher_(std::move(launcher)) {}

  std::string_view name() const override { return "shell"; }
  std::string page_script() const override;
  bool handle(PluginCall call) override;

 private:
  Launcher launcher_;
};

}  // namespace shell::plugins
