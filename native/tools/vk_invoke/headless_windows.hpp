#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/window.hpp"

namespace vk::headless {

class Windows;

// A window with no screen: it only remembers whether it is shown and whether it is open.
class Window final : public shell::Window {
 public:
  Window(std::string label, bool visible, std::weak_ptr<Windows> windows);

  const std::string& label() const override { return label_; }
  vk::Expected<void> close() override;
  vk::Expected<void> show() override;
  std::shared_ptr<shell::Window> find_window(std::string_view label) const override;

  bool visible() const;
  bool closed() const;

 private:
  std::string label_;
  mutable std::mutex mutex_;
  bool visible_;
  bool closed_ = false;
  std::weak_ptr<Windows> windows_;
};

// The application's windows as the configuration makes them: "main" hidden and
// "main-splash" shown. Closing a window takes it out of the set.
class Windows : public std::enable_shared_from_this<Windows> {
 public:
  static std::shared_ptr<Windows> create_application_windows();

  std::shared_ptr<Window> find(std::string_view label) const;
  void add(std::shared_ptr<Window> window);
  void remove(std::string_view label);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
};

}  // namespace vk::headless
