/*
 * Turns request paths into asset keys and content types. asset_key normalises a name to a form
 * with a leading slash and no empty or "." parts. resolve_asset strips scheme, authority, query
 * and fragment, percent-decodes the rest, and tries the name, then the name with ".html", then its
 * "/index.html", then the root "index.html", so an unknown path falls back to the index page.
 */
#include "shell/assets.hpp"

#include <array>
#include <utility>

#include "base/percent.hpp"
#include "base/utf8.hpp"

namespace shell {

// Both separators split parts; empty and "." parts are dropped and ".." is kept as it is. For
// example "a\./b//c" gives "/a/b/c", and an empty name gives "/".
std::string asset_key(std::string_view name) {
  std::string key;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) {
      end = name.size();
    }
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key.append(part);
    }
    start = end + 1;
  }
  return key.empty() ? std::string("/") : key;
}

std::optional<ResolvedAsset> resolve_asset(const Assets& assets, std::string_view request_path) {
  std::string_view path = request_path;
  if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    const std::size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  // A trailing slash is dropped, so "/docs/" tries "docs", "docs.html" and "docs/index.html".
  if (!path.empty() && path.back() == '/') {
    path.remove_suffix(1);
  }
  const std::string decoded = vk::utf8::lossy(vk::percent_decode_lenient(path));
  // Empty means the root; otherwise the first character, the slash of a rooted path, is cut off.
  const std::string name = decoded.empty() ? std::string("index.html") : decoded.substr(1);

  const std::array<std::string, 4> tries = {asset_key(name), asset_key(name + ".html"),
                                            asset_key(name + "/index.html"),
                                            asset_key("index.html")};
  for (const std::string& key : tries) {
    if (auto bytes = assets.find_asset(key)) {
      return ResolvedAsset{key, std::move(*bytes)};
    }
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // Only the last dot of the file part counts, so "x.min.js" is JavaScript and "/a.b/c" has no
  // extension; unknown or missing extensions get application/octet-stream.
  const std::size_t slash = key.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = file.substr(dot);
    for (const auto& [ext, type] : types) {
      if (ext == extension) {
        return type;
      }
    }
  }
  return "application/octet-stream";
}

}  // namespace shell
