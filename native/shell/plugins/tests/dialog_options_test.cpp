#include "plugins/dialog/dialog_options.hpp"

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace {

using nlohmann::json;
using namespace shell::plugins;
using shell::plugins::testing::TempTree;

TEST(DialogOptions, ReadsFiltersAndWhereTheDialogStarts) {
  TempTree tree;
  tree.folder("home/Downloads");
  const FsAccess folders(
      UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home", tree / "app"},
      nullptr);
  const auto save = read_file_dialog_options(
      json::parse(R"({"options": {"filters": [{"name": "fileName", "extensions": ["JSON", "json"]},
                                              {"name": "empty", "extensions": []}],
                                  "defaultPath": "$DOWNLOAD/template.json"}})"),
      folders);
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "fileName");
  EXPECT_EQ(save.filters[0].patterns, (std::vector<std::string>{"*.JSON", "*.json"}));
  EXPECT_EQ(save.folder, tree / "home/Downloads");
  EXPECT_EQ(save.file_name, "template.json");

  const auto folder_only =
      read_file_dialog_options(json{{"defaultPath", "$DOWNLOAD"}, {"multiple", true}}, folders);
  EXPECT_EQ(folder_only.folder, tree / "home/Downloads");
  EXPECT_EQ(folder_only.file_name, "");
  EXPECT_TRUE(folder_only.multiple);

  const auto plain = read_file_dialog_options(json::object(), folders);
  EXPECT_TRUE(plain.folder.empty() && plain.filters.empty() && !plain.directory);
}

TEST(DialogOptions, ReadsMessages) {
  const auto m = read_message_options(
      json{{"message", "Delete?"}, {"options", {{"title", "Devices"}, {"kind", "warning"}}}});
  EXPECT_EQ(m.message, "Delete?");
  EXPECT_EQ(m.title, "Devices");
  EXPECT_EQ(m.kind, "warning");
  EXPECT_EQ(read_message_options(json{{"message", "x"}, {"kind", "shout"}}).kind, "info");
}

}  // namespace
