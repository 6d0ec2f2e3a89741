#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

using Bytes = std::vector<std::uint8_t>;

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> stored;  // Brotli-compressed
  std::size_t plain_size = 0;            // when known: the decoder's output fits at once
};

// The application's own content, as the shell reads it.
class Assets {
 public:
  virtual ~Assets() = default;
  // The file's bytes, or none when there is no such key or it cannot be read.
  virtual std::optional<Bytes> find_asset(std::string_view key) const = 0;
  virtual std::span<const AssetEntry> asset_entries() const = 0;
  virtual std::vector<std::string> script_hashes(std::string_view page_key) const = 0;
};

// The lookup key of a file name or path: its non-empty parts (split at "/" or "\",
// "." dropped, ".." kept) joined by "/" after one leading "/".
std::string asset_key(std::string_view name);

struct ResolvedAsset {
  std::string key;  // the key that was served
  Bytes bytes;
};

// What the shell serves for a request path of its own content: the path itself,
// then with ".html", then with "/index.html", then "/index.html".
std::optional<ResolvedAsset> resolve_asset(const Assets& assets, std::string_view request_path);

// The content type the shell answers a key with, from its extension.
std::string_view content_type_for(std::string_view key);

}  // namespace shell
