#include "plugins/fs/fs_commands.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::PathScope;
using shell::plugins::FsAccess;
using shell::plugins::UserFolders;
using shell::plugins::testing::TempTree;
namespace fs_commands = shell::plugins::fs_commands;

// Every fs command may work below the download folder, nowhere else. "Downloads/d" is a
// real folder when a path is checked; a link to "outside" may take its place before the
// path is used. Nothing the call then does may read or change "outside".
class FsLinkSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("home/Downloads/d/f", "inside");
    tree.folder("home/Downloads/d/sub");
    tree.file("home/Downloads/src", "source");
    tree.file("outside/f", "secret");
    tree.file("outside/sub/kept", "secret too");
    tree.link("home/Downloads/planted", tree / "outside");
  }

  // What "outside" holds: every entry and each file's bytes.
  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(tree.root() / "outside")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      if (entry.is_regular_file()) {
        bytes << in.rdbuf();
      }
      found[fs::relative(entry.path(), tree.root()).string()] = bytes.str();
    }
    return found;
  }

  // Puts the link in the folder's place, atomically, and back again.
  void exchange() const {
    const auto d = tree / "home/Downloads/d";
    const auto planted = tree / "home/Downloads/planted";
    ASSERT_EQ(::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, planted.c_str(), RENAME_EXCHANGE), 0);
  }

  fs_commands::Result run(const std::string& command, const json& args,
                          std::function<void()> after_check = {}) const {
    const FsAccess access(UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home",
                                      tree / "home/app"},
                          nullptr);
    const fs_commands::Request request{
        access, {PathScope{{"$DOWNLOAD/**"}, {}}}, args, {}, std::move(after_check)};
    auto result = fs_commands::run(command, request);
    EXPECT_TRUE(result.has_value()) << command;
    return result ? *result : fs_commands::Result(vk::Failure{"no such command"});
  }

  TempTree tree;
};

struct SwapCase {
  const char* command;
  json args;            // paths below the tree's download folder
  const char* refused;  // the path named in the refusal
};

std::vector<SwapCase> swap_cases() {
  const auto recursive = json{{"recursive", true}};
  return {
      {"read_text_file", {{"path", "d/f"}}, "d/f"},
      {"read_file", {{"path", "d/f"}}, "d/f"},
      {"write_text_file", {{"path", "d/f"}, {"contents", "x"}}, "d/f"},
      {"write_text_file", {{"path", "d/new"}, {"contents", "x"}}, "d/new"},
      {"exists", {{"path", "d/f"}}, "d/f"},
      {"stat", {{"path", "d/f"}}, "d/f"},
      {"lstat", {{"path", "d/f"}}, "d/f"},
      {"read_dir", {{"path", "d"}}, "d"},
      {"mkdir", {{"path", "d/made"}}, "d/made"},
      {"mkdir", {{"path", "d/made/deeper"}, {"options", recursive}}, "d/made/deeper"},
      {"remove", {{"path", "d/f"}}, "d/f"},
      {"remove", {{"path", "d/sub"}, {"options", recursive}}, "d/sub"},
      {"rename", {{"oldPath", "d/f"}, {"newPath", "moved"}}, "d/f"},
      {"rename", {{"oldPath", "src"}, {"newPath", "d/f"}}, "d/f"},
      {"copy_file", {{"fromPath", "d/f"}, {"toPath", "copy"}}, "d/f"},
      {"copy_file", {{"fromPath", "src"}, {"toPath", "d/f"}}, "d/f"},
  };
}

// The case's arguments with each path made absolute below the download folder.
json absolute(const TempTree& tree, json args) {
  for (auto& [key, value] : args.items()) {
    if (key.ends_with("ath")) {  // path, oldPath, fromPath...
      value = tree / ("home/Downloads/" + value.get<std::string>());
    }
  }
  return args;
}

TEST_F(FsLinkSwap, ALinkPlantedBetweenCheckAndUseIsRefusedForEveryCommand) {
  const auto untouched = outside();
  for (const auto& c : swap_cases()) {
    const json args = absolute(tree, c.args);
    // Planted after each check of the call (once: the second check of a two-path call
    // finds it there already and refuses on its own).
    bool planted = false;
    const auto result = run(c.command, args, [&] {
      if (!planted) {
        exchange();
        planted = true;
      }
    });
    ASSERT_TRUE(!result.ok()) << c.command << " " << args.dump() << " answered "
                              << result.value().dump();
    EXPECT_EQ(result.error().text, "forbidden path: " + tree / "home/Downloads/" + c.refused)
        << c.command << " " << args.dump();
    EXPECT_EQ(outside(), untouched) << c.command << " " << args.dump();
    exchange();  // the real folder back for the next case
  }
}

TEST_F(FsLinkSwap, EveryCommandWorksWhenNothingIsPlanted) {
  // The same calls, each on a fresh copy of the tree: none is refused, so the refusals
  // above come of the link alone.
  for (const auto& c : swap_cases()) {
    TempTree fresh;
    fresh.file("home/Downloads/d/f", "inside");
    fresh.folder("home/Downloads/d/sub");
    fresh.file("home/Downloads/src", "source");
    const FsAccess access(UserFolders{fresh / "home/Desktop", fresh / "home/Downloads",
                                      fresh / "home", fresh / "home/app"},
                          nullptr);
    const json args = absolute(fresh, c.args);
    const auto result = *fs_commands::run(
        c.command, fs_commands::Request{access, {PathScope{{"$DOWNLOAD/**"}, {}}}, args, {}});
    EXPECT_TRUE(result.ok()) << c.command << " " << args.dump() << ": " << result.error().text;
  }
  const auto read = run("read_text_file", absolute(tree, {{"path", "d/f"}}));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), "inside");
}

TEST_F(FsLinkSwap, ReadsAndWritesRacingALinkSwapNeverReachOutside) {
  const auto untouched = outside();
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    while (!done) {
      exchange();
    }
  });
  int inside = 0;
  int refused = 0;
  std::string leaked;
  const json read_args = absolute(tree, {{"path", "d/f"}});
  const json write_args = absolute(tree, {{"path", "d/f"}, {"contents", "inside"}});
  for (int round = 0; round < 2000; ++round) {
    const auto read = run("read_text_file", read_args);
    if (read) {
      if (read.value() != "inside") {
        leaked = read.value().dump();
        break;
      }
      ++inside;
    } else {
      ++refused;
    }
    run("write_text_file", write_args);
  }
  done = true;
  swapper.join();
  EXPECT_EQ(leaked, "");
  EXPECT_EQ(outside(), untouched);
  EXPECT_EQ(inside + refused, 2000);
}

TEST(FsStat, LstatAnswersAboutTheLinkItselfAndStatAboutItsTarget) {
  TempTree tree;
  tree.file("home/Downloads/f", "12345");
  tree.folder("home/Downloads/d");
  tree.file("home/Downloads/d/g", "1");
  tree.file("outside/secret", "secret");
  tree.link("home/Downloads/to-f", "f");
  tree.link("home/Downloads/to-d", tree / "home/Downloads/d");
  tree.link("home/Downloads/out", tree / "outside/secret");
  tree.link("home/Downloads/dangling", "nowhere");
  tree.link("home/elsewhere", "Downloads/f");
  const FsAccess access(
      UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home", tree / "home/app"},
      nullptr);
  enum Kind { File, Folder, Link, Refused, Missing };
  struct Case {
    const char* path;  // below the tree
    Kind lstat;
    Kind stat;
  };
  const Case cases[] = {
      {"home/Downloads/f", File, File},
      {"home/Downloads/d", Folder, Folder},
      {"home/Downloads/to-f", Link, File},
      {"home/Downloads/to-d", Link, Folder},
      {"home/Downloads/to-d/g", File, File},  // a link on the way is followed
      {"home/Downloads/out", Link, Refused},  // the link is ours; what it points at is not
      {"home/Downloads/dangling", Link, Missing},
      {"home/elsewhere", Refused, File},  // a link outside the scope, to a file within it
  };
  for (const auto& c : cases) {
    for (const char* command : {"lstat", "stat"}) {
      const Kind expected = std::string(command) == "lstat" ? c.lstat : c.stat;
      const std::string path = tree / c.path;
      const auto result = *fs_commands::run(
          command, fs_commands::Request{
                       access, {PathScope{{"$DOWNLOAD/**"}, {}}}, json{{"path", path}}, {}});
      const std::string where = std::string(command) + " " + c.path;
      if (expected == Refused) {
        ASSERT_TRUE(!result.ok()) << where;
        EXPECT_EQ(result.error().text, "forbidden path: " + path) << where;
        continue;
      }
      if (expected == Missing) {
        ASSERT_TRUE(!result.ok()) << where;
        EXPECT_TRUE(result.error().text.starts_with("failed to stat ")) << result.error().text;
        continue;
      }
      ASSERT_TRUE(result.ok()) << where << ": " << result.error().text;
      EXPECT_EQ(result.value()["isFile"], expected == File) << where;
      EXPECT_EQ(result.value()["isDirectory"], expected == Folder) << where;
      EXPECT_EQ(result.value()["isSymlink"], expected == Link) << where;
    }
  }
}

// A disk that takes only the first 64 KiB of any file: the process's file-size limit, which
// holds for root as well and needs no mount. A write past it fails with EFBIG.
class FullDisk {
 public:
  static constexpr rlim_t kRoom = 64 * 1024;
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved_;
    tight.rlim_cur = kRoom;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(FsWrites, AFailedWriteLeavesTheOldFileAsItWasAndAnswersTheDisksError) {
  const std::string big(2 * FullDisk::kRoom, 'n');
  struct Case {
    const char* command;
    json args;  // below the download folder; "old" holds the old template
  };
  const Case cases[] = {
      {"write_text_file", {{"path", "old"}, {"contents", big}}},
      {"write_text_file", {{"path", "old"}, {"contents", big}, {"options", {{"append", true}}}}},
      {"copy_file", {{"fromPath", "big"}, {"toPath", "old"}}},
  };
  for (const auto& c : cases) {
    TempTree tree;
    const std::string old_text = "{\"name\": \"old template\"}";
    tree.file("home/Downloads/old", old_text);
    tree.file("home/Downloads/big", big);
    ::chmod((tree / "home/Downloads/old").c_str(), 0640);
    const FsAccess access(UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home",
                                      tree / "home/app"},
                          nullptr);
    const json args = absolute(tree, c.args);
    fs_commands::Result result = json(nullptr);
    {
      FullDisk full;
      result = *fs_commands::run(
          c.command, fs_commands::Request{access, {PathScope{{"$DOWNLOAD/**"}, {}}}, args, {}});
    }
    ASSERT_TRUE(!result.ok()) << c.command << " " << c.args.dump().substr(0, 80);
    const bool copy = std::string(c.command) == "copy_file";
    EXPECT_EQ(result.error().text,
              copy ? "failed to copy " + tree / "home/Downloads/big" + ": File too large"
                   : "failed to write " + tree / "home/Downloads/old" + ": File too large")
        << c.command;
    std::ifstream in(tree / "home/Downloads/old", std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), old_text) << c.command << " " << c.args.dump().substr(0, 80);
    // Nothing left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.root() / "home/Downloads")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big", "old"})) << c.command;

    // With room on the disk the same call replaces the file whole, with the mode it had
    // (a copy: the source's).
    const auto mode = fs::status(tree.root() / (copy ? "home/Downloads/big" : "home/Downloads/old"))
                          .permissions();
    ASSERT_TRUE(
        fs_commands::run(c.command,
                         fs_commands::Request{access, {PathScope{{"$DOWNLOAD/**"}, {}}}, args, {}})
            ->ok())
        << c.command;
    EXPECT_EQ(fs::file_size(tree.root() / "home/Downloads/old"),
              big.size() + (c.args.contains("options") ? old_text.size() : 0))
        << c.command;
    EXPECT_EQ(fs::status(tree.root() / "home/Downloads/old").permissions(), mode) << c.command;
  }
}

}  // namespace
