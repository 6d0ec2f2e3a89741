/*
 * Checks the base helpers against references written apart from them: its own UTF-8 encoder and
 * the JSON library's reader and writer, plus hand-traced tables for percent-decoding, ASCII
 * folding, the calendar and the depth scan. The random tests use fixed seeds, so every run draws
 * the same texts and a failure comes back. Each table row is named through SCOPED_TRACE or a
 * streamed message, so a failing case shows its input.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/calendar.hpp"
#include "base/json_depth.hpp"
#include "base/json_reader.hpp"
#include "base/json_string.hpp"
#include "base/percent.hpp"
#include "base/utf8.hpp"

namespace {

// An encoder written apart from the reader, to read every code point back.
std::string encode(char32_t code_point) {
  // Keeps only the low eight bits; each branch ORs in the lead or continuation marker first.
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    return {byte(code_point)};
  }
  if (code_point < 0x800) {
    return {byte(0xC0 | code_point >> 6), byte(0x80 | (code_point & 0x3F))};
  }
  if (code_point < 0x10000) {
    // For U+20AC: 0x20AC >> 12 is 2, giving E2; (0x20AC >> 6) & 0x3F is 2, giving 82; 0x20AC &
    // 0x3F is 0x2C, giving AC.
    return {byte(0xE0 | code_point >> 12), byte(0x80 | (code_point >> 6 & 0x3F)),
            byte(0x80 | (code_point & 0x3F))};
  }
  return {byte(0xF0 | code_point >> 18), byte(0x80 | (code_point >> 12 & 0x3F)),
          byte(0x80 | (code_point >> 6 & 0x3F)), byte(0x80 | (code_point & 0x3F))};
}

TEST(Utf8, ReadsEveryScalarValueBackFromItsEncoding) {
  // Runs through all 1,112,064 scalar values; the loop ends when the value steps to 0x110000.
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (code_point == 0xD800) {
      // Skips the 2048 surrogates in one jump, which encode() would otherwise write as ED A0 80
      // and on.
      code_point = 0xE000;  // surrogates are no characters
    }
    const std::string text = encode(code_point);
    const vk::utf8::Sequence read = vk::utf8::read(text, 0);
    const auto shown = static_cast<unsigned>(code_point);
    // ASSERT stops at the first code point that fails, rather than printing a million failures.
    ASSERT_TRUE(read.valid) << shown;
    ASSERT_EQ(read.length, text.size()) << shown;
    ASSERT_EQ(static_cast<unsigned>(read.code_point), shown);
  }
}

// C0 and C1 are never a lead byte, so "\xC0\xAF" becomes two replacements. E0 80 fails at its
// second byte, so each of the three bytes of "\xE0\x80\xAF" stands alone.
TEST(Utf8, EachSequenceThatGoesWrongBecomesOneReplacement) {
  const struct {
    std::string text;
    std::string lossy;  // "?" for U+FFFD
  } cases[] = {
      {"", ""},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
      {"\xC0\xAF", "??"},  // overlong "/"
      {"\xC1\xBF", "??"},
      {"\xE0\x80\xAF", "???"},       // overlong in three bytes
      {"\xF0\x80\x80\xAF", "????"},  // and in four
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\xF5\x80", "??"},
      {"\xFF\xFE", "??"},
      {"\x80", "?"},        // a continuation alone
      {"x\xE2\x82", "x?"},  // cut off at the end: one replacement
      {"\xE2\x82x", "?x"},
      {"\xF0\x9F\x98", "?"},
      {"\xF0\x9F\x98\xF0\x9F\x98\x80", "?\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string shown = vk::utf8::lossy(c.text);
    // Shows each U+FFFD as "?" so the expected column stays readable; no case's input holds U+FFFD
    // itself.
    for (std::size_t at; (at = shown.find("\xEF\xBF\xBD")) != std::string::npos;) {
      shown.replace(at, 3, "?");
    }
    EXPECT_EQ(shown, c.lossy) << c.text;
    // is_valid must hold exactly when lossy replaced nothing.
    EXPECT_EQ(vk::utf8::is_valid(c.text), c.lossy.find('?') == std::string::npos) << c.text;
  }
}

// The JSON library's strict writer refuses exactly the texts that are not UTF-8.
TEST(Utf8, AgreesWithTheJsonLibraryOnRandomBytes) {
  // Seed 11 keeps the 50000 texts the same on every run.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> length(0, 8);
  // Mostly bytes at the edges of the ranges that matter.
  const unsigned char bytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFF};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof bytes - 1);
  for (int i = 0; i < 50000; ++i) {
    std::string text(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : text) {
      c = static_cast<char>(bytes[pick(random)]);
    }
    bool library_takes_it = true;
    // With the default strict error handler, dump throws type_error on text that is not UTF-8,
    // which makes the library an independent judge.
    try {
      (void)nlohmann::json(text).dump();
    } catch (const nlohmann::json::type_error&) {
      library_takes_it = false;
    }
    ASSERT_EQ(vk::utf8::is_valid(text), library_takes_it) << testing::PrintToString(text);
    // lossy must give back the text unchanged exactly when it is valid.
    ASSERT_EQ(vk::utf8::lossy(text) == text, library_takes_it);
  }
}

// Columns: strict decoding with '+' kept, strict decoding with '+' as a blank, and lenient
// decoding. "%%41" fails strictly, because the first '%' is followed by "%4"; leniently it keeps
// that '%' and then decodes "%41" to "A".
TEST(Percent, DecodesPiecesStrictlyAndPathsAsBrowsersSendThem) {
  const struct {
    std::string text;
    std::optional<std::string> path;   // strict, "+" kept
    std::optional<std::string> query;  // strict, "+" a blank
    std::string lenient;
  } cases[] = {
      {"", "", "", ""},
      {"a%20b+c", "a b+c", "a b c", "a b+c"},
      {"4%2F2", "4/2", "4/2", "4/2"},
      {"%2f%C3%a9", "/\xC3\xA9", "/\xC3\xA9", "/\xC3\xA9"},
      {"%00%FF", std::string("\0\xFF", 2), std::string("\0\xFF", 2), std::string("\0\xFF", 2)},
      {"%2B", "+", "+", "+"},
      {"%", std::nullopt, std::nullopt, "%"},
      {"100%", std::nullopt, std::nullopt, "100%"},
      {"%4", std::nullopt, std::nullopt, "%4"},
      {"%4g", std::nullopt, std::nullopt, "%4g"},
      {"%%41", std::nullopt, std::nullopt, "%A"},
      {"a%zz%41", std::nullopt, std::nullopt, "a%zzA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vk::percent_decode(c.text, false), c.path);
    EXPECT_EQ(vk::percent_decode(c.text, true), c.query);
    EXPECT_EQ(vk::percent_decode_lenient(c.text), c.lenient);
  }
}

// Compares both ways round, since equal_ignoring_case has to be symmetric.
TEST(Ascii, FoldsTheLettersAloneAndComparesWholeTexts) {
  const struct {
    std::string_view a;
    std::string_view b;
    bool equal;
  } cases[] = {
      {"Bearer ", "bearer ", true},
      {"100-CONTINUE", "100-continue", true},
      {"Admin@Example.ORG", "admin@example.org", true},
      {"", "", true},
      {"a", "ab", false},
      {"ab", "a", false},
      // Neighbours of the letters that folding by a bit would make equal.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      // Only ASCII folds: the two letter cases of U+00E9 stay apart.
      {"\xC3\xA9", "\xC3\x89", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(vk::ascii::equal_ignoring_case(c.a, c.b), c.equal);
    EXPECT_EQ(vk::ascii::equal_ignoring_case(c.b, c.a), c.equal);
  }
  // Only A to Z change; "@[`{" and the two-byte É pass through as they are.
  EXPECT_EQ(vk::ascii::lowered("Fleet.EXAMPLE:3100 @[`{ \xC3\x89"),
            "fleet.example:3100 @[`{ \xC3\x89");
}

// The writer that both programs' replies and stored lists go through: each text must come out
// byte for byte as the reference serializer writes it, plain, escaped and malformed alike.
TEST(JsonString, WritesEveryTextAsTheReferenceSerializerDoes) {
  // Fixed texts cover quotes, backslashes, a bare 0x7F (which is not escaped), multibyte
  // characters and each malformed shape from the UTF-8 table.
  std::vector<std::string> texts = {"",
                                    "plain",
                                    "\x7f",
                                    "a\"b\\c/d",
                                    "\u00e9\u4e2d\U0001F600",
                                    "tab\there \"quoted\" \u00e9",
                                    "\xc0\xaf",
                                    "\xe0\x80\xaf",
                                    "\xed\xa0\x80",
                                    "\xf4\x90\x80\x80",
                                    "\xf5\x80",
                                    "x\xe2\x82",
                                    "\xe2\x82x",
                                    "\xf0\x9f\x98",
                                    "\x80",
                                    "ok\xff\xfe\x7f",
                                    "ok\xff\xfe\U0001F600"};
  for (int byte = 0; byte < 0x20; ++byte) {
    texts.push_back(std::string("<") + static_cast<char>(byte) + ">");
  }
  // Random bytes are almost never UTF-8, so half the texts are drawn from pieces that are,
  // beside a few that escape or go wrong.
  const std::string_view pieces[] = {"a", "\"",     "\\",     "\x01",       "\x1f", "\x7f",    "\n",
                                     "/", "\u00e9", "\u4e2d", "\U0001F600", "\xff", "\xe2\x82"};
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> pick(0, 255);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  // Even rounds draw random bytes, which exercise the replacement path; odd rounds draw pieces,
  // which are mostly valid UTF-8 and test the escaping loop.
  for (int i = 0; i < 4000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      if (i % 2 == 0) {
        text += static_cast<char>(pick(random));
      } else {
        text += pieces[piece(random)];
      }
    }
    texts.push_back(std::move(text));
  }
  for (const auto& text : texts) {
    const std::string expected =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // out starts non-empty, so append has to add after what is there; this checks the offset of
    // the single-resize path.
    std::string out = "[";
    vk::json_string::append(out, text);
    ASSERT_EQ(out, "[" + expected) << testing::PrintToString(text);
    // Between a separator and a colon, as an object's keys are written.
    vk::json_string::append(out, ",", text, ":");
    ASSERT_EQ(out, "[" + expected + "," + expected + ":") << testing::PrintToString(text);
  }
}

// Walks day by day across several 400-year eras, checking date_from_days and days_from_date
// against a date advanced by hand with days_in_month.
TEST(Calendar, EveryDayFollowsTheOneBeforeIt) {
  using vk::calendar::Date;
  // From 1 March of year -800 to the end of 2800: several 400-year eras on both sides of 0.
  Date date{-800, 3, 1};
  const std::int64_t first = vk::calendar::days_from_date(date);
  // The count goes up by one each day, so the two conversions must agree with a plain counter on
  // every date.
  for (std::int64_t days = first; date.year <= 2800; ++days) {
    ASSERT_EQ(vk::calendar::date_from_days(days), date) << days;
    ASSERT_EQ(vk::calendar::days_from_date(date), days);
    if (++date.day > vk::calendar::days_in_month(date.year, date.month)) {
      date.day = 1;
      if (++date.month > 12) {
        date.month = 1;
        ++date.year;
      }
    }
  }
  // Fixed anchors: 1970-01-01 is day 0, and 2000-03-01 is the start of an era, giving 11017.
  EXPECT_EQ(vk::calendar::days_from_date({1970, 1, 1}), 0);
  EXPECT_EQ(vk::calendar::days_from_date({1969, 12, 31}), -1);
  EXPECT_EQ(vk::calendar::days_from_date({2000, 3, 1}), 11017);
  // Year 0 and -4 are leap years and -100 is not, since the rule uses the C++ remainder, which is
  // 0 for all three divisions that matter.
  for (const auto& [year, leap] : {std::pair{1900, false},
                                   {2000, true},
                                   {2023, false},
                                   {2024, true},
                                   {0, true},
                                   {-4, true},
                                   {-100, false}}) {
    EXPECT_EQ(vk::calendar::is_leap_year(year), leap) << year;
    EXPECT_EQ(vk::calendar::days_in_month(year, 2), leap ? 29u : 28u) << year;
  }
}

// Covers negative seconds, a leap day, each fraction width, the last four-digit year and the
// signed years beyond it.
TEST(Calendar, WritesUtcWithTheShortestFractionAndSignedFarYears) {
  const struct {
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    const char* text;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {-1, 0, "1969-12-31T23:59:59Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
      {1714582800, 500'000'000, "2024-05-01T17:00:00.500Z"},
      {1714582800, 123'456'000, "2024-05-01T17:00:00.123456Z"},
      {1714582800, 1, "2024-05-01T17:00:00.000000001Z"},
      {1714582800, 999'999'999, "2024-05-01T17:00:00.999999999Z"},
      {253402300799, 0, "9999-12-31T23:59:59Z"},
      {253402300800, 0, "+10000-01-01T00:00:00Z"},
      {-62167219200, 0, "0000-01-01T00:00:00Z"},
      {-62167219201, 0, "-0001-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vk::calendar::format_utc(c.seconds, c.nanoseconds), c.text) << c.seconds;
  }
}

// Alternates objects and arrays, so nested(3) is {"a":[{"a":1}]}, with each level closed in
// reverse order.
std::string nested(int levels, const std::string& inner = "1") {
  std::string text;
  for (int i = 0; i < levels; ++i) {
    text += i % 2 == 0 ? "{\"a\":" : "[";
  }
  text += inner;
  for (int i = levels - 1; i >= 0; --i) {
    text += i % 2 == 0 ? "}" : "]";
  }
  return text;
}

// Each row gives the exact deepest level: the text must not be deeper than depth, yet must be
// deeper than depth - 1.
TEST(JsonDepth, CountsArraysAndObjectsOutsideStrings) {
  const struct {
    std::string text;
    int depth;  // deepest nesting
  } cases[] = {
      {"1", 0},
      {"[]", 1},
      {nested(5), 5},
      {"[[],{},[[]]]", 3},
      {R"(["[[[{{{"])", 1},
      {R"(["\"[[[", "\\", [[]]])", 3},  // an escaped quote stays in its string
      {R"({"k\\":[{"\\\"":[]}]})", 4},
      {R"("\\\\[")", 0},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(vk::json_nests_deeper_than(c.text, c.depth)) << c.text;
    EXPECT_TRUE(c.depth == 0 || vk::json_nests_deeper_than(c.text, c.depth - 1)) << c.text;
  }
}

// Accepted texts must parse to what the library itself gives; refused ones must say why, and where
// when a byte is listed.
TEST(JsonReader, TakesOneValueNestedUpToTheLimitAndSaysWhyElse) {
  using Kind = vk::json_reader::Error::Kind;
  constexpr int kMax = vk::json_reader::kMaxDepth;
  const std::string too_deep = "nested more than " + std::to_string(kMax) + " levels deep";
  const struct {
    std::string text;
    std::optional<Kind> refused;
    std::size_t byte = 0;
  } cases[] = {
      {nested(kMax), std::nullopt},
      {nested(kMax - 1, R"("[[[[{{{{")"), std::nullopt},
      {" \n[1, {\"b\": null}]\t", std::nullopt},
      {nested(kMax + 1), Kind::too_deep},
      {nested(200000), Kind::too_deep},
      {std::string(200000, '['), Kind::too_deep},
      {"", Kind::not_json, 1},
      {"{\"a\":1}x", Kind::not_json, 8},
      {"[1] [2]", Kind::not_json, 5},
      {"\xEF\xBB\xBF{}", Kind::not_json, 1},
      {"\"\xFF\"", Kind::not_json, 2},
      {"1e400", Kind::out_of_range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto read = vk::json_reader::read(c.text);
    if (!c.refused) {
      ASSERT_TRUE(read) << read.error().what;
      EXPECT_EQ(read.value().dump(), nlohmann::json::parse(c.text).dump());
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, *c.refused);
    EXPECT_FALSE(read.error().what.empty());
    if (c.refused == Kind::too_deep) {
      EXPECT_EQ(read.error().what, too_deep);
    }
    if (c.byte != 0) {
      EXPECT_EQ(read.error().byte, c.byte);
    }
  }
  // The largest unsigned and the smallest signed 64-bit values stay whole, "3.0" stays a float,
  // and a repeated key keeps its last value.
  EXPECT_TRUE(vk::json_reader::read("18446744073709551615").value().is_number_unsigned());
  EXPECT_TRUE(vk::json_reader::read("-9223372036854775808").value().is_number_integer());
  EXPECT_TRUE(vk::json_reader::read("3.0").value().is_number_float());
  EXPECT_EQ(vk::json_reader::read(R"({"a":1,"a":2})").value(), nlohmann::json({{"a", 2}}));
}

}  // namespace
