/*
 * Tests the JSON layer. format_float writes the shortest text that reads back to the same double.
 * parse and write read and write compact text with keys in byte order. rewrite turns text directly
 * into what parse followed by write would give, or declines. written embeds such text verbatim.
 * describe, invalid_type and invalid_value produce the error texts used when arguments fail to
 * read.
 */
#include "json/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/value_description.hpp"

namespace {

using nlohmann::json;

// The form switches to an exponent from 1e16 upward and below 0.00001, so 0.00001 stays plain but
// 9.999e-6 does not. NaN and both infinities become null.
TEST(FloatForm, ShortestRoundTripWithPlainAndExponentRanges) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {106.0, "106.0"},
      {0.5, "0.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {1e16, "1e16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1.5e-7, "1.5e-7"},
      {0.00001, "0.00001"},
      {9.999e-6, "9.999e-6"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {1.2345e20, "1.2345e20"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vk::json::format_float(c.value), c.text) << c.text;
  }
}

// Whole numbers keep their integer form up to the 64-bit limits. An exponent such as 1e2 reads as
// a float and writes as 100.0. Objects nest with their keys re-sorted at every level.
TEST(JsonText, ReadsAndWritesCompactWithKeysInByteOrderAndNumbersAsRead) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      // ascending byte order: upper case before lower case, non-ASCII last
      {R"({"b":1,"a":2,"\u00e9":3,"Z":4})", "{\"Z\":4,\"a\":2,\"b\":1,\"\u00e9\":3}"},
      {R"({"a":1,"a":2})", R"({"a":2})"},  // a repeated key keeps its last value
      {R"({ "x" : [ 1.0, 2, -3, null, true, false ] })", R"({"x":[1.0,2,-3,null,true,false]})"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551616", "1.8446744073709552e19"},  // past 64 bits: a float
      {"1e2", "100.0"},
      {"1.0", "1.0"},
      {"0.00000015", "1.5e-7"},
      {R"("q\"\\\n\u0001\u00e9")", "\"q\\\"\\\\\\n\\u0001\u00e9\""},
      {R"({"o":{"d":{},"c":[]}})", R"({"o":{"c":[],"d":{}}})"},
  };
  for (const auto& c : cases) {
    auto parsed = vk::json::parse(c.input);
    ASSERT_TRUE(parsed.ok()) << c.input << ": " << parsed.error().text;
    EXPECT_EQ(vk::json::write(parsed.value()), c.output) << c.input;
  }
}

TEST(JsonText, WholeNumbersStayWhole) {
  // The unsigned maximum stays unsigned and the signed minimum stays signed. One below the signed
  // minimum becomes a float, and 3.0 stays a float.
  EXPECT_TRUE(vk::json::parse("18446744073709551615").value().is_number_unsigned());
  EXPECT_TRUE(vk::json::parse("-9223372036854775808").value().is_number_integer());
  EXPECT_TRUE(vk::json::parse("-9223372036854775809").value().is_number_float());
  EXPECT_TRUE(vk::json::parse("3.0").value().is_number_float());
}

TEST(JsonText, BadTextIsAFailureAndBadUtf8IsStillWritten) {
  // Nesting is limited to 512 levels: 512 brackets parse and 513 fail. 200000 open brackets also
  // fail rather than recurse without bound. 1e400 is outside double range and fails.
  const std::string too_deep = std::string(513, '[') + std::string(513, ']');
  for (const std::string& text :
       {std::string(""), std::string("{"), std::string("[1,]"), std::string("{\"a\":1}x"),
        std::string("\"\xff\""), std::string("nul"), std::string("1e400"),
        std::string(R"({"a":[-1e999]})"), too_deep, std::string(200000, '[')}) {
    EXPECT_FALSE(vk::json::parse(text).ok()) << text.substr(0, 20);
  }
  const std::string deepest = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(vk::json::parse(deepest).ok());
  const json bad = std::string(
      "a\xff"
      "b");
  // A string value holding invalid UTF-8 is written with the bad byte replaced rather than
  // refused.
  EXPECT_EQ(vk::json::write(bad),
            "\"a\xef\xbf\xbd"
            "b\"");
}

// The straight rewrite gives what reading into a tree and writing gives, or leaves the
// text to the tree's reader: for failures and for the forms it does not take itself.
TEST(JsonText, RewriteGivesTheTreesFormOrLeavesTheTextToTheTree) {
  const struct {
    std::string text;
    bool rewritten;
  } cases[] = {
      {R"({"b":1,"a":2,"\u00e9":3,"Z":4})", true},
      {R"({"a":1,"b":{"y":[{"k":1,"k":2}],"x":0},"a":{"z":true}})", true},
      {R"( [ 1.0, 2, -3, -0, -0.0, 1e2, 1E-7, 0.1, null, true, false, "" ] )", true},
      {"18446744073709551615", true},
      {"-9223372036854775808", true},
      {R"("q\"\\\n\u0001\u00e9\ud83d\ude00/")", true},
      {std::string(512, '[') + std::string(512, ']'), true},
      {"18446744073709551616", false},  // past 64 bits: a float, as the tree reads it
      {"-9223372036854775809", false},
      {"\xEF\xBB\xBF[1]", false},
      {std::string(513, '[') + std::string(513, ']'), false},
      {"", false},
      {"[1,]", false},
      {"{\"a\":1}x", false},
      {"\"\xff\"", false},
      {R"("\ud800")", false},
      {"1e400", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::string text = c.text;
    // rewrite declines the forms it leaves to parse: integers past 64 bits, a leading byte-order
    // mark, nesting over 512, a lone surrogate escape, and every failing input.
    const auto rewritten = vk::json::rewrite(text);
    ASSERT_EQ(rewritten.has_value(), c.rewritten);
    if (rewritten) {
      EXPECT_EQ(*rewritten, vk::json::write(vk::json::parse(c.text).value()));
      // Written into a value, it comes out as it stands, also inside other values.
      EXPECT_EQ(vk::json::write(vk::json::written(*rewritten)), *rewritten);
      EXPECT_EQ(vk::json::write(json{{"data", vk::json::written(*rewritten)}}),
                "{\"data\":" + *rewritten + "}");
    }
  }
}

// Random documents with repeated and unordered keys, numbers of every kind and strings
// that need escaping: the rewrite and the tree agree on each.
TEST(JsonText, RewriteAgreesWithTheTreeOnRandomDocuments) {
  // Fixed seeds make every run produce the same documents.
  std::mt19937 random(3);
  const auto pick = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  const std::vector<std::string> keys = {"a", "b", "B", "ab", "\u00e9", "k\\n", ""};
  const std::vector<std::string> scalars = {"0",         "-1",
                                            "7.25",      "1e21",
                                            "-2.5E-8",   "123456789012",
                                            "true",      "null",
                                            R"("x\"y")", R"("\u0007\u4e2d")"};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    // Past depth 4 only scalars are picked, which ends the recursion. Otherwise kind 0 is a
    // scalar, 1 an array and 2 an object.
    const int kind = depth > 4 ? 0 : pick(3);
    if (kind == 0) {
      return scalars[static_cast<std::size_t>(pick(static_cast<int>(scalars.size())))];
    }
    std::string out = kind == 1 ? "[" : "{";
    for (int i = 0, n = pick(5); i < n; ++i) {
      if (i > 0) {
        out += ',';
      }
      if (kind == 2) {
        // Keys are drawn with replacement, so one object often repeats a key and the last value
        // has to win in both paths.
        out += '"' + keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))] + "\":";
      }
      out += value(depth + 1);
    }
    return out + (kind == 1 ? "]" : "}");
  };
  for (int i = 0; i < 500; ++i) {
    // Wrapping in a root object means every generated document has an object at its top level.
    std::string text = "{\"root\":" + value(0) + "}";
    const std::string original = text;
    const auto rewritten = vk::json::rewrite(text);
    ASSERT_TRUE(rewritten.has_value()) << original;
    EXPECT_EQ(*rewritten, vk::json::write(vk::json::parse(original).value())) << original;
  }
}

TEST(FloatForm, EveryFormReadsBackToTheSameDouble) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    double value = 0;
    // Random 64-bit patterns cover subnormals, both signs and the whole exponent range. NaN and
    // infinity are skipped because they are written as null.
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) {
      continue;
    }
    const std::string text = vk::json::format_float(value);
    double back = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    // from_chars must consume the whole text and give back the identical double.
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size() && back == value) << text;
    // Each form keeps a . or an e, so a float never reads back as an integer.
    EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
}

TEST(ValueDescription, NamesEachKindOfValue) {
  const struct {
    json value;
    const char* description;
  } cases[] = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {5, "integer `5`"},
      {-5, "integer `-5`"},
      {std::numeric_limits<std::uint64_t>::max(), "integer `18446744073709551615`"},
      {std::numeric_limits<std::int64_t>::min(), "integer `-9223372036854775808`"},
      {2.5, "floating point `2.5`"},
      {3.0, "floating point `3.0`"},
      {"2", "string \"2\""},
      {"", "string \"\""},
      {"a\"b\\c\n\t\r", R"(string "a\"b\\c\n\t\r")"},
      {std::string("\x01\x7f\0z", 4), R"(string "\u{1}\u{7f}\0z")"},
      {"\u00e9\u4e2d", "string \"\u00e9\u4e2d\""},
      {json::array({1}), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vk::json::describe(c.value), c.description);
  }
  EXPECT_EQ(vk::json::invalid_type(5, "a string"), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(vk::json::invalid_value(3000000000u, "i32"),
            "invalid value: integer `3000000000`, expected i32");
}

}  // namespace
