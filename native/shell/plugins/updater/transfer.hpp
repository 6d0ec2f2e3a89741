#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace shell::plugins {

struct TransferOptions {
  bool allow_http = false;  // else only HTTPS, for the request and every redirect
  std::string ca_file;      // extra trust anchors (test builds); empty: the system's
  std::size_t max_bytes = 1 << 20;
  // Called once before the first bytes (content length when the server gave one), then
  // with the length of each chunk received.
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<void(std::size_t)> on_chunk;
  const std::atomic<bool>* cancel = nullptr;
};

// GETs a URL and gives the whole body of a 200 reply, or a readable error text.
// Blocks the calling thread; redirects are followed only to allowed schemes.
std::variant<std::string, std::string> fetch_url(const std::string& url,
                                                 const TransferOptions& options);

// True when the URL's scheme is "https" (any letter case).
bool is_https(std::string_view url);

}  // namespace shell::plugins
