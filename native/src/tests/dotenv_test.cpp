/*
 * Tests the dotenv loader in stages. parse_line classifies one line, find walks up from a
 * directory to the nearest regular .env file, and load_file and load apply definitions to the
 * process environment. TempTree gives each test its own temporary directory. SmallStack lowers the
 * stack limit so that the room a new process has for its environment becomes small and known. The
 * tests set and unset real environment variables, so each one clears the names it uses before and
 * after.
 */
#include "dotenv/dotenv.hpp"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using vk::dotenv::Line;

// A fresh directory under the system's temporary folder, removed afterwards.
class TempTree : public ::testing::Test {
 protected:
  // A random suffix keeps concurrent or leftover runs from sharing a directory.
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("vk-dotenv-" + std::to_string(random()));
    fs::create_directories(root_);
  }
  // Permissions on "locked" are restored first because remove_all cannot descend into a directory
  // with no permissions. Errors are ignored because that directory exists only in one test.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_ / "locked", fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  // Writes in binary so the bytes on disk are exactly the given text. Any directories above the
  // file are created first.
  fs::path file(const fs::path& relative, std::string_view text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
    return root_ / relative;
  }
  fs::path dir(const fs::path& relative) {
    fs::create_directories(root_ / relative);
    return root_ / relative;
  }
  fs::path root_;
};

TEST(DotenvLine, ReadsTheCommonForms) {
  const struct {
    const char* line;
    Line::Kind kind;
    const char* name;
    const char* value;
  } cases[] = {
      {"A=1", Line::Kind::Definition, "A", "1"},
      {"  A = spaced value  ", Line::Kind::Definition, "A", "spaced value"},
      {"export HTTP_PROXY=http://p:3128", Line::Kind::Definition, "HTTP_PROXY", "http://p:3128"},
      {"A=", Line::Kind::Definition, "A", ""},
      {"A=x # note", Line::Kind::Definition, "A", "x"},
      {"A=x#not-a-note", Line::Kind::Definition, "A", "x#not-a-note"},
      {"A='a b # c \\n'", Line::Kind::Definition, "A", "a b # c \\n"},
      {R"(A="a\nb \"q\" \\ \$")", Line::Kind::Definition, "A", "a\nb \"q\" \\ $"},
      {"A=\"x\"   # note", Line::Kind::Definition, "A", "x"},
      {"a.b_c9=v\r", Line::Kind::Definition, "a.b_c9", "v"},
      {"", Line::Kind::Nothing, "", ""},
      {"   ", Line::Kind::Nothing, "", ""},
      {"# comment", Line::Kind::Nothing, "", ""},
      {"no equals sign", Line::Kind::Malformed, "", ""},
      {"=value", Line::Kind::Malformed, "", ""},
      {"9A=1", Line::Kind::Malformed, "", ""},
      {"A B=1", Line::Kind::Malformed, "", ""},
      {"A='open", Line::Kind::Malformed, "", ""},
      {"A=\"open", Line::Kind::Malformed, "", ""},
      {"A=\"x\" junk", Line::Kind::Malformed, "", ""},
      {"A=\"bad \\q\"", Line::Kind::Malformed, "", ""},
  };
  for (const auto& c : cases) {
    const Line line = vk::dotenv::parse_line(c.line);
    EXPECT_EQ(line.kind, c.kind) << c.line;
    if (c.kind == Line::Kind::Definition) {
      EXPECT_EQ(line.name, c.name) << c.line;
      EXPECT_EQ(line.value, c.value) << c.line;
    }
  }
}

// The search starts at the given directory and goes up. A directory named .env is skipped, and the
// nearest regular file wins once it exists.
TEST_F(TempTree, FindsTheNearestRegularFileGoingUp) {
  const auto top = file(".env", "A=1\n");
  dir("a/.env");  // a folder of that name does not count
  const auto start = dir("a/b/c");
  EXPECT_EQ(vk::dotenv::find(start), top);
  EXPECT_EQ(vk::dotenv::find(root_ / "a"), top);
  const auto nearer = file("a/b/.env", "");
  EXPECT_EQ(vk::dotenv::find(start), nearer);
  EXPECT_EQ(vk::dotenv::find(start, "vk-no-such-file-anywhere.env"), std::nullopt);
}

TEST_F(TempTree, StopsWhereLookingFailsForAnotherReasonThanNotFound) {
  file(".env", "A=1\n");
  // a ".env" that is a symbolic link to itself cannot be looked at: the search ends there
  const auto looped = dir("looped");
  fs::create_symlink(".env", looped / ".env");
  EXPECT_EQ(vk::dotenv::find(looped), std::nullopt);
  // a dangling link is as good as no file: the search goes on above it
  const auto dangling = dir("dangling");
  fs::create_symlink("nowhere", dangling / ".env");
  EXPECT_EQ(vk::dotenv::find(dangling), root_ / ".env");
  if (::geteuid() != 0) {  // root reads every directory
    const auto locked = dir("locked");
    const auto inside = dir("locked/inner");
    // With all permissions removed, looking into "locked" fails with an error other than
    // not-found, so the search ends without reaching the .env at the root.
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(vk::dotenv::find(inside), std::nullopt);
  }
}

// The expected values show the loader's rules. A variable already set before loading is kept,
// unless its value is not valid UTF-8, in which case it is replaced. A variable set earlier by the
// same file is also kept, so SECOND stays "2". Loading stops at the first malformed line and
// reports Malformed. A missing file reports Unreadable.
TEST_F(TempTree, AppliesLinesInOrderUntilTheFirstMalformedOne) {
  ::setenv("VK_DOTENV_KEPT", "already", 1);
  ::setenv("VK_DOTENV_BAD_UTF8", "\xff\xfe", 1);
  ::unsetenv("VK_DOTENV_FIRST");
  ::unsetenv("VK_DOTENV_SECOND");
  ::unsetenv("VK_DOTENV_AFTER");
  const auto env = file(".env",
                        "VK_DOTENV_FIRST=1\n"
                        "# comment\n\n"
                        "VK_DOTENV_KEPT=replaced\n"
                        "VK_DOTENV_BAD_UTF8=fixed\n"
                        "VK_DOTENV_SECOND=2\n"
                        "VK_DOTENV_SECOND=again\n"
                        "this line is malformed\n"
                        "VK_DOTENV_AFTER=3\n");
  EXPECT_EQ(vk::dotenv::load_file(env), vk::dotenv::Outcome::Malformed);
  EXPECT_STREQ(std::getenv("VK_DOTENV_FIRST"), "1");
  EXPECT_STREQ(std::getenv("VK_DOTENV_KEPT"), "already");
  EXPECT_STREQ(std::getenv("VK_DOTENV_BAD_UTF8"), "fixed");
  EXPECT_STREQ(std::getenv("VK_DOTENV_SECOND"), "2");  // set by the file itself: kept too
  EXPECT_EQ(std::getenv("VK_DOTENV_AFTER"), nullptr);
  EXPECT_EQ(vk::dotenv::load_file(root_ / "missing"), vk::dotenv::Outcome::Unreadable);
}

TEST_F(TempTree, LoadSearchesFromTheWorkingDirectory) {
  ::unsetenv("VK_DOTENV_FROM_CWD");
  file(".env", "VK_DOTENV_FROM_CWD=yes\n");
  // The working directory is restored before the assertions run, so a failure does not leave later
  // tests in x/y.
  const auto previous = fs::current_path();
  fs::current_path(dir("x/y"));
  const auto outcome = vk::dotenv::load();
  fs::current_path(previous);
  EXPECT_EQ(outcome, vk::dotenv::Outcome::Loaded);
  EXPECT_STREQ(std::getenv("VK_DOTENV_FROM_CWD"), "yes");
}

TEST_F(TempTree, SkipsValuesTooLongToPassOnAndNamesThemOnly) {
  // "NAME=value" and its NUL: at the kernel's limit still passed on, one byte past it not.
  const std::string at = "VK_DOTENV_AT";
  const std::string past = "VK_DOTENV_PAST";
  // NAME=value plus its NUL takes name + value + 2 bytes. This value therefore makes the
  // definition exactly kMaxDefinitionBytes. The value below, one byte longer, makes it one byte
  // over.
  const std::string at_value(vk::dotenv::kMaxDefinitionBytes - at.size() - 2, 'a');
  const std::string past_value(vk::dotenv::kMaxDefinitionBytes - past.size() - 1, 'p');
  for (const auto& name :
       {at, past, std::string("VK_DOTENV_QUOTED"), std::string("VK_DOTENV_NEXT")}) {
    ::unsetenv(name.c_str());
  }
  const auto env = file(".env", at + "=" + at_value + "\n" + past + "=" + past_value + "\n" +
                                    "VK_DOTENV_QUOTED=\"" + std::string(200 * 1024, 'q') +
                                    "\"\nVK_DOTENV_NEXT=after\n");
  std::ostringstream notes;
  // Over-long values are skipped with a note naming only the variable and the limit, and the
  // outcome is still Loaded.
  EXPECT_EQ(vk::dotenv::load_file(env, &notes), vk::dotenv::Outcome::Loaded);
  ASSERT_NE(std::getenv(at.c_str()), nullptr);
  EXPECT_EQ(std::string(std::getenv(at.c_str())).size(), at_value.size());
  EXPECT_EQ(std::getenv(past.c_str()), nullptr);
  EXPECT_EQ(std::getenv("VK_DOTENV_QUOTED"), nullptr);
  EXPECT_STREQ(std::getenv("VK_DOTENV_NEXT"), "after");  // the loading goes on
  EXPECT_EQ(notes.str(),
            ".env: VK_DOTENV_PAST is not set: longer than the 131072 bytes a variable may take\n"
            ".env: VK_DOTENV_QUOTED is not set: longer than the 131072 bytes a variable may "
            "take\n");
  ::unsetenv(at.c_str());
}

// A stack limit of 1 MiB leaves a new process 256 KiB of arguments and environment.
class SmallStack : public TempTree {
 protected:
  // The room must be read after the soft stack limit is lowered, because it is derived from that
  // limit.
  void SetUp() override {
    TempTree::SetUp();
    ASSERT_EQ(::getrlimit(RLIMIT_STACK, &saved_), 0);
    rlimit small = saved_;
    small.rlim_cur = 1024 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_STACK, &small), 0);
    room = vk::dotenv::environment_room();
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_STACK, &saved_);
    TempTree::TearDown();
  }
  // What one variable adds to a new process: the name, the value, the = and the NUL, plus one
  // pointer slot in the environment array. With 8-byte pointers, cost("VK_DOTENV_TINY", 1) is 14 +
  // 1 + 2 + 8 = 25.
  static std::size_t cost(std::string_view name, std::size_t value) {
    return name.size() + value + 2 + sizeof(char*);
  }
  std::size_t room = 0;

 private:
  rlimit saved_{};
};

TEST_F(SmallStack, StopsWithOneLineOnceTheEnvironmentOfANewProcessIsFull) {
  EXPECT_EQ(room, 256 * 1024 - vk::dotenv::kArgumentReserve);
  for (const char* name : {"VK_DOTENV_FILL1", "VK_DOTENV_FILL2", "VK_DOTENV_OVER",
                           "VK_DOTENV_OVER2", "VK_DOTENV_TINY"}) {
    ::unsetenv(name);
  }
  // Two variables, each well within a variable's own limit, leave room for VK_DOTENV_TINY
  // alone; VK_DOTENV_OVER is the first that does not fit, and nothing after it is read.
  const std::size_t start = vk::dotenv::environment_size();
  // A small starting environment keeps the subtraction for fill2 from going below zero.
  ASSERT_LT(start, 64 * 1024u);
  const std::string fill1(96 * 1024, 'f');
  // fill2 is sized so that after FILL1 and FILL2 are set, exactly cost("VK_DOTENV_TINY", 1) bytes
  // of room remain. OVER, at 124 bytes, does not fit. Loading stops there, so TINY is never tried
  // even though it would fit.
  const std::string fill2(room - start - cost("VK_DOTENV_FILL1", fill1.size()) -
                              cost("VK_DOTENV_FILL2", 0) - cost("VK_DOTENV_TINY", 1),
                          'g');
  const auto env =
      file(".env", "VK_DOTENV_FILL1=" + fill1 + "\nVK_DOTENV_FILL2=" + fill2 +
                       "\nVK_DOTENV_OVER=" + std::string(100, 'o') +
                       "\nVK_DOTENV_OVER2=" + std::string(100, 'o') + "\nVK_DOTENV_TINY=x\n");
  std::ostringstream notes;
  EXPECT_EQ(vk::dotenv::load_file(env, &notes), vk::dotenv::Outcome::Loaded);
  EXPECT_NE(std::getenv("VK_DOTENV_FILL1"), nullptr);
  EXPECT_NE(std::getenv("VK_DOTENV_FILL2"), nullptr);
  EXPECT_EQ(vk::dotenv::environment_size(), room - cost("VK_DOTENV_TINY", 1));
  EXPECT_EQ(std::getenv("VK_DOTENV_OVER"), nullptr);
  EXPECT_EQ(std::getenv("VK_DOTENV_OVER2"), nullptr);
  EXPECT_EQ(std::getenv("VK_DOTENV_TINY"), nullptr);
  EXPECT_EQ(notes.str(), ".env: VK_DOTENV_OVER is not set: the environment would pass the " +
                             std::to_string(room) +
                             " bytes a new process takes; the rest of the file is not read\n");
  ::unsetenv("VK_DOTENV_FILL1");
  ::unsetenv("VK_DOTENV_FILL2");
}

TEST_F(SmallStack, ReadsNoMoreOfTheFileThanTheEnvironmentCanTake) {
  // The room here, 192 KiB, is below kMaxFileBytes: the file is read as far as the room.
  ASSERT_LT(room, vk::dotenv::kMaxFileBytes);
  // When the room is below kMaxFileBytes, the room becomes the read limit for the file.
  EXPECT_EQ(vk::dotenv::max_file_bytes(), room);
  struct Case {
    std::size_t before;  // bytes of comment lines before the definition of VK_DOTENV_AT
    bool applied;
  };
  // "VK_DOTENV_AT=1\n" is 15 bytes: whole within the limit, cut by it, or past it.
  const std::string line = "VK_DOTENV_AT=1\n";
  // Each full comment line is 64 bytes: "# ", 61 letters and a newline. The last line takes up the
  // remainder, so the text is exactly the given number of bytes.
  const auto comments = [](std::size_t bytes) {
    std::string text;
    while (text.size() + 64 <= bytes) {
      text += "# " + std::string(61, 'c') + "\n";
    }
    text += "#" + std::string(bytes - text.size() - 2, 'c') + "\n";
    return text;
  };
  // Before is the byte offset of the AT line. At room - 15 its 15 bytes end exactly at the limit
  // and are applied. One byte later, the line is cut and skipped. Lines wholly past the limit are
  // never read.
  for (const auto& c : {Case{room - line.size(), true}, Case{room - line.size() + 1, false},
                        Case{room, false}, Case{room + 4096, false}}) {
    ::unsetenv("VK_DOTENV_AT");
    ::unsetenv("VK_DOTENV_FIRST");
    const auto env = file(
        ".env", "VK_DOTENV_FIRST=1\n" + comments(c.before - 18) + line + "VK_DOTENV_AFTER=1\n");
    std::ostringstream notes;
    EXPECT_EQ(vk::dotenv::load_file(env, &notes), vk::dotenv::Outcome::Loaded) << c.before;
    EXPECT_STREQ(std::getenv("VK_DOTENV_FIRST"), "1") << c.before;
    EXPECT_EQ(std::getenv("VK_DOTENV_AT") != nullptr, c.applied) << c.before;
    EXPECT_EQ(std::getenv("VK_DOTENV_AFTER"), nullptr) << c.before;
    EXPECT_EQ(notes.str(),
              ".env: only the first " + std::to_string(room) + " bytes of the file are read\n")
        << c.before;
  }
  ::unsetenv("VK_DOTENV_AT");
  ::unsetenv("VK_DOTENV_FIRST");
}

// 5000 definitions must all be applied, with no notes. The preset MANY_7 keeps "before".
TEST_F(TempTree, AFileOfManyDefinitionsIsAppliedWhole) {
  // Each one a look-up, and the environment's list made once: every variable is there,
  // in the order of the file, and what was set before stays.
  ::setenv("VK_DOTENV_MANY_7", "before", 1);
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    text += "VK_DOTENV_MANY_" + std::to_string(i) + "=" + std::to_string(i * 3) + "\n";
  }
  const auto env = file(".env", text);
  std::ostringstream notes;
  EXPECT_EQ(vk::dotenv::load_file(env, &notes), vk::dotenv::Outcome::Loaded);
  EXPECT_EQ(notes.str(), "");
  int found = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "VK_DOTENV_MANY_" + std::to_string(i);
    const char* value = std::getenv(name.c_str());
    // The comparison is true only when the variable exists with the expected text, and a bool adds
    // 1 or 0.
    found += value != nullptr && value == (i == 7 ? std::string("before") : std::to_string(i * 3));
    ::unsetenv(name.c_str());
  }
  EXPECT_EQ(found, 5000);
}

}  // namespace
