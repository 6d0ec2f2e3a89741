#pragma once

#include <string>

#include "service/records.hpp"

// The values the whole host shares for the life of the process: the backend base URL,
// the session credentials the page hands over after sign-in, and the label of the window
// the page declares current. Each is created on first use and has its own lock, held
// only to copy or replace the text.
namespace vk::services {

// "http://<backend host>:3100". The first call loads ".env" once more (for the HTTP
// client's proxy settings); the URL itself never depends on it.
std::string get_base_url();
// The bearer token without "Bearer "; empty until the first set_credentials.
std::string get_token();

// Replaces e-mail, password and token one after another; always true.
bool set_credentials(const SetCredentialsRequest& data);
// True when both e-mail and password are non-empty; the token plays no part.
bool check_credentials();
// Any text, not only a known window label; always true.
bool set_window(std::string window);
// "main-splash" until the first set_window.
std::string current_window();

}  // namespace vk::services
