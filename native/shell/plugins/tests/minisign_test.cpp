/*
 * Checks minisign_verify, which takes a MinisignKey, a signature as text or as its Base64, and the
 * downloaded bytes, and answers an Expected<void>. The refusal helper pulls the error text out of
 * that result. SetUpTestSuite builds one temporary tree holding the artifact and the "release" and
 * "other" key pairs, once for all tests, and TearDownTestSuite deletes them in reverse order.
 * Signatures are made in both the legacy and the current form, then altered in the file, in a
 * single line or in the signer's key, to show that each change meets its own refusal.
 */
#include "plugins/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "update_fixture.hpp"

namespace {

// The refusal's text, or nothing when the signature holds.
std::optional<std::string> refusal(const vk::Expected<void>& verified) {
  return verified ? std::nullopt : std::optional<std::string>(verified.error().text);
}

using shell::plugins::minisign_verify;
using shell::plugins::MinisignKey;
using namespace shell::plugins::testing;

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree = new TempTree();
    // The length of 20 keeps the embedded NUL and the bytes after it.
    tree->file("artifact.bin", std::string("installer \x00\x01\x02 bytes", 20));
    provide_update_keys(*tree);
    keys = new MinisignKeys(*tree, "release");
    other = new MinisignKeys(*tree, "other");
  }
  static void TearDownTestSuite() {
    delete other;
    delete keys;
    delete tree;
  }
  // Parses the release key's public-key setting; value() relies on that parse succeeding.
  static MinisignKey key() { return MinisignKey::parse(keys->pubkey_setting()).value(); }
  static std::string artifact() { return read_all(*tree / "artifact.bin"); }

  // The signature file with one character of line `line` changed at `at` (from the end when
  // negative), re-encoded as the manifest carries it.
  static std::string altered(std::string signature, int line, int at) {
    std::size_t start = 0;
    for (int i = 0; i < line; ++i) {
      start = signature.find('\n', start) + 1;
    }
    const std::size_t end = signature.find('\n', start);
    const std::size_t pos =
        at >= 0 ? start + static_cast<std::size_t>(at) : end - static_cast<std::size_t>(-at);
    signature[pos] = signature[pos] == 'A' ? 'B' : 'A';
    return signature;
  }

  static inline TempTree* tree = nullptr;
  static inline MinisignKeys* keys = nullptr;
  static inline MinisignKeys* other = nullptr;
};

TEST_F(Minisign, AcceptsBothFormsInTextAndBase64) {
  for (const bool legacy : {false, true}) {
    const auto signature = keys->sign(*tree / "artifact.bin", legacy);
    EXPECT_EQ(refusal(minisign_verify(key(), signature, artifact())), std::nullopt) << legacy;
    EXPECT_EQ(refusal(minisign_verify(key(), base64(signature), artifact())), std::nullopt)
        << legacy;
    // Line ends rewritten as CRLF must verify as well.
    std::string crlf;
    for (const char c : signature) {
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(refusal(minisign_verify(key(), base64(crlf), artifact())), std::nullopt) << legacy;
  }
  // The key also reads from the key file's text.
  EXPECT_TRUE(MinisignKey::parse(read_all(keys->pub())).ok());
}

TEST_F(Minisign, RefusesEveryAlteration) {
  for (const bool legacy : {false, true}) {
    const auto signature = keys->sign(*tree / "artifact.bin", legacy, "timestamp:1 file:a.bin");
    std::string changed_file = artifact();
    // Flips the low bit of the file's fourth byte.
    changed_file[3] ^= 1;
    EXPECT_EQ(refusal(minisign_verify(key(), base64(signature), changed_file)),
              "the update's signature does not match the downloaded file");
    EXPECT_EQ(refusal(minisign_verify(key(), base64(signature), artifact() + "x")),
              "the update's signature does not match the downloaded file");
    // Line 1 is the signature (its bytes 0-13 of Base64 hold algorithm and key id), line 2
    // the trusted comment, line 3 the global signature.
    EXPECT_EQ(refusal(minisign_verify(key(), base64(altered(signature, 1, 20)), artifact())),
              "the update's signature does not match the downloaded file");
    EXPECT_EQ(refusal(minisign_verify(key(), base64(altered(signature, 2, -1)), artifact())),
              "the update signature's trusted comment does not verify");
    EXPECT_EQ(refusal(minisign_verify(key(), base64(altered(signature, 3, 10)), artifact())),
              "the update signature's trusted comment does not verify");
    // A signature made with the other key must be refused as coming from another key, not as a
    // mismatch.
    const auto foreign = other->sign(*tree / "artifact.bin", legacy);
    EXPECT_TRUE(refusal(minisign_verify(key(), base64(foreign), artifact()))
                    ->starts_with("the update was signed with another key"));
  }
}

TEST_F(Minisign, RefusesMissingAndMisshapenSignatures) {
  const auto signature = keys->sign(*tree / "artifact.bin", false);
  const auto lines_end = signature.find('\n', signature.find('\n') + 1);
  // Keeps the comment line and everything from the second newline on, but puts a short Base64
  // value where the signature line was.
  const std::string short_sig =
      signature.substr(0, signature.find('\n') + 1) + "RURzaG9ydA==" + signature.substr(lines_end);
  const std::pair<std::string, const char*> cases[] = {
      {"", "the update signature is not a Minisign signature file"},
      {"!!!", "the update signature is neither a Minisign signature nor its Base64"},
      {base64("untrusted comment: x\n"), "the update signature is not a Minisign signature file"},
      {base64(short_sig), "the update signature has the wrong length"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(refusal(minisign_verify(key(), text, artifact())), expected) << text;
  }
  // Empty text and Base64 that holds no key both fail to parse.
  EXPECT_FALSE(MinisignKey::parse("").ok());
  EXPECT_FALSE(MinisignKey::parse(base64("no key here")).ok());
}

}  // namespace
