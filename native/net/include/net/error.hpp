#pragma once

#include <string>
#include <string_view>

namespace net {

// Where an exchange went wrong.
enum class ErrorKind {
  Builder,  // the client or the request could not be made: bad URL, bad header
  Connect,  // no connection: refused, unresolvable host, proxy unreachable
  Timeout,  // the time-out passed
  Request,  // the connection broke, or the peer sent no valid reply head
  Body,     // the reply body could not be read to its end
  Decode,   // the reply body is not one JSON value
};

std::string_view to_string(ErrorKind kind);

class Error {
 public:
  Error(ErrorKind kind, std::string url, std::string cause)
      : kind_(kind), url_(std::move(url)), cause_(std::move(cause)) {}

  ErrorKind kind() const { return kind_; }
  const std::string& url() const { return url_; }
  const std::string& cause() const { return cause_; }

  // One readable sentence, for error texts a user sees.
  std::string description() const;
  // Every field spelled out, for diagnostics.
  std::string debug_description() const;

 private:
  ErrorKind kind_;
  std::string url_;
  std::string cause_;
};

}  // namespace net
