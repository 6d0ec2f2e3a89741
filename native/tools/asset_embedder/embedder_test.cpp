/*
 * Tests the asset embedder against a temporary folder. The fixture writes files in which some
 * contents repeat. The tests check that read_folder returns keys sorted with a leading slash, that
 * generate shares identical contents and emits the table function and script hash, and that
 * script_hash gives its exact quoted form for "abc".
 */
#include "embedder.hpp"

#include <sodium.h>

#include <fstream>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class EmbedderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // libsodium must be initialised before script_hash runs.
    ASSERT_GE(sodium_init(), 0);
    // The process id keeps parallel test runs from sharing a folder, and removing it first clears
    // a stale run.
    root = fs::temp_directory_path() / ("vk-embedder-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "assets");
    fs::create_directories(root / "icon");
    write("index.html", "<html></html>");
    write("assets/index-1.js", "console.log(1)");
    write("assets/icon-1.png", "PNGDATA");
    write("icon.png", "PNGDATA");
    write("icon/Car.png_Zone.Identifier", "[ZoneTransfer]");
    write("icon/Bike.png_Zone.Identifier", "[ZoneTransfer]");
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root / name, std::ios::binary) << text;
  }
  fs::path root;
};

TEST_F(EmbedderTest, KeysEveryFileAndSharesIdenticalStreams) {
  const auto files = embedder::read_folder(root);
  std::vector<std::string> keys;
  for (const auto& f : files) {
    keys.push_back(f.key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/icon-1.png", "/assets/index-1.js", "/icon.png",
                                            "/icon/Bike.png_Zone.Identifier",
                                            "/icon/Car.png_Zone.Identifier", "/index.html"}));
  const auto generated = embedder::generate(files, "ns", "table");
  ASSERT_TRUE(generated);
  // Six files hold four distinct contents: the two PNGDATA files share one stream, and so do the
  // two zone markers.
  EXPECT_EQ(generated->stream_count, 4u);  // the logo twice, the zone markers twice
  EXPECT_NE(generated->source.find("const shell::Assets& table()"), std::string::npos);
  EXPECT_NE(generated->source.find(embedder::script_hash(bytes("console.log(1)"))),
            std::string::npos);
}

TEST(ScriptHash, IsTheSourceFormOfTheSha256Digest) {
  ASSERT_GE(sodium_init(), 0);
  const std::string hash = embedder::script_hash(bytes("abc"));
  EXPECT_EQ(hash, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 53 is 8 for "'sha256-", 44 of Base64 for 32 digest bytes, and 1 for the closing quote.
  EXPECT_EQ(hash.size(), 53u);
}

}  // namespace
