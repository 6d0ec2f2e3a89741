#include "plugins/fs/fs_plugin.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "runtime/runtime.hpp"
#include "temp_tree.hpp"

namespace {

using nlohmann::json;
using shell::plugins::FsPlugin;
using shell::plugins::PickedPaths;
using shell::plugins::UserFolders;
using namespace shell::plugins::testing;

shell::Capability grants() {
  return shell::resolve_capability(json::parse(R"({
    "origin": "own-content", "windows": ["main"],
    "permissions": [
      {"plugin": "fs", "commands": ["read_text_file", "exists", "mkdir", "read_dir", "remove"]},
      {"plugin": "fs", "commands": ["write_text_file"],
       "scope": {"allow": [{"path": "$HOME/**"}]}}],
    "pluginScopes": {"fs": {"allow": [{"path": "$DOWNLOAD"}, {"path": "$DOWNLOAD/**"}]}}})"))
      .value();
}

std::string contents_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FsPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.folder("home/Downloads");
    tree.folder("elsewhere");
    plugin.setup(host);
  }
  TempTree tree;
  shell::Capability capability = grants();
  std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
  vk::Runtime workers{2};
  FsPlugin plugin{capability, picked, workers.executor(),
                  UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home",
                              tree / "home/app"}};
  FakeHost host;
};

TEST_F(FsPluginTest, WritesAndReadsUtf8TextWithinScopes) {
  const std::string file = tree / "home/Downloads/export.csv";
  const std::string text = "a,b\n\"Zürich\",1";
  ASSERT_TRUE(call_plugin(plugin, "write_text_file", {{"path", file}, {"contents", text}}).ok());
  EXPECT_EQ(contents_of(file), text);
  const auto read = call_plugin(plugin, "read_text_file", {{"path", file}});
  ASSERT_TRUE(read.ok()) << read.json;
  EXPECT_EQ(json::parse(read.json), text);
}

TEST_F(FsPluginTest, RefusedPathsTouchNothing) {
  const std::string outside = tree / "elsewhere/out.txt";
  const auto write = call_plugin(plugin, "write_text_file", {{"path", outside}, {"contents", "x"}});
  EXPECT_EQ(failure_text(write), "forbidden path: " + outside);
  EXPECT_FALSE(std::filesystem::exists(outside));

  // Written below $HOME, but reading reaches only the download folder and picked files.
  const std::string note = tree / "home/note.txt";
  ASSERT_TRUE(call_plugin(plugin, "write_text_file", {{"path", note}, {"contents", "n"}}).ok());
  EXPECT_EQ(failure_text(call_plugin(plugin, "read_text_file", {{"path", note}})),
            "forbidden path: " + note);
  picked->add_file(note);
  EXPECT_TRUE(call_plugin(plugin, "read_text_file", {{"path", note}}).ok());
}

TEST_F(FsPluginTest, ReportsReadableFailures) {
  const std::string missing = tree / "home/Downloads/missing.json";
  EXPECT_TRUE(failure_text(call_plugin(plugin, "read_text_file", {{"path", missing}}))
                  .starts_with("failed to open " + missing));
  tree.file("home/Downloads/binary.bin", std::string("\xff\xfe\x00", 3));
  EXPECT_EQ(failure_text(call_plugin(plugin, "read_text_file",
                                     {{"path", tree / "home/Downloads/binary.bin"}})),
            "file is not valid UTF-8 text: " + (tree / "home/Downloads/binary.bin"));
  EXPECT_EQ(failure_text(call_plugin(plugin, "write_text_file", {{"path", missing}})),
            "missing text argument \"contents\"");
  EXPECT_EQ(failure_text(call_plugin(plugin, "read_text_file", json::object())),
            "missing text argument \"path\"");
}

TEST_F(FsPluginTest, ManagesFoldersBelowTheDownloadFolder) {
  const std::string dir = tree / "home/Downloads/sub/deeper";
  ASSERT_TRUE(
      call_plugin(plugin, "mkdir", {{"path", dir}, {"options", {{"recursive", true}}}}).ok());
  tree.file("home/Downloads/sub/b.txt");
  const auto listing = call_plugin(plugin, "read_dir", {{"path", tree / "home/Downloads/sub"}});
  ASSERT_TRUE(listing.ok()) << listing.json;
  const auto entries = json::parse(listing.json);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["name"], "b.txt");
  EXPECT_EQ(entries[1]["name"], "deeper");
  EXPECT_EQ(entries[1]["isDirectory"], true);
  ASSERT_TRUE(
      call_plugin(plugin, "remove",
                  {{"path", tree / "home/Downloads/sub"}, {"options", {{"recursive", true}}}})
          .ok());
  EXPECT_EQ(
      json::parse(call_plugin(plugin, "exists", {{"path", tree / "home/Downloads/sub"}}).json),
      false);
  EXPECT_FALSE(plugin.handle({"watch", json::object(), nullptr, {}}));
}

}  // namespace
