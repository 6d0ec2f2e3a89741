#pragma once
// A complete request head, its framing passed by the HeadScanner, read by Beast's parser, and
// what the head alone decides: the refusal that answers it before its body is read.
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/admission.hpp"

namespace vk::http {

using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

// Reads the head, from its request line to its empty line; nothing when it is read, else the
// refusal (400, or 413 for a Content-Length too large for the parser to hold).
std::optional<Reply> parse_head(HeadParser& parser, std::string_view head);

// An absolute-form target ("http://host:port/path?query"): its authority, which stands in for
// the Host header, and the path and query in origin form, which are routed.
struct AbsoluteTarget {
  std::string authority;
  std::string origin;
};
// Nothing for an origin-form target; a target with another scheme is answered as not found.
std::optional<AbsoluteTarget> split_absolute_form(std::string_view target);

// A header's value, or nothing when it was not sent.
std::optional<std::string_view> field_of(const HeadParser& parser, boost::beast::http::field name);

struct CheckedHead {
  std::size_t body_size = 0;
  std::optional<Reply> refusal;
};

// The head checks on a parsed head, and besides them more than one Host (two readers could
// take two hosts from it) and a body on a method that carries none (left unread, it would be
// taken for the next request).
// `authority`, when set, is the host an absolute-form target names, checked in place of Host.
CheckedHead check_head(const Listener& listener, const HeadParser& parser,
                       std::optional<std::string_view> authority = std::nullopt);

}  // namespace vk::http
