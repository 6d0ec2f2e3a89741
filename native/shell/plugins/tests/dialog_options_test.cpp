/*
 * Tests how dialog call arguments become dialog options: the filters, the folder and file name the
 * dialog starts on, the message kind, and the byte and count limits each text and list must keep,
 * down to the exact refusal texts. Options are read both under an "options" key and at the top
 * level.
 */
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
  // Gives $DOWNLOAD the tree's Downloads folder, which exists, so a defaultPath naming it
  // resolves.
  const FsAccess folders(
      UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home", tree / "app"},
      nullptr);
  const auto save =
      read_file_dialog_options(
          json::parse(
              R"({"options": {"filters": [{"name": "fileName", "extensions": ["JSON", "json"]},
                                              {"name": "empty", "extensions": []}],
                                  "defaultPath": "$DOWNLOAD/template.json"}})"),
          folders)
          .value();
  // The filter with an empty extension list is dropped, leaving one.
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "fileName");
  // Each extension becomes a "*." pattern with its case kept, so "JSON" and "json" give two
  // patterns.
  EXPECT_EQ(save.filters[0].patterns, (std::vector<std::string>{"*.JSON", "*.json"}));
  // "$DOWNLOAD/template.json" splits into the Downloads folder and the file name "template.json".
  EXPECT_EQ(save.folder, tree / "home/Downloads");
  EXPECT_EQ(save.file_name, "template.json");

  const auto folder_only =
      read_file_dialog_options(json{{"defaultPath", "$DOWNLOAD"}, {"multiple", true}}, folders)
          .value();
  // A defaultPath naming a folder gives that folder and an empty file name.
  EXPECT_EQ(folder_only.folder, tree / "home/Downloads");
  EXPECT_EQ(folder_only.file_name, "");
  EXPECT_TRUE(folder_only.multiple);

  // With no options the folder and filters stay empty and directory stays false.
  const auto plain = read_file_dialog_options(json::object(), folders).value();
  EXPECT_TRUE(plain.folder.empty() && plain.filters.empty() && !plain.directory);
}

TEST(DialogOptions, ReadsMessages) {
  const auto m =
      read_message_options(
          json{{"message", "Delete?"}, {"options", {{"title", "Devices"}, {"kind", "warning"}}}})
          .value();
  EXPECT_EQ(m.message, "Delete?");
  EXPECT_EQ(m.title, "Devices");
  EXPECT_EQ(m.kind, "warning");
  // A kind of "shout" at the top level leaves the kind as "info".
  EXPECT_EQ(read_message_options(json{{"message", "x"}, {"kind", "shout"}}).value().kind, "info");
}

TEST(DialogOptions, RefusesTextsAndListsPastTheirLimits) {
  // Paths under /nonexistent suffice, since only the limits are exercised.
  const FsAccess folders(UserFolders{"/nonexistent/d", "/nonexistent/dl", "/nonexistent", "/a"},
                         nullptr);
  const auto text = [](std::size_t n) { return std::string(n, 'x'); };
  const auto list = [](std::size_t n, const json& item) {
    json out = json::array();
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(item);
    }
    return out;
  };
  const auto filter = [](const json& name, const json& extensions) {
    return json::array({{{"name", name}, {"extensions", extensions}}});
  };
  // A title, button label, filter name or extension of exactly kLabelBytes (1024) bytes passes;
  // one byte more is refused.
  constexpr auto label = DialogLimits::kLabelBytes;
  struct Case {
    bool message;  // read_message_options, else read_file_dialog_options
    json args;
    std::string refusal;  // "" when accepted
  };
  // Each limit is tried at its bound, where it is accepted, and one past it, where it is refused:
  // a 16385-byte message exceeds 16384, 65 filters exceed 64, and "/" plus kMaxPathBytes x's is
  // 4096 bytes against at most 4095.
  const Case cases[] = {
      {true, {{"message", text(DialogLimits::kMessageBytes)}}, ""},
      {true,
       {{"message", text(DialogLimits::kMessageBytes + 1)}},
       "dialog message too long: 16385 bytes (at most 16384)"},
      {true,
       {{"message", "x"}, {"title", text(label + 1)}},
       "dialog title too long: 1025 bytes (at most 1024)"},
      {true,
       {{"message", "x"}, {"options", {{"okLabel", text(label + 1)}}}},
       "button label too long: 1025 bytes (at most 1024)"},
      {false, {{"title", text(label)}, {"filters", filter(text(label), {text(label)})}}, ""},
      {false, {{"title", text(label + 1)}}, "dialog title too long: 1025 bytes (at most 1024)"},
      {false,
       {{"filters", filter(text(label + 1), {"json"})}},
       "filter name too long: 1025 bytes (at most 1024)"},
      {false,
       {{"filters", filter("n", {text(label + 1)})}},
       "filter extension too long: 1025 bytes (at most 1024)"},
      {false, {{"filters", list(DialogLimits::kFilters, filter("n", {"a"})[0])}}, ""},
      {false,
       {{"filters", list(DialogLimits::kFilters + 1, filter("n", {"a"})[0])}},
       "too many filters: 65 (at most 64)"},
      {false,
       {{"filters", filter("n", list(DialogLimits::kExtensions + 1, "a"))}},
       "too many extensions: 65 (at most 64)"},
      {false, {{"defaultPath", "/" + text(kMaxPathBytes - 1)}}, ""},
      {false,
       {{"defaultPath", "/" + text(kMaxPathBytes)}},
       "defaultPath too long: 4096 bytes (at most 4095)"},
  };
  // Runs each case through the reader it names and compares the error text, with "" for
  // acceptance.
  for (const auto& c : cases) {
    const auto failure = [&]() -> std::string {
      if (c.message) {
        const auto read = read_message_options(c.args);
        return read ? "" : read.error().text;
      }
      const auto read = read_file_dialog_options(c.args, folders);
      return read ? "" : read.error().text;
    }();
    // Only the first 120 characters of the arguments are shown, since they run to kilobytes.
    EXPECT_EQ(failure, c.refusal) << c.args.dump().substr(0, 120);
  }
}

}  // namespace
