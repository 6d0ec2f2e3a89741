#pragma once
// Argon2id password hashes in libsodium's self-describing text form.
#include <optional>
#include <string>
#include <string_view>

namespace vk {

// Nothing when libsodium cannot get the memory it needs.
std::optional<std::string> hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);
// The same verification against a fixed hash of random bytes that no password matches, so
// that a sign-in for an unknown e-mail takes as long as one with a wrong password.
void verify_against_nothing(std::string_view password);

// Random text for generated passwords: 24 characters from an unambiguous alphabet.
std::string generate_password();

}  // namespace vk
