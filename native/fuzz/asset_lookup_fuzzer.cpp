// The lookup of the application's content by request path: the key of a path, and what
// the shell serves for it from a small table of files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../shell/tests/asset_fixture.hpp"
#include "fuzz_check.hpp"
#include "shell/assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto fixture = shell::testing::AssetFixture::of_texts({
      {"/index.html", "<!doctype html><title>app</title>"},
      {"/assets/index-1a2b.js", "console.log(1)"},
      {"/assets/index-1a2b.css", "body{}"},
      {"/docs/index.html", "docs"},
      {"/about.html", "about"},
      {"/icons/a b.png", "png"},
  });
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto key = shell::asset_key(path);
  FUZZ_CHECK(key.starts_with("/"));
  FUZZ_CHECK(shell::asset_key(key) == key);
  FUZZ_CHECK(key.find("//") == std::string::npos);
  const auto served = shell::resolve_asset(fixture.assets(), path);
  if (served) {
    FUZZ_CHECK(fixture.assets().find_asset(served->key) == served->bytes);
  }
  (void)shell::content_type_for(key);
  return 0;
}
