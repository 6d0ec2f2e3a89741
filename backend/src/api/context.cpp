#include "api/context.hpp"

#include <charconv>

#include "model/fields.hpp"

namespace vk::api {

std::optional<std::int64_t> parse_id(std::string_view text) {
  if (text.empty() || text.size() > 18 || text[0] < '1' || text[0] > '9') {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
  std::int32_t value = 0;
  if (text.empty() || text[0] == '+') {
    return std::nullopt;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<http::Reply> refuse_unique_id(std::string_view text) {
  if (is_clean_text(text)) {
    return std::nullopt;
  }
  return http::error(400, "a unique ID is UTF-8 text without control characters");
}

Body read_body(std::string_view body) {
  std::string problem;
  auto object = parse_object(body, problem);
  if (!object) {
    return Body{std::nullopt, http::error(400, problem)};
  }
  return Body{std::move(object), {}};
}

}  // namespace vk::api
