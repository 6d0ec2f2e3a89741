#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace shell {

// A web-view window as the application sees it; no GTK or WebKit type leaks here.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Queues the close to the event loop; gives an error text when the loop no longer runs.
  virtual vk::Expected<void> close() = 0;
  // Takes effect at once on the event-loop thread; showing a shown window changes nothing.
  virtual vk::Expected<void> show() = 0;
  // The way from any window to the application's windows.
  virtual std::shared_ptr<Window> find_window(std::string_view label) const = 0;
};

using WindowHandle = std::shared_ptr<Window>;

}  // namespace shell
