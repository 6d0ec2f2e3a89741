/*
 * Reads a head that the HeadScanner has already framed into Beast's parser, then decides what the
 * head alone refuses. parse_head must succeed before field_of or check_head reads the parser, and
 * split_absolute_form supplies check_head's authority for an absolute-form target. When the parser
 * fails on a Content-Length, the raw head is scanned again for an all-digit value so that a 413
 * can be told apart from a plain 400.
 */
#include "http/head_parser.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <cstdint>

#include "base/ascii.hpp"
#include "http/framing.hpp"

namespace vk::http {

namespace bhttp = boost::beast::http;

namespace {

// A Content-Length line whose value is all digits, more than the parser's 64 bits hold.
bool has_overlong_length(std::string_view head) {
  constexpr std::string_view kName = "content-length";
  // Each match is the CRLF before a line, so the request line is never examined. Example: in "POST
  // / HTTP/1.1\r\nContent-Length: 5\r\n\r\n" the first line taken is "Content-Length: 5", and the
  // last is an empty one.
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;
       at = head.find("\r\n", at + 2)) {
    const std::string_view line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos ||
        !ascii::equal_ignoring_case(line.substr(0, colon), kName)) {
      continue;
    }
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    // Twenty digits is the length of the largest 64-bit unsigned value, so an all-digit value this
    // long is read as too large rather than malformed.
    if (value.size() >= 20 && value.find_first_not_of("0123456789") == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<Reply> parse_head(HeadParser& parser, std::string_view head) {
  parser.header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
  parser.body_limit(boost::none);  // the head checks answer a long body with 413
  parser.eager(false);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(head.data(), head.size()), ec);
  // need_more is expected when the head announces a body: only the head bytes are given, so the
  // parser waits for a body it never gets here.
  if ((!ec || ec == bhttp::error::need_more) && parser.is_header_done()) {
    return std::nullopt;
  }
  if (ec == bhttp::error::bad_content_length && has_overlong_length(head)) {
    return error(413, "the request body is larger than 1 MiB");
  }
  return error(400, "the request is malformed");
}

std::optional<AbsoluteTarget> split_absolute_form(std::string_view target) {
  if (target.empty() || target.front() == '/' || target == "*") {
    return std::nullopt;
  }
  const auto scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view scheme = target.substr(0, scheme_end);
  if (!ascii::equal_ignoring_case(scheme, "http") && !ascii::equal_ignoring_case(scheme, "https")) {
    return std::nullopt;
  }
  const std::string_view rest = target.substr(scheme_end + 3);
  const auto path = rest.find_first_of("/?#");
  AbsoluteTarget split{std::string(rest.substr(0, path)), {}};
  const std::string_view origin = path == std::string_view::npos ? "" : rest.substr(path);
  split.origin =
      origin.empty() || origin.front() != '/' ? "/" + std::string(origin) : std::string(origin);
  return split;
}

std::optional<std::string_view> field_of(const HeadParser& parser, bhttp::field name) {
  const auto& request = parser.get();
  const auto found = request.find(name);
  if (found == request.end()) {
    return std::nullopt;
  }
  return std::string_view(found->value().data(), found->value().size());
}

CheckedHead check_head(const Listener& listener, const HeadParser& parser,
                       std::optional<std::string_view> authority) {
  const auto& request = parser.get();
  const std::string_view method(request.method_string().data(), request.method_string().size());
  CheckedHead checked;
  // Counted first, since field_of returns only the first Host and a second one would go unseen.
  if (request.count(bhttp::field::host) > 1) {
    checked.refusal = error(400, "the request has more than one Host header");
    return checked;
  }
  const auto length = field_of(parser, bhttp::field::content_length);
  checked.refusal = refuse_head(
      listener, RequestHead{method, authority ? authority : field_of(parser, bhttp::field::host),
                            length, field_of(parser, bhttp::field::transfer_encoding),
                            field_of(parser, bhttp::field::content_type)});
  if (checked.refusal) {
    return checked;
  }
  checked.body_size = length ? static_cast<std::size_t>(parser.content_length().value_or(0)) : 0;
  // A zero Content-Length on another method passes.
  if (checked.body_size > 0 && method != "POST" && method != "PUT") {
    checked.refusal = error(400, "a request of this method carries no body");
  }
  return checked;
}

}  // namespace vk::http
