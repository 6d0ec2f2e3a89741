#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace shell::plugins {

struct TransferOptions {
  bool allow_http = false;  // else only HTTPS, for the request and every redirect
  std::string ca_file;      // extra trust anchors (test builds); empty: the system's
  std::size_t max_bytes = 1 << 20;
  // The whole transfer, from the start of the connection to the last byte: a server that
  // sends slowly but never stops is given up on then.
  std::chrono::milliseconds deadline{30'000};
  // Called once before the first bytes (content length when the server gave one), then
  // with the length of each chunk received.
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<void(std::size_t)> on_chunk;
  const std::atomic<bool>* cancel = nullptr;
};

// Where a download went wrong.
enum class TransferFailure {
  Start,     // no transfer could be made
  TooLarge,  // the body is longer than allowed; the cause is the limit in bytes
  Deadline,  // the transfer did not end within its deadline; the cause is the deadline
  Transfer,  // no reply, or a broken one; the cause is libcurl's text
  Status,    // a reply other than 200; the cause is its status code
};

struct TransferError {
  TransferFailure kind;
  std::string url;
  std::string cause;

  // One readable sentence, for the page.
  std::string description() const;
};

// GETs a URL and gives the whole body of a 200 reply, or what prevented it.
// Blocks the calling thread; redirects are followed only to allowed schemes.
vk::Expected<std::string, TransferError> fetch_url(const std::string& url,
                                                   const TransferOptions& options);

// True when the URL's scheme is "https" (any letter case).
bool is_https(std::string_view url);

}  // namespace shell::plugins
