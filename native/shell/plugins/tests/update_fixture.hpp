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
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], table[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {table[n >> 18], table[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {table[n >> 18], table[(n >> 12) & 63], table[(n >> 6) & 63], '='};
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
