// Drives the real GTK dialogs under a virtual display, answering them with xdotool the way a
// user would, and checks that what was picked can then be written and read through fs.
#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <initializer_list>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "plugins/dialog/dialog_plugin.hpp"
#include "plugins/fs/fs_plugin.hpp"
#include "runtime/runtime.hpp"
#include "temp_tree.hpp"

namespace {

using nlohmann::json;
using namespace shell::plugins;
using namespace shell::plugins::testing;

// Sends a call and runs the GTK loop until it is answered while `user` acts in a thread.
shell::CommandReply call_with_user(shell::Plugin& plugin, const std::string& command,
                                   const json& args, const std::string& user) {
  std::optional<shell::CommandReply> reply;
  shell::PluginCall call{command, args, nullptr,
                         shell::Responder([&](shell::CommandReply r) { reply = std::move(r); })};
  EXPECT_TRUE(plugin.handle(std::move(call)));
  auto acting = std::async(std::launch::async, [user] {
    return std::system(("timeout 40 sh -c '" + user + "' >/dev/null 2>&1").c_str());
  });
  // The loop runs until the user is done as well: the dialog goes from the screen only
  // while it runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
  while ((!reply || acting.wait_for(std::chrono::seconds(0)) != std::future_status::ready) &&
         std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(acting.get(), 0) << user;
  return reply.value_or(shell::CommandReply::failure("\"no answer\""));
}

// The shared dialog answerer (answer-dialog.sh): waits for the window with this title,
// focuses it and runs the steps.
std::string answer(const std::string& title, std::initializer_list<std::string> steps) {
  std::string command = std::string(VK_ANSWER_DIALOG) + " \"" + title + "\"";
  for (const auto& step : steps) {
    command += " \"" + step + "\"";
  }
  return command;
}

class DialogGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.folder("home/Downloads");
    tree.folder("elsewhere");
    dialog.setup(host);
    fs.setup(host);
  }
  TempTree tree;
  UserFolders folders{tree / "home/Desktop", tree / "home/Downloads", tree / "home",
                      tree / "home/app"};
  shell::Capability capability =
      shell::resolve_capability(json::parse(
                                    R"({"origin": "own-content", "windows": ["main"],
          "permissions": [{"plugin": "fs", "commands": ["read_text_file", "write_text_file"]}]})"))
          .value();
  std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
  DialogPlugin dialog{picked, folders};
  FsPlugin fs{capability, picked, folders};
  FakeHost host;
};

TEST_F(DialogGtk, SavedFileCanBeWrittenAndOpenedFileRead) {
  const std::string chosen = tree / "elsewhere/history.csv";
  EXPECT_EQ(failure_text(call_plugin(fs, "write_text_file", {{"path", chosen}, {"contents", "x"}})),
            "forbidden path: " + chosen);

  const auto saved =
      call_with_user(dialog, "save",
                     {{"options",
                       {{"title", "Export history"},
                        {"defaultPath", chosen},
                        {"filters", {{{"name", "history.csv"}, {"extensions", {"csv"}}}}}}}},
                     answer("Export history", {"close Return"}));
  ASSERT_TRUE(saved.ok()) << saved.json;
  EXPECT_EQ(json::parse(saved.json), chosen);
  ASSERT_TRUE(
      call_plugin(fs, "write_text_file", {{"path", chosen}, {"contents", "id,name\n1,a"}}).ok());

  const std::string other = tree / "elsewhere/template.json";
  tree.file("elsewhere/template.json", R"({"template":{}})");
  EXPECT_FALSE(call_plugin(fs, "read_text_file", {{"path", other}}).ok());
  // The dialog opens on the file, selected once its folder is read; Return takes it.
  const auto opened = call_with_user(
      dialog, "open",
      {{"options", {{"title", "Import template"}, {"multiple", false}, {"defaultPath", other}}}},
      answer("Import template", {"close Return"}));
  ASSERT_TRUE(opened.ok()) << opened.json;
  EXPECT_EQ(json::parse(opened.json), other);
  const auto read = call_plugin(fs, "read_text_file", {{"path", other}});
  ASSERT_TRUE(read.ok()) << read.json;
  EXPECT_EQ(json::parse(read.json), R"({"template":{}})");
  EXPECT_TRUE(call_plugin(fs, "read_text_file", {{"path", chosen}}).ok());
}

TEST_F(DialogGtk, CancelledDialogAnswersNothingAndGrantsNothing) {
  const auto cancelled = call_with_user(dialog, "save", {{"options", {{"title", "Export"}}}},
                                        answer("Export", {"close Escape"}));
  ASSERT_TRUE(cancelled.ok()) << cancelled.json;
  EXPECT_EQ(cancelled.json, "null");
}

TEST_F(DialogGtk, ConfirmAnswersTrueOrFalse) {
  const auto yes = call_with_user(dialog, "confirm", {{"message", "Delete?"}, {"title", "Q1"}},
                                  answer("Q1", {"close Return"}));
  EXPECT_EQ(yes.json, "true");
  const auto no = call_with_user(dialog, "confirm", {{"message", "Delete?"}, {"title", "Q2"}},
                                 answer("Q2", {"close Escape"}));
  EXPECT_EQ(no.json, "false");
  const auto shown = call_with_user(dialog, "message", {{"message", "Saved"}, {"title", "M"}},
                                    answer("M", {"close Return"}));
  EXPECT_EQ(shown.json, "null");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display: the dialog tests need one (run them under xvfb-run)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
