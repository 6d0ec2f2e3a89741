/*
 * Tests the smaller plugins one at a time through FakeHost and call_plugin. os puts a frozen
 * shell.os object on the page and answers queries, and path resolves user folders and joins paths
 * lexically. process hands its exit code to the host, and http refuses every fetch. shell opens
 * only a few address schemes, through the callback it is given, and spawn_detached starts programs
 * without the host's ignored SIGPIPE.
 */
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "plugins/common/spawn.hpp"
#include "plugins/http/http_plugin.hpp"
#include "plugins/os/os_plugin.hpp"
#include "plugins/path/path_plugin.hpp"
#include "plugins/process/process_plugin.hpp"
#include "plugins/shell/shell_plugin.hpp"
#include "temp_tree.hpp"

namespace {

using nlohmann::json;
using namespace shell::plugins;
using namespace shell::plugins::testing;

TEST(OsPluginTest, PutsThePlatformOnThePageAndAnswersQueries) {
  FakeHost host;
  OsPlugin os;
  os.setup(host);
  EXPECT_NE(os.page_script().find("shell.os = Object.freeze({\"arch\":"), std::string::npos);
  EXPECT_NE(os.page_script().find("\"platform\":\"linux\""), std::string::npos);
  EXPECT_EQ(call_plugin(os, "platform").json, "\"linux\"");
  EXPECT_EQ(call_plugin(os, "family").json, "\"unix\"");
  EXPECT_TRUE(json::parse(call_plugin(os, "hostname").json).is_string());
  // language_tag keeps language and region, drops the encoding and any modifier, and answers empty
  // for C, POSIX and an empty locale.
  const std::pair<const char*, const char*> tags[] = {
      {"de_DE.UTF-8", "de-DE"}, {"en_US", "en-US"}, {"ca_ES@valencia", "ca-ES"},
      {"C.UTF-8", ""},          {"POSIX", ""},      {"", ""}};
  for (const auto& [locale, tag] : tags) {
    EXPECT_EQ(language_tag(locale), tag) << locale;
  }
}

TEST(PathPluginTest, NamesTheUserFoldersAndJoinsPaths) {
  FakeHost host;
  PathPlugin path(UserFolders{"/h/Desktop", "/h/Downloads", "/h", "/h/.local/share/id"});
  path.setup(host);
  EXPECT_EQ(call_plugin(path, "resolve_directory", {{"directory", "download"}}).json,
            "\"/h/Downloads\"");
  EXPECT_EQ(
      call_plugin(path, "resolve_directory", {{"directory", "appData"}, {"path", "a/../b"}}).json,
      "\"/h/.local/share/id/b\"");
  EXPECT_EQ(failure_text(call_plugin(path, "resolve_directory", {{"directory", "music"}})),
            "unknown folder: music");
  // "x/../y.json" folds away, leaving /h/y.json.
  EXPECT_EQ(call_plugin(path, "join", {{"paths", {"/h", "x", "../y.json"}}}).json, "\"/h/y.json\"");
  EXPECT_EQ(call_plugin(path, "basename", {{"path", "/h/y.json"}, {"ext", ".json"}}).json, "\"y\"");
  EXPECT_EQ(call_plugin(path, "dirname", {{"path", "/h/y.json"}}).json, "\"/h\"");
  // extname answers the extension without its dot.
  EXPECT_EQ(call_plugin(path, "extname", {{"path", "/h/y.json"}}).json, "\"json\"");
  EXPECT_EQ(call_plugin(path, "is_absolute", {{"path", "y.json"}}).json, "false");
}

TEST(ProcessPluginTest, ExitsWithTheGivenCode) {
  FakeHost host;
  ProcessPlugin process;
  process.setup(host);
  EXPECT_TRUE(call_plugin(process, "exit", {{"code", 3}}).ok());
  EXPECT_EQ(host.exit_code(), 3);
  // A fresh host shows that a refused exit leaves no code behind.
  FakeHost second;
  process.setup(second);
  EXPECT_EQ(failure_text(call_plugin(process, "exit", {{"code", "3"}})),
            "the exit code must be a whole number");
  EXPECT_EQ(second.exit_code(), std::nullopt);
}

TEST(SpawnDetachedTest, TheProgramStartedDoesNotInheritTheIgnoredSigpipe) {
  // As in the host, which ignores SIGPIPE from its first line on.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  TempTree tree;
  const std::string report = tree / "ignored";
  // The child writes to a .part file and renames it, so the report appears only once it is
  // complete.
  ASSERT_TRUE(spawn_detached({"/bin/sh", "-c",
                              "grep SigIgn /proc/self/status > '" + report + ".part' && mv '" +
                                  report + ".part' '" + report + "'"})
                  .ok());
  // The previous handler is restored once the child has been started.
  std::signal(SIGPIPE, previous);
  // The child's mask of ignored signals, once it has written it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every millisecond, for at most 30 seconds.
  while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string label;
  std::string mask;
  std::ifstream(report) >> label >> mask;
  ASSERT_EQ(label, "SigIgn:");
  // SigIgn is a hexadecimal mask in which bit n-1 stands for signal n; SIGPIPE's bit must be clear
  // in the child.
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

TEST(HttpPluginTest, RefusesEveryFetch) {
  HttpPlugin http;
  EXPECT_EQ(
      failure_text(call_plugin(http, "fetch", {{"clientConfig", {{"url", "https://x.example/"}}}})),
      "fetch refused: the http plugin has no URL scope, so no address may be fetched: "
      "https://x.example/");
  // fetch_send fails as well.
  EXPECT_FALSE(call_plugin(http, "fetch_send").ok());
}

TEST(ShellPluginTest, OpensOnlyWebMailAndPhoneAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b=c", true},
      {"HTTP://example.org", true},
      {"mailto:ops@example.org", true},
      {"tel:+4912345", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"https://", false},
      {"mailto:", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--help", false},
      {"smb://server/share", false},
  };
  std::vector<std::string> opened;
  FakeHost host;
  // The callback records each address the plugin passes on, so opened holds exactly what would
  // have been opened.
  ShellPlugin shell_plugin([&](const std::string& address) -> vk::Expected<void> {
    opened.push_back(address);
    return {};
  });
  shell_plugin.setup(host);
  std::vector<std::string> expected;
  // Schemes match regardless of case; an address with nothing after the scheme, a space or a
  // newline is refused.
  for (const auto& [address, allowed] : cases) {
    const auto reply = call_plugin(shell_plugin, "open", {{"path", address}});
    EXPECT_EQ(reply.ok(), allowed) << address;
    if (allowed) {
      expected.push_back(address);
    } else {
      EXPECT_EQ(
          failure_text(reply),
          std::string("only http, https, mailto and tel addresses can be opened: ") + address);
    }
  }
  // Refused addresses never reach the callback.
  EXPECT_EQ(opened, expected);

  const std::string at_limit = "https://example.org/" + std::string(kMaxAddressBytes - 20, 'a');
  EXPECT_TRUE(call_plugin(shell_plugin, "open", {{"path", at_limit}}).ok());
  EXPECT_EQ(failure_text(call_plugin(shell_plugin, "open", {{"path", at_limit + "a"}})),
            "address too long: 65537 bytes (at most 65536)");
}

}  // namespace
