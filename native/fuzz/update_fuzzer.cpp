// What an update server or a configuration can feed the updater: the manifest, the
// Minisign signature over a download, and the public key text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "plugins/updater/minisign.hpp"
#include "plugins/updater/settings.hpp"

namespace {

// The public key of the seed signatures (seeds/update), as a key line.
constexpr const char* kKeyLine = "RWTPyHXa9zAojkBnNI2pZZ06xn2mJLxULO4otZRh1+sszXehXHvShwRm";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto which = input.ConsumeIntegralInRange<int>(0, 2);
  const std::string text = input.ConsumeRemainingBytesAsString();
  switch (which) {
    case 0: {
      static const auto current = *shell::SemVer::parse("1.1.1-rc1");
      const auto read = shell::plugins::read_manifest(text, current, "linux-x86_64");
      if (read) {
        if (const auto& release = read.value()) {
          FUZZ_CHECK(shell::plugins::precedence(release->version, current) > 0);
        }
      } else {
        FUZZ_CHECK(!read.error().text.empty());
      }
      break;
    }
    case 1: {
      static const auto key = shell::plugins::MinisignKey::parse(kKeyLine).value();
      // the signature first, then the signed bytes after a blank line
      const auto split = text.find("\n\n");
      const std::string signature = text.substr(0, split);
      const std::string bytes = split == std::string::npos ? "" : text.substr(split + 2);
      const auto failure = shell::plugins::minisign_verify(key, signature, bytes);
      FUZZ_CHECK(failure || !failure.error().text.empty());
      break;
    }
    default: {
      const auto key = shell::plugins::MinisignKey::parse(text);
      if (!key) {
        FUZZ_CHECK(!key.error().text.empty());
      }
      break;
    }
  }
  return 0;
}
