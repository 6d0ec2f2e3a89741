/*
 * Builds the fixtures the backend tests share: a uniquely named scratch folder that is created on
 * construction and deleted with its contents on destruction, complete JSON bodies for a device, a
 * user account and a sign-in, and a percent-encoder for path segments and query values. The body
 * builders return every field filled in, so a test can overwrite one key and dump the rest
 * unchanged. TempFolder cannot be copied, so each folder belongs to one object.
 */
#include "fixtures.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vk::test {

// Uses TMPDIR when it is set and not empty, otherwise /tmp. mkdtemp rewrites the six trailing X
// characters in place, which is why the pattern is a writable std::string rather than a literal.
TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vk-backend-test-XXXXXX";
  // When mkdtemp fails nothing was created, and throwing from the constructor means the destructor
  // never runs for an unset path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

// The error_code overload keeps a folder that is already gone, or only partly removable, from
// throwing out of a destructor.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// group_id starts as null, so tests that need group membership replace it with an array of ids
// before dumping.
nlohmann::json device_body(const std::string& unique_id, const std::string& name) {
  return nlohmann::json{{"name", name},
                        {"uniqueId", unique_id},
                        {"status", ""},
                        {"disabled", false},
                        {"lastUpdate", "2026-02-01T10:00:00.000Z"},
                        {"phone", "+62 811 000"},
                        {"model", ""},
                        {"contact", ""},
                        {"category", ""},
                        {"registrationDate", "2026-02-01T10:00:00.000Z"},
                        {"attributes", {{"plate", "B 1 AA"}}},
                        {"middlewares", {"geofence"}},
                        {"group_id", nullptr}};
}

// Returns dumped text rather than a json object, so it can go straight into a request as its body.
std::string login_body(const std::string& email, const std::string& password) {
  return nlohmann::json{{"email", email}, {"password", password}}.dump();
}

nlohmann::json user_body(const std::string& email, const std::string& password,
                         bool administrator) {
  return nlohmann::json{{"name", "Test user"},
                        {"email", email},
                        {"phone", ""},
                        {"readonly", false},
                        {"administrator", administrator},
                        {"map", ""},
                        {"latitude", nullptr},
                        {"longitude", nullptr},
                        {"zoom", 0},
                        {"password", password},
                        {"twelveHourFormat", false},
                        {"coordinateFormat", nullptr},
                        {"disabled", false},
                        {"expirationTime", "2099-01-01T00:00:00Z"},
                        {"deviceLimit", 0},
                        {"userLimit", 0},
                        {"deviceReadOnly", false},
                        {"limitCommands", false},
                        {"fixedEmail", false},
                        {"poiLayer", nullptr},
                        {"attributes", {{"role", "tester"}}}};
}

// Keeps only letters, digits and - . _ ~ and writes every other byte as %XX in upper-case hex. It
// works byte by byte, so UTF-8 text is encoded one byte at a time. For example, "1/../2" becomes
// "1%2F..%2F2".
std::string encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Casting to unsigned char first keeps bytes above 0x7F from going negative, which would make
    // byte >> 4 index outside kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      // High nibble, then low nibble: the byte 0x2F ('/') becomes '2' followed by 'F'.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace vk::test
