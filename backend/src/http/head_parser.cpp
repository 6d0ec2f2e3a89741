#include "http/head_parser.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <cstdint>

#include "http/framing.hpp"

namespace vk::http {

namespace bhttp = boost::beast::http;

bool parse_head(HeadParser& parser, std::string_view head) {
  parser.header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
  parser.body_limit(boost::none);  // the head checks answer a long body with 413
  parser.eager(false);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(head.data(), head.size()), ec);
  return (!ec || ec == bhttp::error::need_more) && parser.is_header_done();
}

std::optional<std::string_view> field_of(const HeadParser& parser, bhttp::field name) {
  const auto& request = parser.get();
  const auto found = request.find(name);
  if (found == request.end()) {
    return std::nullopt;
  }
  return std::string_view(found->value().data(), found->value().size());
}

CheckedHead check_head(const Listener& listener, const HeadParser& parser) {
  const auto& request = parser.get();
  const std::string_view method(request.method_string().data(), request.method_string().size());
  CheckedHead checked;
  if (request.count(bhttp::field::host) > 1) {
    checked.refusal = error(400, "the request has more than one Host header");
    return checked;
  }
  const auto length = field_of(parser, bhttp::field::content_length);
  checked.refusal =
      refuse_head(listener, RequestHead{method, field_of(parser, bhttp::field::host), length,
                                        field_of(parser, bhttp::field::transfer_encoding),
                                        field_of(parser, bhttp::field::content_type)});
  if (checked.refusal) {
    return checked;
  }
  checked.body_size = length ? static_cast<std::size_t>(parser.content_length().value_or(0)) : 0;
  if (checked.body_size > 0 && method != "POST" && method != "PUT") {
    checked.refusal = error(400, "a request of this method carries no body");
  }
  return checked;
}

}  // namespace vk::http
