/*
 * Tests how asset paths are normalised into keys, how resolve_asset falls back from one key to the
 * next, and that a stream that does not decode counts as missing. It also checks that decoding
 * works whatever plain size is recorded, and that content types follow the extension. The tables
 * are built in memory by AssetFixture.
 */
#include "shell/assets.hpp"

#include <gtest/gtest.h>

#include "asset_fixture.hpp"

namespace {

using shell::asset_key;
using shell::resolve_asset;
using shell::testing::AssetFixture;
using shell::testing::text_of;

TEST(AssetKey, NormalisesNamesAndPaths) {
  // Keys always start with "/", lose doubled slashes, "." segments and a trailing slash, and take
  // "/" for "\\"; ".." is kept as it stands.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"assets//index.js", "/assets/index.js"},
      {"./icon/./marker.svg", "/icon/marker.svg"},
      {"icon\\Car.png", "/icon/Car.png"},
      {"icon/", "/icon"},
      {"a/../b", "/a/../b"},
      {"/", "/"},
      {"", "/"},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(asset_key(name), key) << name;
  }
}

class ResolveAsset : public ::testing::Test {
 protected:
  // Built with of_texts, so every stream is real Brotli with its plain size recorded.
  AssetFixture fixture = AssetFixture::of_texts({
      {"/index.html", "<html>index</html>"},
      {"/assets/index-TqGn9pjF.js", "script"},
      {"/icon.png", "logo"},
      {"/icon/marker.svg", "<svg/>"},
      {"/docs.html", "docs page"},
      {"/guide/index.html", "guide page"},
  });

  std::string served(const std::string& path) {
    auto resolved = resolve_asset(fixture.assets(), path);
    // "none" stands for no answer at all, which the fallback to /index.html prevents here.
    return resolved ? resolved->key + " " + text_of(resolved->bytes) : "none";
  }
};

TEST_F(ResolveAsset, ServesFilesAndFallsBackInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html <html>index</html>"},
      {"", "/index.html <html>index</html>"},
      {"/index.html", "/index.html <html>index</html>"},
      {"/assets/index-TqGn9pjF.js", "/assets/index-TqGn9pjF.js script"},
      {"/splashscreen", "/index.html <html>index</html>"},
      {"/dashboard/device", "/index.html <html>index</html>"},
      {"/icon/", "/index.html <html>index</html>"},
      {"/Icon.png", "/index.html <html>index</html>"},  // keys are exact, capitals included
      {"/icon/marker.svg/", "/icon/marker.svg <svg/>"},
      {"/icon%2Fmarker.svg", "/icon/marker.svg <svg/>"},
      {"/icon.png?v=2#top", "/icon.png logo"},
      {"app://localhost/icon.png", "/icon.png logo"},
      {"/docs", "/docs.html docs page"},
      {"/guide", "/guide/index.html guide page"},
      {"/%FF%FE", "/index.html <html>index</html>"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(served(path), expected) << path;
  }
}

TEST(ResolveAssetFailure, CorruptStreamIsNotFoundAndWithoutIndexNothingIsServed) {
  // A stream that does not decompress counts as missing, so the fallback chain goes on;
  // with "/index.html" itself broken the request fails.
  AssetFixture fixture(
      {{"/index.html", {0x01, 0x02, 0x03}}, {"/ok.txt", shell::testing::brotli("fine")}});
  EXPECT_FALSE(fixture.assets().find_asset("/index.html"));
  EXPECT_EQ(text_of(*fixture.assets().find_asset("/ok.txt")), "fine");
  // "/splashscreen" would fall back to /index.html, whose stream does not decode, so nothing is
  // served.
  EXPECT_FALSE(resolve_asset(fixture.assets(), "/splashscreen"));
}

TEST(EmbeddedAssets, DecodesWhateverTheRecordedSizeSays) {
  // A long text of digits, so the decoded output is far larger than any of the small hints below.
  std::string big;
  for (int i = 0; i < 200000; ++i) {
    big += std::to_string(i * 7919 % 10007);
  }
  const auto stored = shell::testing::brotli(big);
  // Right, unknown, too small and too large: the output grows or shrinks to fit.
  for (std::size_t hint : {big.size(), std::size_t{0}, std::size_t{10}, big.size() * 3}) {
    AssetFixture fixture({{"/big.js", stored}, {"/index.html", shell::testing::brotli("x")}},
                         {{"/big.js", hint}});
    EXPECT_EQ(text_of(*fixture.assets().find_asset("/big.js")), big) << hint;
    EXPECT_FALSE(fixture.assets().find_asset("/missing.js"));
    EXPECT_EQ(fixture.assets().asset_entries().size(), 2u);
  }
  // A stream cut short is not a file.
  const std::vector<std::uint8_t> cut(stored.begin(), stored.begin() + 100);
  EXPECT_FALSE(shell::brotli_decompress(cut, big.size()));
}

TEST(ContentType, FollowsTheExtension) {
  EXPECT_EQ(shell::content_type_for("/index.html"), "text/html");
  EXPECT_EQ(shell::content_type_for("/assets/index-TqGn9pjF.js"), "text/javascript");
  EXPECT_EQ(shell::content_type_for("/assets/index-DyKMOsWC.css"), "text/css");
  EXPECT_EQ(shell::content_type_for("/icon/marker.svg"), "image/svg+xml");
  EXPECT_EQ(shell::content_type_for("/icon/Car.png"), "image/png");
  // Only the text after the last dot counts, and "Identifier" is no known extension, so the
  // generic type applies.
  EXPECT_EQ(shell::content_type_for("/icon/Car.png_Zone.Identifier"), "application/octet-stream");
  EXPECT_EQ(shell::content_type_for("/LICENSE"), "application/octet-stream");
}

}  // namespace
