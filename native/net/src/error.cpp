/*
 * Turns an Error's kind, URL and cause into text. to_string names the kind. description builds one
 * sentence in which Connect, Timeout and Request share the same "sending" wording.
 * debug_description prints every field, with the URL and cause quoted and escaped so the result
 * stays on one line.
 */
#include "net/error.hpp"

#include <cstdio>

namespace net {

// A value outside the six listed kinds falls through the switch and reads "Unknown".
std::string_view to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Builder:
      return "Builder";
    case ErrorKind::Connect:
      return "Connect";
    case ErrorKind::Timeout:
      return "Timeout";
    case ErrorKind::Request:
      return "Request";
    case ErrorKind::Body:
      return "Body";
    case ErrorKind::Decode:
      return "Decode";
  }
  return "Unknown";
}

// The cause is always appended after ": ", so an empty cause still leaves the colon and space. A
// kind outside the switch leaves `what` empty, giving ": cause".
std::string Error::description() const {
  std::string what;
  switch (kind_) {
    case ErrorKind::Builder:
      what = "cannot build the request for url (" + url_ + ")";
      break;
    case ErrorKind::Connect:
    case ErrorKind::Timeout:
    case ErrorKind::Request:
      what = "error sending request for url (" + url_ + ")";
      break;
    case ErrorKind::Body:
      what = "error reading the response body from url (" + url_ + ")";
      break;
    case ErrorKind::Decode:
      what = "error decoding the response body from url (" + url_ + ")";
      break;
  }
  return what + ": " + cause_;
}

namespace {

// Quotes a text the way a debugger shows it: escapes quotes, backslashes and
// control characters, so one description stays on one line.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string Error::debug_description() const {
  return "Error { kind: " + std::string(to_string(kind_)) + ", url: " + quoted(url_) +
         ", cause: " + quoted(cause_) + " }";
}

}  // namespace net
