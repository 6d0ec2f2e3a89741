#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace shell::plugins::testing {

inline void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string base64(const std::string& bytes) {
  static constexpr char table[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto byte = [&](std::size_t k) -> unsigned {
    return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
  };
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += table[n >> 18];
    out += table[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? table[n & 63] : '=';
  }
  return out;
}

// Puts the update tests' CA, server certificate and Minisign key pairs (see
// make_update_keys.sh) into `tree`: copies of the ones the test run made once
// (VK_UPDATE_KEYS names their folder), or new ones for a test program run by hand.
inline void provide_update_keys(const TempTree& tree) {
  const char* made = std::getenv("VK_UPDATE_KEYS");
  if (made == nullptr || *made == '\0') {
    run(std::string(VK_MAKE_UPDATE_KEYS) + " " + (tree / "keys"));
    made = nullptr;
  }
  const std::filesystem::path from = made ? std::filesystem::path(made) : tree.root() / "keys";
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(entry.path(), tree.root() / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// A key pair of provide_update_keys; files signed by the real minisign tool.
struct MinisignKeys {
  explicit MinisignKeys(const TempTree& tree, const std::string& name) : tree_(tree), name_(name) {}
  std::string pub() const { return tree_ / (name_ + ".pub"); }
  std::string sec() const { return tree_ / (name_ + ".key"); }
  std::string pubkey_setting() const { return base64(read_all(pub())); }

  // The signature file's text; legacy: the "Ed" form, else the prehashed "ED" form.
  std::string sign(const std::string& file, bool legacy, const std::string& trusted = "t") const {
    const std::string sig = file + (legacy ? ".legacy.minisig" : ".minisig");
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + sec() + " -m " + file + " -x " +
        sig + " -t '" + trusted + "'");
    return read_all(sig);
  }

 private:
  const TempTree& tree_;
  std::string name_;
};

}  // namespace shell::plugins::testing
