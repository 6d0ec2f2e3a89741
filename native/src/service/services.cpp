#include "service/services.hpp"

#include <mutex>

#include "dotenv/dotenv.hpp"

#ifndef VK_BACKEND_HOST
#error "VK_BACKEND_HOST must name the backend host"
#endif

namespace vk::services {
namespace {

struct SharedText {
  explicit SharedText(std::string initial) : text(std::move(initial)) {}
  std::mutex mutex;
  std::string text;

  std::string copy() {
    std::lock_guard lock(mutex);
    return text;
  }
  void replace(std::string value) {
    std::lock_guard lock(mutex);
    text = std::move(value);
  }
};

// Each value is built on first use, exactly once even when threads race for it, and is
// never destroyed: detached tasks may still read it while the process ends.
SharedText& base_url() {
  static SharedText* value = [] {
    (void)dotenv::load();
    return new SharedText("http://" VK_BACKEND_HOST ":3100");
  }();
  return *value;
}

SharedText& email() {
  static SharedText* value = new SharedText("");
  return *value;
}

SharedText& password() {
  static SharedText* value = new SharedText("");
  return *value;
}

SharedText& token() {
  static SharedText* value = new SharedText("");
  return *value;
}

SharedText& window_label() {
  static SharedText* value = new SharedText("main-splash");
  return *value;
}

}  // namespace

std::string get_base_url() {
  return base_url().copy();
}

std::string get_token() {
  return token().copy();
}

bool set_credentials(const SetCredentialsRequest& data) {
  email().replace(data.email);
  password().replace(data.password);
  token().replace(data.token);
  return true;
}

bool check_credentials() {
  // The only nesting of these locks: EMAIL, then PASSWORD.
  SharedText& mail = email();
  std::lock_guard mail_lock(mail.mutex);
  const std::string password_copy = password().copy();
  return !mail.text.empty() && !password_copy.empty();
}

bool set_window(std::string window) {
  window_label().replace(std::move(window));
  return true;
}

std::string current_window() {
  return window_label().copy();
}

}  // namespace vk::services
