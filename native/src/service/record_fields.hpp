/*
 * Chooses, by member type, an overload of read_value and write_value, and recurses through
 * vectors, optionals and text maps. field<Member> wraps one member's read and write in a row of
 * plain function pointers. The row's required flag is true unless the member is a std::optional. A
 * read stops at the first failing element and leaves its target unchanged until the whole value
 * has read.
 */
#pragma once

// How one record field is read from and written as JSON, chosen by the field's C++ type.
// Each record is then described once as a table of fields (records.cpp), and one reader
// and one writer serve every table.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_string.hpp"
#include "json/json_text.hpp"
#include "json/scalar_reading.hpp"
#include "json/value_description.hpp"
#include "service/date_time.hpp"
#include "service/records.hpp"

namespace vk::fields {

// Nothing when the value fitted, else its failure text.
using ReadError = Expected<void>;

// Stores a scalar reader's value in the field, or passes its failure on.
template <class Value, class Field>
ReadError take(Expected<Value> result, Field& out) {
  // On failure the field keeps its previous value; it is only assigned once the scalar reader
  // succeeded.
  if (!result) {
    return std::move(result).error();
  }
  out = Field(std::move(result).value());
  return {};
}

inline ReadError read_value(const nlohmann::json& value, std::string& out) {
  return take(json::read_text(value, "a string"), out);
}

inline ReadError read_value(const nlohmann::json& value, bool& out) {
  return take(json::read_bool(value), out);
}

inline ReadError read_value(const nlohmann::json& value, std::int32_t& out) {
  return take(json::read_i32(value), out);
}

inline ReadError read_value(const nlohmann::json& value, double& out) {
  return take(json::read_f64(value), out);
}

// A date must first be a JSON string. A string that is not valid RFC 3339 fails with
// parse_rfc3339's own text.
inline ReadError read_value(const nlohmann::json& value, DateTime& out) {
  auto text = json::read_text(value, "an RFC 3339 formatted date and time string");
  if (!text) {
    return std::move(text).error();
  }
  return take(parse_rfc3339(text.value()), out);
}

// Every member must be a string: {"a":"x"} reads, while {"a":1} fails with the string reader's
// text and out stays as it was.
inline ReadError read_value(const nlohmann::json& value, TextMap& out) {
  if (!value.is_object()) {
    return Failure{json::invalid_type(value, "a map")};
  }
  TextMap map;
  for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
    std::string text;
    if (auto read = read_value(member, text); !read) {
      return read;
    }
    map.emplace(key, std::move(text));
  }
  out = std::move(map);
  return {};
}

// Any JSON value, null included, is taken as is, so such a field never fails to read; only its
// required flag decides whether the key must be present.
inline ReadError read_value(const nlohmann::json& value, nlohmann::json& out) {
  out = value;
  return {};
}

template <class T>
ReadError read_value(const nlohmann::json& value, std::vector<T>& out) {
  if (!value.is_array()) {
    return Failure{json::invalid_type(value, "a sequence")};
  }
  std::vector<T> list;
  list.reserve(value.size());
  for (const auto& element : value) {
    T item{};
    if (auto read = read_value(element, item); !read) {
      return read;
    }
    list.push_back(std::move(item));
  }
  out = std::move(list);
  return {};
}

template <class T>
ReadError read_value(const nlohmann::json& value, std::optional<T>& out) {
  // A JSON null clears the optional. For std::optional<nlohmann::json> a null therefore ends as no
  // value, not as a stored null.
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T item{};
  if (auto read = read_value(value, item); !read) {
    return read;
  }
  out = std::move(item);
  return {};
}

inline void write_value(std::string& out, const std::string& text) {
  json_string::append(out, text);
}
inline void write_value(std::string& out, bool flag) {
  out += flag ? "true" : "false";
}
inline void write_value(std::string& out, std::int32_t number) {
  out += std::to_string(number);
}
inline void write_value(std::string& out, double number) {
  out += json::format_float(number);
}
inline void write_value(std::string& out, const DateTime& instant) {
  json_string::append(out, format_rfc3339(instant));
}
inline void write_value(std::string& out, const nlohmann::json& value) {
  json::append(out, value);
}

// Keys come out in std::map order, ascending by bytes, and keys and texts are both escaped by
// json_string::append. An empty map writes {}.
inline void write_value(std::string& out, const TextMap& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, text] : map) {
    if (!first) {
      out += ',';
    }
    first = false;
    json_string::append(out, key);
    out += ':';
    json_string::append(out, text);
  }
  out += '}';
}

template <class T>
void write_value(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    write_value(out, list[i]);
  }
  out += ']';
}

template <class T>
void write_value(std::string& out, const std::optional<T>& value) {
  // An empty optional writes null, which the reader turns back into an empty optional.
  if (value) {
    write_value(out, *value);
  } else {
    out += "null";
  }
}

// Decides the required flag: only a member declared std::optional may be missing from a JSON
// object.
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Plain function pointers keep a row a literal type, so a whole table can be a static constexpr
// array.
template <class Record>
struct Field {
  std::string_view name;
  bool required;
  ReadError (*read)(const nlohmann::json& value, Record& record);
  void (*write)(std::string& out, const Record& record);
};

// Splits a pointer-to-member type into owner and member type, so field<&R::x> needs no record type
// spelled out.
template <class MemberPointer>
struct MemberTraits;
template <class Owner, class Type>
struct MemberTraits<Type Owner::*> {
  using owner = Owner;
  using type = Type;
};

// One row of a record's table: the JSON key and the member it sets.
template <auto Member>
constexpr auto field(std::string_view name) {
  using Traits = MemberTraits<decltype(Member)>;
  using Record = typename Traits::owner;
  // The lambdas capture nothing, because Member is a template argument, and so convert to the
  // function pointers Field holds.
  return Field<Record>{
      name,
      !kIsOptional<typename Traits::type>,
      [](const nlohmann::json& value, Record& record) { return read_value(value, record.*Member); },
      [](std::string& out, const Record& record) { write_value(out, record.*Member); },
  };
}

}  // namespace vk::fields
