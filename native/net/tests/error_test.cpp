/*
 * Checks the pure helpers of the net library without any network: how decode_json parses a body
 * into one JSON value and rewrites it, how it refuses bodies and describes the failure, how an
 * Error spells out its kind, URL and cause, which status codes get a reason phrase, and which
 * bytes percent_encode leaves as they are.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/client.hpp"
#include "net/error.hpp"
#include "net/status.hpp"
#include "net/url.hpp"

namespace {

// Each body must decode, then dump in compact form: outer whitespace goes, keys come out sorted by
// byte order (so "B" before "a"), a repeated key keeps its last value, and an exponent turns the
// number into a float ("1e2" becomes "100.0"), while one more than the largest whole number
// accepted comes back as a float.
TEST(Decode, AcceptsOneValueAndKeepsItsMeaning) {
  struct Case {
    std::string body;
    std::string compact;
  };
  const std::vector<Case> cases = {
      {"null", "null"},
      {" [] \n", "[]"},
      {"42", "42"},
      {"\"text\"", "\"text\""},
      {R"({"b":1,"a":2,"B":3})", R"({"B":3,"a":2,"b":1})"},
      {R"({"k":1,"k":2})", R"({"k":2})"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
      // as deep as the host's reader of outside JSON goes
      {std::string(512, '[') + std::string(512, ']'),
       std::string(512, '[') + std::string(512, ']')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The second argument is only the URL that a failure names; here every case must succeed.
    auto value = net::decode_json(c.body, "u");
    // ASSERT ends the case before value() is read from a failure, and prints its cause.
    ASSERT_TRUE(value) << value.error().cause();
    EXPECT_EQ(value.value().dump(), c.compact);
  }
}

// A number with no fraction or exponent decodes as an integer; "7.0" stays a float although its
// value is whole.
TEST(Decode, NumbersWithoutFractionStayWhole) {
  EXPECT_TRUE(net::decode_json("7", "u").value().is_number_integer());
  EXPECT_TRUE(net::decode_json("-7", "u").value().is_number_integer());
  EXPECT_TRUE(net::decode_json("7.0", "u").value().is_number_float());
}

// Every body must fail as a Decode error: empty or blank, not JSON, trailing text, cut short,
// malformed, bad bytes, bytes before the value, nesting one level past 512 or far deeper, or two
// values.
TEST(Decode, RefusesAnythingButOneValue) {
  const std::vector<std::string> bodies = {
      "",
      "   ",
      "<html><body>Bad gateway</body></html>",
      "{} x",
      "[1,2",
      "{\"a\":}",
      "\"\xFF\"",
      "\xEF\xBB\xBF{}",
      std::string(513, '[') + std::string(513, ']'),
      std::string(100000, '[') + std::string(100000, ']'),
      "[1] [2]",
  };
  for (const auto& body : bodies) {
    // Only the first 40 bytes go into the trace, so the deeply nested bodies do not flood the
    // output.
    SCOPED_TRACE(body.substr(0, 40));
    auto value = net::decode_json(body, "http://h/x");
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind(), net::ErrorKind::Decode);
    // rfind with position 0 returns 0 only when the description starts with this prefix, which
    // carries the URL given to decode_json.
    EXPECT_EQ(value.error().description().rfind("error decoding the response body from url "
                                                "(http://h/x): ",
                                                0),
              0u)
        << value.error().description();
  }
}

// description() joins kind, URL and the raw cause; debug_description() quotes the URL and cause
// and escapes their quotes and newline.
TEST(Errors, DescribeKindUrlAndCause) {
  const net::Error error(net::ErrorKind::Connect, "http://127.0.0.1:1/api",
                         "Failed to connect \"here\"\n");
  EXPECT_EQ(error.description(),
            "error sending request for url (http://127.0.0.1:1/api): Failed to connect \"here\"\n");
  EXPECT_EQ(error.debug_description(),
            "Error { kind: Connect, url: \"http://127.0.0.1:1/api\", cause: \"Failed to connect "
            "\\\"here\\\"\\n\" }");
}

// Only listed codes have a phrase: 299 and 599 are still unknown although they fall inside known
// classes, and so are 199 and 0.
TEST(Status, StandardReasonPhrases) {
  struct Case {
    long code;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {200, "OK"},
      {204, "No Content"},
      {299, "<unknown status code>"},
      {301, "Moved Permanently"},
      {401, "Unauthorized"},
      {404, "Not Found"},
      {418, "I'm a teapot"},
      {500, "Internal Server Error"},
      {599, "<unknown status code>"},
      {199, "<unknown status code>"},
      {0, "<unknown status code>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::reason_or_unknown(c.code), c.reason) << c.code;
  }
}

// Letters, digits and "-._~" stay; every other byte, "%", NUL and non-ASCII ones included, becomes
// "%" and two uppercase hex digits, and empty text stays empty.
TEST(PercentEncode, KeepsUnreservedBytesOnly) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a/b", "a%2Fb"},
      {"a?b", "a%3Fb"},
      {"a#b", "a%23b"},
      {"a&b=c", "a%26b%3Dc"},
      {"a b+c", "a%20b%2Bc"},
      {"%", "%25"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\n", 2), "%00%0A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(net::percent_encode(c.text), c.encoded) << c.text;
  }
}

}  // namespace
