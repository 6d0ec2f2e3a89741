/*
 * Gives a test its own scratch folder, made by mkdtemp below the system temporary folder and kept
 * as a canonical path that every helper builds on. file makes any missing parent folders and then
 * writes the contents; folder and link create entries below the root; operator/ turns a relative
 * name into a full path text. The destructor removes the whole tree and ignores errors. Copying is
 * deleted so that exactly one object removes the folder.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace shell::plugins::testing {

// A fresh folder below the system's temporary folder, removed with its contents.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vk-test-XXXXXX").string();
    root_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string operator/(const std::string& relative) const { return (root_ / relative).string(); }

  void file(const std::string& relative, const std::string& contents = "x") const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }
  void folder(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
  }
  void link(const std::string& relative, const std::string& target) const {
    std::filesystem::create_symlink(target, root_ / relative);
  }

 private:
  std::filesystem::path root_;
};

}  // namespace shell::plugins::testing
