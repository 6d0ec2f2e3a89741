#pragma once

#include <cstdlib>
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

// Key pairs made and files signed by the real minisign tool.
struct MinisignKeys {
  explicit MinisignKeys(const TempTree& tree, const std::string& name) : tree_(tree), name_(name) {
    run("minisign -G -f -W -p " + pub() + " -s " + sec());
  }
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
