#include "json/json_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/json_reader.hpp"
#include "base/json_string.hpp"

// The reader's inlined code trips the middle end's guesses about null and dangling
// pointers; they are the library's, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wdangling-pointer"  // GCC's alone
#endif
#include <simdjson.h>
#pragma GCC diagnostic pop

namespace vk::json {
namespace {

// The fast reader refuses what the one reader of outside JSON refuses for its depth.
constexpr auto kMaxDepth = static_cast<std::size_t>(json_reader::kMaxDepth);

// Marks a binary value that holds written JSON text.
constexpr std::uint64_t kWrittenSubtype = 0x4a53;

// Room for the longest shortest-round-trip form of a double: "-1.2345678901234567e-308".
constexpr std::size_t kFloatRoom = 32;

template <class Number>
void append_integer(std::string& out, Number value) {
  std::array<char, 24> buffer;  // 20 digits and a sign at most
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  out.append(buffer.data(), end);
}

// Writes the shortest round-trip form of a finite, non-zero double into `at` and returns
// the end: the digits come from the scientific form "d.ddde±x", then are placed plainly
// or kept in exponent form.
char* write_float(char* at, double value) {
  std::array<char, kFloatRoom> scientific;
  const auto end = std::to_chars(scientific.data(), scientific.data() + scientific.size(), value,
                                 std::chars_format::scientific)
                       .ptr;
  const char* cursor = scientific.data();
  if (*cursor == '-') {
    *at++ = '-';
    ++cursor;
  }
  // Digits without the point; at most 17 of them.
  std::array<char, 20> digits;
  int digit_count = 0;
  while (*cursor != 'e') {
    if (*cursor != '.') {
      digits[static_cast<std::size_t>(digit_count++)] = *cursor;
    }
    ++cursor;
  }
  ++cursor;  // 'e'
  if (*cursor == '+') {
    ++cursor;
  }
  int exponent = 0;
  std::from_chars(cursor, end, exponent);

  const auto copy = [&at, &digits](int from, int to) {
    for (int i = from; i < to; ++i) {
      *at++ = digits[static_cast<std::size_t>(i)];
    }
  };
  if (exponent >= -5 && exponent < 16) {
    if (exponent >= 0) {
      const int integer_digits = exponent + 1;
      if (digit_count <= integer_digits) {
        copy(0, digit_count);
        at = std::fill_n(at, integer_digits - digit_count, '0');
        *at++ = '.';
        *at++ = '0';
      } else {
        copy(0, integer_digits);
        *at++ = '.';
        copy(integer_digits, digit_count);
      }
    } else {
      *at++ = '0';
      *at++ = '.';
      at = std::fill_n(at, -exponent - 1, '0');
      copy(0, digit_count);
    }
    return at;
  }
  *at++ = digits[0];
  if (digit_count > 1) {
    *at++ = '.';
    copy(1, digit_count);
  }
  *at++ = 'e';
  return std::to_chars(at, at + 8, exponent).ptr;
}

void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Plain notation adds at most 16 zeros and a point to the 17 digits.
  std::array<char, 48> buffer;
  out.append(buffer.data(), write_float(buffer.data(), value));
}

}  // namespace

std::string format_float(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

void append(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out += "null";
      return;
    case Type::boolean:
      out += value.get_ref<const bool&>() ? "true" : "false";
      return;
    case Type::number_integer:
      append_integer(out, value.get_ref<const std::int64_t&>());
      return;
    case Type::number_unsigned:
      append_integer(out, value.get_ref<const std::uint64_t&>());
      return;
    case Type::number_float:
      append_float(out, value.get_ref<const double&>());
      return;
    case Type::string:
      json_string::append(out, value.get_ref<const std::string&>());
      return;
    case Type::binary: {
      const auto& bytes = value.get_binary();
      if (bytes.has_subtype() && bytes.subtype() == kWrittenSubtype) {
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      } else {
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
      return;
    }
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
        if (!first) {
          out += ',';
        }
        first = false;
        append(out, element);
      }
      out += ']';
      return;
    }
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        json_string::append(out, first ? "" : ",", key, ":");
        first = false;
        append(out, member);
      }
      out += '}';
      return;
    }
  }
}

namespace {

struct Member {
  std::string_view key;
  simdjson::dom::element value;
};

// Writes simdjson's reading in the form of `append`. The reader bounds the depth, so the
// recursion is bounded too; each depth keeps one list of members for its objects.
class Rewriter {
 public:
  explicit Rewriter(std::string& out) : out_(out) {}

  void element(simdjson::dom::element value, std::size_t depth) {
    using Type = simdjson::dom::element_type;
    switch (value.type()) {
      case Type::NULL_VALUE:
        out_ += "null";
        return;
      case Type::BOOL:
        out_ += value.get_bool().value_unsafe() ? "true" : "false";
        return;
      case Type::INT64:
        append_integer(out_, value.get_int64().value_unsafe());
        return;
      case Type::UINT64:
        append_integer(out_, value.get_uint64().value_unsafe());
        return;
      case Type::DOUBLE:
        append_float(out_, value.get_double().value_unsafe());
        return;
      case Type::STRING:
        json_string::append(out_, value.get_string().value_unsafe());
        return;
      case Type::ARRAY: {
        out_ += '[';
        bool first = true;
        simdjson::dom::array items;
        if (value.get_array().get(items) != simdjson::SUCCESS) {
          return;  // not reached: the type was checked above
        }
        for (const simdjson::dom::element item : items) {
          if (!first) {
            out_ += ',';
          }
          first = false;
          element(item, depth + 1);
        }
        out_ += ']';
        return;
      }
      case Type::OBJECT: {
        simdjson::dom::object members;
        if (value.get_object().get(members) != simdjson::SUCCESS) {
          return;
        }
        object(members, depth);
        return;
      }
    }
  }

 private:
  void object(simdjson::dom::object members, std::size_t depth) {
    if (levels_.size() <= depth) {
      levels_.resize(depth + 1);
    }
    // Taken out while the members' own objects use the deeper levels.
    std::vector<Member> sorted = std::move(levels_[depth]);
    sorted.clear();
    for (const auto field : members) {
      sorted.push_back({field.key, field.value});
    }
    const auto by_key = [](const Member& a, const Member& b) { return a.key < b.key; };
    // Most services send their keys in order already, and without repeats.
    const bool in_order =
        std::adjacent_find(sorted.begin(), sorted.end(), [](const Member& a, const Member& b) {
          return !(a.key < b.key);
        }) == sorted.end();
    if (!in_order) {
      std::stable_sort(sorted.begin(), sorted.end(), by_key);
    }
    out_ += '{';
    bool first = true;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      // Of a repeated key only the last one read counts.
      if (i + 1 < sorted.size() && sorted[i + 1].key == sorted[i].key) {
        continue;
      }
      json_string::append(out_, first ? "" : ",", sorted[i].key, ":");
      first = false;
      element(sorted[i].value, depth + 1);
    }
    out_ += '}';
    levels_[depth] = std::move(sorted);
  }

  std::string& out_;
  std::vector<std::vector<Member>> levels_;
};

// Replies up to this size keep the worker thread's reader and its buffers for the next
// call. Larger ones (a big fleet's list, one at a time) share one kept reader: mapping its
// tens of megabytes of buffers afresh for every list costs more than reading the list.
// A large reply that arrives while another is read, or one too large to keep the memory
// of, has a reader of its own.
constexpr std::size_t kKeptReaderBytes = std::size_t{1} << 20;
constexpr std::size_t kSharedReaderBytes = std::size_t{64} << 20;

std::mutex large_reader_mutex;
simdjson::dom::parser large_reader;

}  // namespace

std::optional<std::string> rewrite(std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::nullopt;
  }
  const std::size_t size = text.size();
  text.reserve(size + simdjson::SIMDJSON_PADDING);
  thread_local simdjson::dom::parser kept;
  simdjson::dom::parser own;  // allocates nothing until it is used
  std::unique_lock large(large_reader_mutex, std::defer_lock);
  simdjson::dom::parser* reader = &kept;
  if (size > kKeptReaderBytes) {
    reader = size <= kSharedReaderBytes && large.try_lock() ? &large_reader : &own;
  }
  if (reader->max_depth() != kMaxDepth &&
      reader->allocate(std::max<std::size_t>(size, 4096), kMaxDepth) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  simdjson::dom::element root;
  if (reader->parse(text.data(), size, false).get(root) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  std::string out;
  // The compact form is rarely much longer than what was sent.
  out.reserve(size + size / 8 + 16);
  Rewriter(out).element(root, 0);
  return out;
}

nlohmann::json written(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return nlohmann::json::binary(std::vector<std::uint8_t>(bytes, bytes + text.size()),
                                kWrittenSubtype);
}

std::string write(const nlohmann::json& value) {
  std::string out;
  // Most replies are records or lists of them: skip the first few small growths.
  out.reserve(value.is_structured() ? 1024 : 32);
  append(out, value);
  return out;
}

Expected<nlohmann::json> parse(std::string_view text) {
  auto read = json_reader::read(text);
  if (!read) {
    return Failure{std::move(read).error().what};
  }
  return std::move(read).value();
}

}  // namespace vk::json
