#include "plugins/updater/transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

// A blocking libcurl client of the updater's own, not the host's vk_net: the shell and its
// plugins sit below the application's layers and link neither its runtime nor its HTTP
// client (the layer rules at the end of native/CMakeLists.txt), so the shell stays a shell
// of any application. The updater runs its few transfers on threads of its own
// (updater_plugin.cpp), where waiting on a socket holds no worker of the runtime, and it
// asks for what the backend's client has no use for: HTTPS alone, on every redirect too, a
// test build's extra trust anchors, progress as the bytes come and a cancel flag.
namespace shell::plugins {

namespace {

struct Body {
  const TransferOptions& options;
  std::string bytes;
  bool started = false;
  bool too_large = false;
  CURL* curl = nullptr;
};

void start(Body& body) {
  if (body.started) {
    return;
  }
  body.started = true;
  if (body.options.on_start) {
    curl_off_t length = -1;
    curl_easy_getinfo(body.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    body.options.on_start(length >= 0
                              ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                              : std::nullopt);
  }
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (body.bytes.size() + n > body.options.max_bytes) {
    body.too_large = true;
    return 0;  // aborts the transfer
  }
  start(body);
  body.bytes.append(data, n);
  if (body.options.on_chunk) {
    body.options.on_chunk(n);
  }
  return n;
}

// "30 s", or "250 ms" for what is no whole number of seconds.
std::string deadline_text(std::chrono::milliseconds deadline) {
  const auto ms = deadline.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& body = *static_cast<Body*>(user);
  return body.options.cancel && body.options.cancel->load() ? 1 : 0;
}

}  // namespace

bool is_https(std::string_view url) {
  if (url.size() < 8) {
    return false;
  }
  std::string scheme(url.substr(0, 8));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "https://";
}

std::string TransferError::description() const {
  switch (kind) {
    case TransferFailure::Start:
      return "the download could not be started";
    case TransferFailure::TooLarge:
      return "the download from " + url + " is larger than " + cause + " bytes";
    case TransferFailure::Deadline:
      return "the download from " + url + " did not end within " + cause;
    case TransferFailure::Transfer:
      return "the download from " + url + " failed: " + cause;
    case TransferFailure::Status:
      return "the server of " + url + " answered with status " + cause;
  }
  return "the download from " + url + " failed";
}

// curl's own time-outs beside the deadline.
constexpr std::chrono::seconds kConnectTimeout{30};
constexpr std::chrono::seconds kStallTime{60};  // under a byte a second for this long

vk::Expected<std::string, TransferError> fetch_url(const std::string& url,
                                                   const TransferOptions& options) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const auto failure = [&url](TransferFailure kind, std::string cause = {}) {
    return TransferError{kind, url, std::move(cause)};
  };

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    return failure(TransferFailure::Start);
  }
  Body body{options, {}, false, false, curl.get()};
  char error[CURL_ERROR_SIZE] = {};
  const char* protocols = options.allow_http ? "http,https" : "https";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kConnectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.deadline.count()));
  // A stalled server: under one byte a second for a minute ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kStallTime.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &body);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "vk-shell-updater");
  if (!options.ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  }
  const auto began = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(c);
  const auto took = std::chrono::steady_clock::now() - began;
  if (body.too_large) {
    return failure(TransferFailure::TooLarge, std::to_string(options.max_bytes));
  }
  // curl times out for three reasons: no connection within kConnectTimeout, a stall for
  // kStallTime, or the deadline. Neither of the first two can come before its own time; the
  // deadline is not told by the clock alone, as curl's clock is not ours (a transfer it ended
  // has been seen to take a hair under the deadline by ours).
  curl_off_t connected_us = 0;
  curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &connected_us);
  const auto other_timeout = connected_us > 0 ? kStallTime : kConnectTimeout;
  if (code == CURLE_OPERATION_TIMEDOUT && (took < other_timeout || took >= options.deadline)) {
    return failure(TransferFailure::Deadline, deadline_text(options.deadline));
  }
  if (code != CURLE_OK) {
    return failure(TransferFailure::Transfer,
                   error[0] ? std::string(error) : std::string(curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    return failure(TransferFailure::Status, std::to_string(status));
  }
  start(body);  // an empty body still starts and finishes
  return std::move(body.bytes);
}

}  // namespace shell::plugins
