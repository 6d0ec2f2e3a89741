#pragma once
// What the tests of every layer share: the accounts they sign in with, a throw-away folder,
// the request bodies of a device and an account, and percent-encoding.
#include <nlohmann/json.hpp>
#include <string>

namespace vk::test {

inline constexpr const char* kAdminEmail = "admin@vrelkorden.example";
inline constexpr const char* kAdminPassword = "admin-test-pass-1";
inline constexpr const char* kUserEmail = "user@vrelkorden.example";
inline constexpr const char* kUserPassword = "user-test-pass-1";
// Newest record of the small demo fleet the tests start with.
inline constexpr const char* kDemoTime = "2026-03-01T12:00:00Z";

// A folder under the temporary directory, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A compact JSON body for a device with the given unique ID.
nlohmann::json device_body(const std::string& unique_id, const std::string& name = "Test car");

// A compact JSON body for a user account, every field given.
nlohmann::json user_body(const std::string& email, const std::string& password,
                         bool administrator = false);

// The sign-in request's body.
std::string login_body(const std::string& email, const std::string& password);

// Percent-encodes one path segment or query value.
std::string encode(const std::string& text);

}  // namespace vk::test
