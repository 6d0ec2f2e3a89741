#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

namespace vk::json {

// Compact JSON text (no blanks between tokens). Objects come out in the ascending byte
// order of their keys, whole numbers as read, other numbers in the float form below,
// strings as base/json_string.hpp writes them. Never fails: text that is not UTF-8 is
// written with U+FFFD in place of the bad bytes.
std::string write(const nlohmann::json& value);
void append(std::string& out, const nlohmann::json& value);

// Reads one JSON text and writes it in the form of `write`, as write(parse(text)) would,
// without a tree of values in between. Nothing when this reader does not take the text
// (it is not JSON, is nested too deeply, holds a whole number past 64 bits, or starts with
// a byte order mark): the tree's reader then gives the value or the failure. Adds room
// for the reader's padding to `text`.
std::optional<std::string> rewrite(std::string& text);

// A value that stands for JSON text already in the form of `write`: writing it copies
// the text as it stands. Only a value from `rewrite` belongs here.
nlohmann::json written(std::string_view text);

// The shortest decimal text that reads back to the same double: plain notation with at
// least one fraction digit from 1e-5 up to but excluding 1e16 (and for zero), exponent
// notation otherwise ("1e16", "1.5e-7"). A value that is not finite gives "null".
std::string format_float(double value);

// Reads one JSON text with the one reader of outside JSON (base/json_reader.hpp). Repeated
// keys keep their last value; a whole number that fits 64 bits stays whole. The failure
// text says where and why the text is not JSON; a number too large for a double, a byte
// order mark and nesting deeper than json_reader::kMaxDepth fail as well.
Expected<nlohmann::json> parse(std::string_view text);

}  // namespace vk::json
