/*
 * Drives the fs plugin through the FakeHost's call_plugin with one fixed capability, checking
 * replies and failure texts for text and byte reads, writes, folder commands, files that are not
 * regular and the read size limit. Each test gets a fresh TempTree whose home, download, desktop
 * and app folders back the plugin's UserFolders. It also gets a shared PickedPaths the test can
 * add to, as dialog picks would, to widen what may be read. Fixture members are built in
 * declaration order, so the tree exists before the plugin takes paths below it, and SetUp makes
 * the folders before registering the plugin with the host.
 */
#include "plugins/fs/fs_plugin.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "plugins/fs/fs_commands.hpp"
#include "temp_tree.hpp"

namespace {

using nlohmann::json;
using shell::plugins::FsPlugin;
using shell::plugins::PickedPaths;
using shell::plugins::UserFolders;
namespace fs_commands = shell::plugins::fs_commands;
using namespace shell::plugins::testing;

shell::Capability grants() {
  return shell::resolve_capability(json::parse(R"({
    "origin": "own-content", "windows": ["main"],
    "permissions": [
      {"plugin": "fs", "commands": ["read_text_file", "read_file", "exists", "mkdir", "read_dir",
                                    "remove", "copy_file"]},
      {"plugin": "fs", "commands": ["write_text_file"],
       "scope": {"allow": [{"path": "$HOME/**"}]}}],
    "pluginScopes": {"fs": {"allow": [{"path": "$DOWNLOAD"}, {"path": "$DOWNLOAD/**"}]}}})"))
      .value();
}

// The growth of the process's peak resident memory while fn runs, in bytes; nothing where
// the kernel does not let the peak be reset.
std::optional<long> peak_growth(const std::function<void()>& fn) {
  // Reads the VmHWM line, whose value follows whitespace and is in KiB: "VmHWM:    2048 kB" gives
  // stol("    2048 kB") = 2048, times 1024 = 2097152 bytes. The lambda answers -1 when the line is
  // absent.
  const auto peak = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) {
        return std::stol(line.substr(6)) * 1024;
      }
    }
    return -1L;
  };
  {
    // The peak is reset first, so memory the process touched earlier cannot hide growth; where
    // this write fails, fn is not run at all.
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) {
      return std::nullopt;
    }
  }
  const long before = peak();
  // fn runs even when the first reading failed; only its result is then dropped.
  fn();
  return before < 0 ? std::nullopt : std::optional<long>(peak() - before);
}

// Reads the file as raw bytes, so a test compares exactly what was written, multi-byte text
// included.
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
  // UserFolders takes the desktop, download, home and application-data folders in that order.
  FsPlugin plugin{capability, picked,
                  UserFolders{tree / "home/Desktop", tree / "home/Downloads", tree / "home",
                              tree / "home/app"}};
  FakeHost host;
};

TEST_F(FsPluginTest, WritesAndReadsUtf8TextWithinScopes) {
  const std::string file = tree / "home/Downloads/export.csv";
  // The ü makes the round trip carry multi-byte UTF-8, and the quotes and newline exercise the
  // JSON escaping of the reply.
  const std::string text = "a,b\n\"Zürich\",1";
  ASSERT_TRUE(call_plugin(plugin, "write_text_file", {{"path", file}, {"contents", text}}).ok());
  EXPECT_EQ(contents_of(file), text);
  const auto read = call_plugin(plugin, "read_text_file", {{"path", file}});
  ASSERT_TRUE(read.ok()) << read.json;
  // read_text_file answers a JSON string, so the parsed reply must equal the text as written.
  EXPECT_EQ(json::parse(read.json), text);
}

TEST_F(FsPluginTest, RefusedPathsTouchNothing) {
  const std::string outside = tree / "elsewhere/out.txt";
  const auto write = call_plugin(plugin, "write_text_file", {{"path", outside}, {"contents", "x"}});
  // The refusal names the path as given, and the file must not exist afterwards, so the scope
  // check comes before anything is created.
  EXPECT_EQ(failure_text(write), "forbidden path: " + outside);
  EXPECT_FALSE(std::filesystem::exists(outside));

  // Written below $HOME, but reading reaches only the download folder and picked files.
  const std::string note = tree / "home/note.txt";
  ASSERT_TRUE(call_plugin(plugin, "write_text_file", {{"path", note}, {"contents", "n"}}).ok());
  EXPECT_EQ(failure_text(call_plugin(plugin, "read_text_file", {{"path", note}})),
            "forbidden path: " + note);
  // Adding the file to the picks grants reading that one file without touching any scope.
  picked->add_file(note);
  EXPECT_TRUE(call_plugin(plugin, "read_text_file", {{"path", note}}).ok());
}

TEST_F(FsPluginTest, ReportsReadableFailures) {
  const std::string missing = tree / "home/Downloads/missing.json";
  EXPECT_TRUE(failure_text(call_plugin(plugin, "read_text_file", {{"path", missing}}))
                  .starts_with("failed to open " + missing));
  // Three bytes that are not valid UTF-8; the explicit length keeps the trailing NUL.
  tree.file("home/Downloads/binary.bin", std::string("\xff\xfe\x00", 3));
  EXPECT_EQ(failure_text(call_plugin(plugin, "read_text_file",
                                     {{"path", tree / "home/Downloads/binary.bin"}})),
            "file is not valid UTF-8 text: " + (tree / "home/Downloads/binary.bin"));
  // The path is writable, so the failure comes from the absent contents argument alone.
  EXPECT_EQ(failure_text(call_plugin(plugin, "write_text_file", {{"path", missing}})),
            "missing text argument \"contents\"");
  EXPECT_EQ(failure_text(call_plugin(plugin, "read_text_file", json::object())),
            "missing text argument \"path\"");
}

TEST_F(FsPluginTest, ManagesFoldersBelowTheDownloadFolder) {
  const std::string dir = tree / "home/Downloads/sub/deeper";
  // With recursive set, one call creates both sub and deeper.
  ASSERT_TRUE(
      call_plugin(plugin, "mkdir", {{"path", dir}, {"options", {{"recursive", true}}}}).ok());
  tree.file("home/Downloads/sub/b.txt");
  const auto listing = call_plugin(plugin, "read_dir", {{"path", tree / "home/Downloads/sub"}});
  ASSERT_TRUE(listing.ok()) << listing.json;
  const auto entries = json::parse(listing.json);
  // Only the two direct children are listed, and they are expected in name order, b.txt before
  // deeper.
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
  // handle answers false for watch, a command this plugin does not take.
  EXPECT_FALSE(plugin.handle({"watch", json::object(), nullptr, {}}));
}

TEST_F(FsPluginTest, ReadsOfAFileAtTheLimitDoNotMultiplyIt) {
  // Letters, so that the text read and the byte read take the same file.
  constexpr std::size_t size = 16 * 1024 * 1024;
  // 16 MiB is the read limit given in the past-limit test's message, so this is the largest file a
  // read accepts.
  std::string letters(size, 'a');
  for (std::size_t i = 0; i < size; ++i) {
    // Cycling a to z keeps every byte ASCII and therefore valid UTF-8 for read_text_file.
    letters[i] = static_cast<char>('a' + i % 26);
  }
  const std::string file = tree / "home/Downloads/big.txt";
  tree.file("home/Downloads/big.txt", letters);
  letters = {};
  struct Case {
    const char* command;
    // read_text_file's reply is a JSON string about as large as the file, so 2.5 leaves room for
    // roughly one more copy. read_file writes each letter as a number from 97 to 122 plus a comma,
    // four bytes per byte, hence 5.5.
    double at_most;  // times the file's size, reply included
  };
  for (const auto& c : {Case{"read_text_file", 2.5}, Case{"read_file", 5.5}}) {
    std::size_t reply_size = 0;
    const auto growth = peak_growth([&] {
      const auto reply =
          call_plugin(plugin, c.command, {{"path", file}}, std::chrono::seconds(120));
      // An ASSERT inside the lambda returns only from the lambda; reply_size then stays 0, and the
      // ASSERT_GT below fails the test.
      ASSERT_TRUE(reply.ok()) << reply.json.substr(0, 200);
      reply_size = reply.json.size();
    });
    ASSERT_GT(reply_size, size);
    if (!growth) {
      // Without a resettable peak, the reply was still checked, but no memory bound can be.
      GTEST_SKIP() << "the peak resident memory cannot be reset here";
    }
    std::cout << c.command << " of a 16 MiB file: the peak grew by " << *growth / 1024 << " KiB ("
              << static_cast<double>(*growth) / size << " times the file)\n";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizer builds skip the bound, because their instrumentation changes how much memory the
    // process holds.
    EXPECT_LT(static_cast<double>(*growth), c.at_most * size) << c.command;
#endif
  }
}

TEST_F(FsPluginTest, ReadsRefuseWhatIsNoRegularFileAtOnce) {
  const std::string fifo = tree / "home/Downloads/pipe";
  // A FIFO with no writer: opening it to read would wait, so it has to be refused before any open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = tree / "home/Downloads/sock";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its NUL must fit in sun_path for the memcpy below.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A template the user picked that is a link to a device: the pick grants the device.
  tree.link("home/Downloads/template.json", "/dev/zero");
  // The pick grants the link's target, so the refusal has to come from the kind of file, not the
  // scope, and it names /dev/zero, the resolved path.
  picked->add_file(tree / "home/Downloads/template.json");

  struct Case {
    const char* command;
    std::string path;
    std::string named;  // in the refusal
  };
  const std::vector<Case> cases = {
      {"read_text_file", fifo, fifo},
      {"read_file", fifo, fifo},
      {"read_text_file", socket_path, socket_path},
      {"read_file", tree / "home/Downloads/template.json", "/dev/zero"},
      {"read_text_file", tree / "home/Downloads/template.json", "/dev/zero"},
      {"write_text_file", fifo, fifo},
      {"copy_file", fifo, fifo},
  };
  for (const auto& c : cases) {
    // Every call gets the arguments any of the commands needs (path and contents for writes,
    // fromPath and toPath for copies), so one list serves all of them; five seconds bounds a call
    // stuck on the FIFO.
    const auto reply = call_plugin(
        plugin, c.command,
        {{"path", c.path}, {"contents", "x"}, {"fromPath", c.path}, {"toPath", fifo + ".copy"}},
        std::chrono::seconds(5));
    EXPECT_EQ(failure_text(reply), "not a regular file: " + c.named) << c.command << " " << c.path;
  }
  // A reader still waiting on the FIFO (the fault) is let go, so that the test can end.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  // A non-blocking open of a FIFO's write end fails while no reader waits, so writer is checked
  // before it is closed.
  if (writer >= 0) {
    ::close(writer);
  }
  ::close(sock);
}

TEST_F(FsPluginTest, ReadsRefuseFilesPastTheLimitBeforeReadingThem) {
  // Sparse: the size is there, the bytes are not.
  const std::string at_limit = tree / "home/Downloads/at-limit.bin";
  const std::string past_limit = tree / "home/Downloads/past-limit.bin";
  tree.file("home/Downloads/at-limit.bin", "");
  tree.file("home/Downloads/past-limit.bin", "");
  // resize_file lengthens the empty files without writing their blocks.
  std::filesystem::resize_file(at_limit, fs_commands::kMaxReadBytes);
  std::filesystem::resize_file(past_limit, fs_commands::kMaxReadBytes + 1);
  for (const char* command : {"read_text_file", "read_file"}) {
    // Two minutes: a sanitizer's build reads and writes 16 MiB slowly.
    const auto read = call_plugin(plugin, command, {{"path", at_limit}}, std::chrono::seconds(120));
    ASSERT_TRUE(read.ok()) << command << ": " << read.json.substr(0, 200);
    if (std::string(command) == "read_file") {
      // N zeros, N-1 commas and two brackets: for N = 3, "[0,0,0]" is 7 = 2*3+1 bytes.
      EXPECT_EQ(read.json.size(), 2 * fs_commands::kMaxReadBytes + 1);  // "[0,0,...,0]"
      EXPECT_EQ(read.json.substr(0, 6), "[0,0,0");
    }
    // One byte over the limit is refused by size alone, and the message gives both sizes.
    EXPECT_EQ(failure_text(call_plugin(plugin, command, {{"path", past_limit}})),
              "file too large to read: " + past_limit + " (16777217 bytes, at most 16777216)")
        << command;
  }
}

TEST_F(FsPluginTest, ReadFileAnswersEveryByteAsANumber) {
  std::string all;
  // Each byte value from 0 to 255 appears once, in order, so index b must hold the number b; bytes
  // from 128 up must come back as 128 to 255, not as negative numbers.
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  tree.file("home/Downloads/all.bin", all);
  const auto reply = call_plugin(plugin, "read_file", {{"path", tree / "home/Downloads/all.bin"}});
  ASSERT_TRUE(reply.ok()) << reply.json;
  const auto numbers = json::parse(reply.json);
  ASSERT_EQ(numbers.size(), 256u);
  for (std::size_t b = 0; b < 256; ++b) {
    EXPECT_EQ(numbers[b], b);
  }
  tree.file("home/Downloads/empty.bin", "");
  // An empty file answers an empty array, not a failure.
  EXPECT_EQ(call_plugin(plugin, "read_file", {{"path", tree / "home/Downloads/empty.bin"}}).json,
            "[]");
}

}  // namespace
