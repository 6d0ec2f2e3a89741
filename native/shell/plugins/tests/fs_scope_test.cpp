/*
 * Tests FsAccess::check, which takes a path, a list of PathScopes and, for relative paths, a base
 * folder. It answers either a CheckedPath (the resolved path and the folder whose grant covered
 * it) or an error text. Scopes name $DESKTOP, $DOWNLOAD, $HOME and $APPDATA, filled in from the
 * UserFolders the FsAccess was built with, and the files and folders in the shared PickedPaths
 * grant access beside the scopes. The fixture's tree holds hidden files, look-alike folders and
 * symbolic links that lead out of the granted folders, so each case shows the check working on the
 * path the links resolve to.
 */
#include "plugins/fs/fs_scope.hpp"

#include <gtest/gtest.h>

#include "temp_tree.hpp"

namespace {

using shell::PathScope;
using shell::plugins::CheckedPath;
using shell::plugins::FsAccess;
using shell::plugins::PickedPaths;
using shell::plugins::UserFolders;
using shell::plugins::testing::TempTree;

// The scopes the application grants: reading below the download folder, writing below
// the desktop, download, home and application-data folders.
const std::vector<PathScope> kRead{{{"$DOWNLOAD", "$DOWNLOAD/**"}, {}}};
const std::vector<PathScope> kWrite{
    {{"$DESKTOP/**", "$DOWNLOAD/**", "$HOME/**", "$APPDATA/**"}, {}},
    {{"$DOWNLOAD", "$DOWNLOAD/**"}, {}}};

class FsScope : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.file("home/Desktop/desk.txt");
    tree.file("home/Downloads/dl.txt");
    tree.folder("home/.local/share/app");
    tree.folder("home/a");
    tree.file("home-evil/x");
    tree.file("home/Downloads-evil/x");
    tree.file("outside/secret.txt");
    tree.file("outside/[a-z]");
    tree.file("outside/a");
    tree.link("home/link-out", tree / "outside");
    tree.link("home/rel-out", "../outside");
    tree.link("home/Downloads/out", tree / "outside");
    tree.link("home/dangling", tree / "outside/planted");
    tree.file("home/.bashrc");
    tree.folder("home/.config/autostart");
    tree.folder("home/.local/share/applications");
    tree.link("home/a/to-config", tree / "home/.config");
  }

  // Builds an FsAccess over the tree's folders that shares the fixture's picks.
  FsAccess access() const {
    return FsAccess(UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home",
                                tree / "home/.local/share/app"},
                    picked);
  }

  TempTree tree;
  std::shared_ptr<PickedPaths> picked = std::make_shared<PickedPaths>();
};

TEST_F(FsScope, AllowsAndRefusesPathsBeforeAndAfterDialogPicks) {
  enum Op { Read, Write };
  struct Case {
    Op op;
    std::string path;  // below the tree
    bool before;       // allowed before the dialogs
    bool after;        // allowed after "outside/[a-z]", the desktop file and .bashrc were picked
  };
  const Case cases[] = {
      // What "/**" grants, and the hidden files and folders it does not stand for.
      {Write, "home/Documents/fleet/template-1.json", true, true},
      {Write, "home/a/x.", true, true},
      {Write, "home/.bashrc", false, true},
      {Write, "home/.profile", false, false},
      {Write, "home/.config/mimeapps.list", false, false},
      {Write, "home/.config/autostart/x.desktop", false, false},
      {Write, "home/.local/share/applications/x.desktop", false, false},
      {Write, "home/a/to-config/autostart/x.desktop", false, false},
      {Write, "home/a/..x", false, false},
      {Write, "home/a/.hidden/x", false, false},
      {Write, "home/Desktop/.hidden", false, false},
      {Write, "home/.local/share/app/.state", false, false},
      {Read, "home/Downloads/.hidden", false, false},
      {Read, "home/Downloads/dl.txt", true, true},
      {Read, "home/Downloads", true, true},
      {Read, "home/Downloads/sub/new.txt", true, true},
      {Read, "home/Desktop/desk.txt", false, true},
      {Read, "home/Desktop/other.txt", false, false},
      {Read, "home/a/x", false, false},
      {Read, "home/Downloads-evil/x", false, false},
      {Read, "home/Downloads/../a/x", false, false},
      {Read, "home/Downloads/out/secret.txt", false, false},
      {Write, "home/Desktop/new.txt", true, true},
      {Write, "home/a/x", true, true},
      {Write, "home/a/deeper/still/x", true, true},
      {Write, "home/.local/share/app/state.json", true, true},
      {Write, "home", false, false},
      {Write, "home/../etc/x", false, false},
      {Write, "home/a/../../x", false, false},
      {Write, "home-evil/x", false, false},
      {Write, "home/link-out/new.txt", false, false},
      {Write, "home/rel-out/new.txt", false, false},
      {Write, "home/dangling", false, false},
      {Write, "outside/[a-z]", false, true},
      {Write, "outside/a", false, false},
      {Write, "outside/secret.txt", false, false},
  };
  // Each pass checks every case with a freshly built checker; every refusal must name the path as
  // it was given.
  const auto run = [&](bool after) {
    const auto checker = access();
    for (const auto& c : cases) {
      const std::string path = tree / c.path;
      const auto result = checker.check(path, c.op == Read ? kRead : kWrite);
      const bool expected = after ? c.after : c.before;
      if (expected) {
        EXPECT_TRUE(result.ok()) << c.path << (after ? " after picking" : "");
      } else {
        ASSERT_TRUE(!result.ok()) << c.path << (after ? " after picking" : "");
        EXPECT_EQ(result.error().text, "forbidden path: " + path);
      }
    }
  };
  run(false);
  // A pick grants exactly the named file, for writing as well as reading, even a hidden name like
  // .bashrc that is otherwise refused.
  picked->add_file(tree / "outside/[a-z]");
  picked->add_file(tree / "home/Desktop/desk.txt");
  picked->add_file(tree / "home/.bashrc");
  run(true);
}

TEST_F(FsScope, APatternThatWritesTheDotGrantsBelowIt) {
  // A denial's "**" covers hidden components still: "a/.vk2" is granted exactly, and denied.
  const std::vector<PathScope> scopes{
      {{"$HOME/.config/vk/**", "$HOME/.vk", "$HOME/.vk2"}, {"$HOME/a/**"}}, {{"$HOME/a/.vk2"}, {}}};
  const std::pair<std::string, bool> cases[] = {
      {"home/.config/vk/settings.json", true},
      {"home/.config/vk/deeper/x", true},
      {"home/.config/vk/.x", false},
      {"home/.config/other", false},
      {"home/.vk", true},
      {"home/.vk/x", false},
      {"home/.vk2", true},
      {"home/a/.vk2", false},
  };
  const auto checker = access();
  for (const auto& [path, allowed] : cases) {
    EXPECT_EQ(checker.check(tree / path, scopes).ok(), allowed) << path;
  }
}

TEST_F(FsScope, OperatesOnTheResolvedPathWithinTheGrantedFolder) {
  tree.folder("home/Downloads/real");
  // A relative link, resolved inside Downloads to real; the "./" in the first case is dropped.
  tree.link("home/Downloads/alias", "real");
  picked->add_file(tree / "outside/a");
  picked->add_folder(tree / "home/a");
  struct Case {
    std::string path;    // below the tree, as the call names it
    std::string really;  // the resolved path
    std::string within;  // the folder of the grant
  };
  const Case cases[] = {
      {"home/Downloads/alias/./f.txt", "home/Downloads/real/f.txt", "home/Downloads"},
      {"home/Downloads", "home/Downloads", "home"},  // granted exactly
      {"outside/a", "outside/a", "outside"},         // a picked file
      {"home/a", "home/a", "home"},                  // a picked folder itself
      {"home/a/b/c", "home/a/b/c", "home/a"},        // below a picked folder
  };
  const auto checker = access();
  for (const auto& c : cases) {
    const auto result = checker.check(tree / c.path, kRead);
    ASSERT_TRUE(result.ok()) << c.path;
    EXPECT_EQ(result.value().path, tree.root() / c.really) << c.path;
    EXPECT_EQ(result.value().within, tree.root() / c.within) << c.path;
  }
}

TEST_F(FsScope, RefusesNulBytesRelativeEscapesAndLinkLoops) {
  // The NUL is refused outright, with the usual forbidden-path text naming the whole string.
  const std::string with_nul = tree / "home/Downloads/a" + std::string(1, '\0') + "b";
  auto result = access().check(with_nul, kWrite);
  ASSERT_TRUE(!result.ok());
  EXPECT_EQ(result.error().text, "forbidden path: " + with_nul);

  // Relative paths count from the base folder the call names.
  EXPECT_TRUE(access().check("dl.txt", kRead, tree.root() / "home/Downloads").ok());
  // "../a/x" from Downloads resolves to home/a/x, which no read grant covers.
  EXPECT_TRUE(!access().check("../a/x", kRead, tree.root() / "home/Downloads").ok());

  // Two links that name each other never resolve; the check ends in a refusal.
  tree.link("home/Downloads/loop1", "loop2");
  tree.link("home/Downloads/loop2", "loop1");
  EXPECT_TRUE(!access().check(tree / "home/Downloads/loop1", kRead).ok());
}

TEST_F(FsScope, PickedFolderGrantsWhatIsBelowIt) {
  picked->add_folder(tree / "outside");
  const auto checker = access();
  EXPECT_TRUE(checker.check(tree / "outside/secret.txt", kRead).ok());
  // Matching is by whole components: outside-2 shares a prefix with the picked folder but is not
  // below it.
  EXPECT_TRUE(!checker.check(tree / "outside-2/x", kRead).ok());
}

TEST_F(FsScope, RefusesPathsPastTheKernelsLimitAtOnce) {
  const std::string downloads = tree / "home/Downloads/";
  // Components that are not there yet, up to a given length of the whole path.
  const auto path_of = [&](std::size_t length) {
    std::string path = downloads;
    while (path.size() + 3 <= length) {
      path += "a/";
    }
    path.append(length - path.size(), 'b');
    return path;
  };
  const auto too_long = [](std::size_t length) {
    // 4095 is kMaxPathBytes, the value this refusal text reports.
    return "path too long: " + std::to_string(length) + " bytes (at most 4095)";
  };
  const auto checker = access();
  const auto at_limit = checker.check(path_of(shell::plugins::kMaxPathBytes), kRead);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error().text;
  // Components that do not exist yet count toward the limit; a path of exactly kMaxPathBytes is
  // accepted.
  EXPECT_EQ(at_limit.value().path.string().size(), shell::plugins::kMaxPathBytes);

  struct Case {
    std::string path;
    std::string refusal;
  };
  std::string forty_thousand = downloads;
  for (int i = 0; i < 40000; ++i) {
    forty_thousand += "a/";
  }
  const Case cases[] = {
      {path_of(shell::plugins::kMaxPathBytes + 1), too_long(shell::plugins::kMaxPathBytes + 1)},
      {forty_thousand, too_long(forty_thousand.size())},
  };
  for (const auto& c : cases) {
    const auto result = checker.check(c.path, kRead);
    ASSERT_TRUE(!result.ok()) << c.path.size();
    EXPECT_EQ(result.error().text, c.refusal);
  }
  // Short as written, too long once made absolute: refused as well.
  const std::string relative(shell::plugins::kMaxPathBytes - 10, 'r');
  const auto from_base = checker.check(relative, kRead, tree.root() / "home/Downloads");
  ASSERT_TRUE(!from_base.ok());
  EXPECT_EQ(from_base.error().text, "forbidden path: " + relative);
}

TEST_F(FsScope, ResolvesDeepTreesThroughLinksAndParents) {
  // 1,000 real folders, a link at the bottom back up through "..", and a file on the way:
  // each step is looked up in the folder above it, parents included.
  std::string relative = "home/Downloads/deep";
  tree.folder(relative);
  for (int i = 0; i < 1000; ++i) {
    relative += "/d";
    std::filesystem::create_directory(tree / relative);
  }
  tree.file(relative + "/f.txt");
  // From the bottom folder, "../.." climbs two levels and "d/d" goes back down two, ending at the
  // bottom's f.txt.
  tree.link(relative + "/up", "../../d/d/f.txt");
  tree.link("home/Downloads/to-deep", tree / relative);
  const auto checker = access();
  struct Case {
    std::string path;    // below the tree
    std::string really;  // resolved, below the tree
  };
  // to-deep is an absolute link to the bottom folder. A name below the regular file f.txt is still
  // accepted as a path not yet there, and "missing/.." is undone after the link is followed.
  const Case cases[] = {
      {relative + "/up", relative + "/f.txt"},
      {"home/Downloads/to-deep/up", relative + "/f.txt"},
      {"home/Downloads/to-deep/f.txt/new", relative + "/f.txt/new"},
      {"home/Downloads/to-deep/missing/../f.txt", relative + "/f.txt"},
  };
  for (const auto& c : cases) {
    const auto result = checker.check(tree / c.path, kRead);
    // substr keeps the 2,000-byte paths out of the failure message.
    ASSERT_TRUE(result.ok()) << c.path.substr(0, 60) << ": " << result.error().text;
    EXPECT_EQ(result.value().path, tree.root() / c.really) << c.path.substr(0, 60);
  }
}

}  // namespace
