#include "auth/passwords.hpp"

#include <sodium.h>

#include <semaphore>

namespace vk {
namespace {

// Each Argon2id run takes 64 MiB: a burst of sign-ins waits here instead of exhausting memory.
std::counting_semaphore<> hashing_slots(4);

class HashingSlot {
 public:
  HashingSlot() { hashing_slots.acquire(); }
  ~HashingSlot() { hashing_slots.release(); }
  HashingSlot(const HashingSlot&) = delete;
  HashingSlot& operator=(const HashingSlot&) = delete;
};

}  // namespace

std::optional<std::string> hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  const HashingSlot slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;
  }
  return std::string(out);
}

bool verify_password(const std::string& hash, std::string_view password) {
  const HashingSlot slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verify_against_nothing(std::string_view password) {
  // Same parameters as hash_password, so that it costs what a real verification costs.
  static const std::string kNoPasswordHash =
      "$argon2id$v=19$m=65536,t=2,p=1$btb0m2fGpY7L3V4xrfCiLA$"
      "YGG3sgsdUDkJUBXuT/hCKfOCMwT2dB4vaRiNDUdeWtQ";
  (void)verify_password(kNoPasswordHash, password);
}

std::string generate_password() {
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out;
  for (int i = 0; i < 24; ++i) {
    out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return out;
}

}  // namespace vk
