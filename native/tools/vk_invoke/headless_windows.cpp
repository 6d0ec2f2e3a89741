/*
 * Provides screenless windows so commands can run without a GUI. Each Window keeps its visible and
 * closed flags under its own mutex and holds only a weak pointer to the Windows set, which owns
 * the windows by label under a separate mutex. Closing a window marks it closed and removes it
 * from the set. The set starts with "main" hidden and "main-splash" shown.
 */
#include "headless_windows.hpp"

namespace vk::headless {

Window::Window(std::string label, bool visible, std::weak_ptr<Windows> windows)
    : label_(std::move(label)), visible_(visible), windows_(std::move(windows)) {}

vk::Expected<void> Window::close() {
  {
    std::lock_guard lock(mutex_);
    // A second close is a successful no-op.
    if (closed_) {
      return {};
    }
    closed_ = true;
    visible_ = false;
  }
  // The window's lock is released before remove takes the set's lock, so the two mutexes are never
  // held together.
  if (auto windows = windows_.lock()) {
    windows->remove(label_);
  }
  return {};
}

vk::Expected<void> Window::show() {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return vk::Failure{"window `" + label_ + "` is closed"};
  }
  visible_ = true;
  return {};
}

std::shared_ptr<shell::Window> Window::find_window(std::string_view label) const {
  auto windows = windows_.lock();
  // Once the set is gone, every lookup gives null.
  return windows ? windows->find(label) : nullptr;
}

bool Window::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

bool Window::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::shared_ptr<Windows> Windows::create_application_windows() {
  auto windows = std::make_shared<Windows>();
  windows->add(std::make_shared<Window>("main", false, windows));
  windows->add(std::make_shared<Window>("main-splash", true, windows));
  return windows;
}

std::shared_ptr<Window> Windows::find(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void Windows::add(std::shared_ptr<Window> window) {
  std::lock_guard lock(mutex_);
  const std::string label = window->label();
  // A window with an existing label replaces the old one.
  windows_[label] = std::move(window);
}

void Windows::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it != windows_.end()) {
    windows_.erase(it);
  }
}

}  // namespace vk::headless
