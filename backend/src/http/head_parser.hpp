#pragma once
// A complete request head, its framing passed by the HeadScanner, read by Beast's parser, and
// what the head alone decides: the refusal that answers it before its body is read.
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <optional>
#include <string_view>

#include "http/admission.hpp"

namespace vk::http {

using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

// Reads the head, from its request line to its empty line; false when the parser refuses it.
bool parse_head(HeadParser& parser, std::string_view head);

// A header's value, or nothing when it was not sent.
std::optional<std::string_view> field_of(const HeadParser& parser, boost::beast::http::field name);

struct CheckedHead {
  std::size_t body_size = 0;
  std::optional<Reply> refusal;
};

// The head checks on a parsed head, and besides them more than one Host (two readers could
// take two hosts from it) and a body on a method that carries none (left unread, it would be
// taken for the next request).
CheckedHead check_head(const Listener& listener, const HeadParser& parser);

}  // namespace vk::http
