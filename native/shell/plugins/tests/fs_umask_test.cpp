// The umask is the process's, shared by every thread: setting it, even for a moment, gives
// a file another thread creates then the wrong mode. This program counts every change made
// once its tests run, through a umask of its own in place of the C library's.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "plugins/fs/fs_commands.hpp"
#include "temp_tree.hpp"

namespace {

std::atomic<bool> tests_running{false};
std::atomic<int> changes_while_running{0};

class CountFromHere : public ::testing::Environment {
 public:
  void SetUp() override { tests_running = true; }
};

const auto* const count_from_here = ::testing::AddGlobalTestEnvironment(new CountFromHere);

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
  if (tests_running) {
    ++changes_while_running;
  }
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

using nlohmann::json;
using shell::PathScope;
using shell::plugins::FsAccess;
using shell::plugins::UserFolders;
using shell::plugins::testing::TempTree;
namespace fs_commands = shell::plugins::fs_commands;

TEST(FsNewFiles, TakeTheUmasksModeWithoutTheUmaskEverBeingSet) {
  TempTree tree;
  tree.folder("home/Downloads");
  const FsAccess access(
      UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home", tree / "home/app"},
      nullptr);
  const mode_t mask = static_cast<mode_t>(::syscall(SYS_umask, 0));
  ::syscall(SYS_umask, mask);
  // New files written on threads other than the one that started the program, as the fs
  // plugin's own threads write them.
  for (const char* name : {"first.json", "second.json"}) {
    std::thread writer([&] {
      const auto result = *fs_commands::run(
          "write_text_file",
          fs_commands::Request{
              access,
              {PathScope{{"$DOWNLOAD/**"}, {}}},
              json{{"path", tree / ("home/Downloads/" + std::string(name))}, {"contents", "{}"}},
              {}});
      EXPECT_TRUE(result.ok()) << result.error().text;
    });
    writer.join();
    const auto mode =
        std::filesystem::status(tree / ("home/Downloads/" + std::string(name))).permissions();
    EXPECT_EQ(static_cast<mode_t>(mode), 0666 & ~mask) << name;
  }
  EXPECT_EQ(changes_while_running, 0);
}

}  // namespace
