/*
 * Checks how each request record is read from JSON and written back, by running text through
 * parse, `vk::read_record` and `vk::write_record` and comparing the resulting string or error
 * message. Tables of cases go through `outcome` and `check`. They pin down which members are
 * required, how unknown and wrongly typed members are handled, the positional array form and its
 * length errors, numeric ranges, and how date and time strings are normalised. The expected text
 * doubles as the written form, so member order and number formatting in output are tested too.
 */
#include "service/records.hpp"

#include <gtest/gtest.h>

namespace {

// The written record on success, "error: <text>" on failure.
template <class Record>
std::string outcome(std::string_view argument) {
  // The argument must be valid JSON; a parse failure throws here rather than becoming an "error:"
  // outcome.
  const auto value = nlohmann::json::parse(argument);
  auto record = vk::read_record<Record>(value);
  // Folding both results into one string lets a single equality check cover a successful round
  // trip and the exact error wording.
  return record ? vk::write_record(record.value()) : "error: " + record.error().text;
}

struct Case {
  const char* argument;
  std::string expected;
};

template <class Record>
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The streamed record name and argument identify which row failed, since every row shares this
    // one assertion.
    EXPECT_EQ(outcome<Record>(c.argument), c.expected) << Record::kName << " " << c.argument;
  }
}

TEST(Records, LoginRequestObjectAndArrayForms) {
  // Objects ignore unknown members and member order but match key case exactly, and are always
  // written in declaration order. Arrays are positional: fewer items than fields is an invalid
  // length naming the expected count, and an extra item reports "expected fewer elements". Writing
  // escapes the quote and newline but keeps the accented letter as raw text.
  check<vk::LoginRequest>({
      {R"({"email":"a","password":"b","x":[1,{}],"zz":null})", R"({"email":"a","password":"b"})"},
      {R"({"password":"b","email":"a"})", R"({"email":"a","password":"b"})"},
      {R"({"email":"a"})", "error: missing field `password`"},
      {R"({"Email":"a","password":"b"})", "error: missing field `email`"},
      {R"({"email":1,"password":2})", "error: invalid type: integer `1`, expected a string"},
      {R"({"email":"a","password":null})", "error: invalid type: null, expected a string"},
      // a present member that is wrong is reported before a missing one
      {R"({"password":5})", "error: invalid type: integer `5`, expected a string"},
      {R"("text")", "error: invalid type: string \"text\", expected struct LoginRequest"},
      {"null", "error: invalid type: null, expected struct LoginRequest"},
      {"2.5", "error: invalid type: floating point `2.5`, expected struct LoginRequest"},
      {R"(["a","b"])", R"({"email":"a","password":"b"})"},
      {R"(["a"])", "error: invalid length 1, expected struct LoginRequest with 2 elements"},
      {"[]", "error: invalid length 0, expected struct LoginRequest with 2 elements"},
      {R"(["a","b","c"])", "error: invalid length 3, expected fewer elements in array"},
      {"[1]", "error: invalid type: integer `1`, expected a string"},
      {R"(["a\"\u00e9\n"  ,  "b"])", "{\"email\":\"a\\\"\u00e9\\n\",\"password\":\"b\"}"},
  });
}

TEST(Records, SmallRecords) {
  {
    // An empty email string still reads successfully, so emptiness is not checked when reading.
    auto read = vk::read_record<vk::SetCredentialsRequest>(
        nlohmann::json::parse(R"({"token":"t","email":"","password":"p"})"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value().email, "");
    EXPECT_EQ(read.value().password, "p");
    EXPECT_EQ(read.value().token, "t");
    const auto fails = [](const char* text) {
      return vk::read_record<vk::SetCredentialsRequest>(nlohmann::json::parse(text)).error().text;
    };
    EXPECT_EQ(fails(R"({"email":"e","password":"p"})"), "missing field `token`");
    // The array form needs all three fields, so two items fail with the record's full count.
    EXPECT_EQ(fails(R"(["e","p"])"),
              "invalid length 2, expected struct SetCredentialsRequest with 3 elements");
  }
  // Input keys arrive in any order but are written back in declaration order: username,
  // old_password, new_password.
  check<vk::ChangePasswordRequest>({
      {R"({"new_password":"n","old_password":"o","username":"u"})",
       R"({"username":"u","old_password":"o","new_password":"n"})"},
      {R"({"username":"u","new_password":"n"})", "error: missing field `old_password`"},
  });
  // Attributes hold free JSON that may be null but must be present. Nested object keys are written
  // sorted (a before b, x before y), and 2.0 and 1e16 keep their written forms.
  check<vk::CreateGroupRequest>({
      {R"({"name":"g","attributes":null})", R"({"name":"g","attributes":null})"},
      {R"({"name":"g","attributes":{"b":[1,2.0],"a":{"y":1,"x":1e16}}})",
       R"({"name":"g","attributes":{"a":{"x":1e16,"y":1},"b":[1,2.0]}})"},
      {R"({"name":"g"})", "error: missing field `attributes`"},
      {R"(["g",null])", R"({"name":"g","attributes":null})"},
  });
  // An absent device_unique_id reads as null in the object form, yet the array form still needs
  // exactly one item.
  check<vk::SearchDataDevice>({
      {"{}", R"({"device_unique_id":null})"},
      {R"({"device_unique_id":null})", R"({"device_unique_id":null})"},
      {R"({"device_unique_id":"86"})", R"({"device_unique_id":"86"})"},
      {"[null]", R"({"device_unique_id":null})"},
      {"[]", "error: invalid length 0, expected struct SearchDataDevice with 1 element"},
      {"false", "error: invalid type: boolean `false`, expected struct SearchDataDevice"},
      {R"({"device_unique_id":7})", "error: invalid type: integer `7`, expected a string"},
  });
}

// Written tail of the minimal user: every optional member as null, plus the required map and
// password, in declaration order. The trailing quote-brace closes the object.
constexpr const char* kUserNulls =
    R"("phone":null,"readonly":null,"administrator":null,"map":"m","latitude":null,)"
    R"("longitude":null,"zoom":null,"password":"p","twelveHourFormat":null,)"
    R"("coordinateFormat":null,"disabled":null,"expirationTime":null,"deviceLimit":null,)"
    R"("userLimit":null,"deviceReadOnly":null,"limitCommands":null,"fixedEmail":null,)"
    R"("poiLayer":null,"attributes":null})";

// Builds input with the four required members first, then the case's members. Empty input yields
// just the minimal user.
std::string user_with(std::string_view members) {
  std::string text = R"({"name":"n","email":"e","map":"m","password":"p")";
  if (!members.empty()) {
    text += ',';
    text += members;
  }
  return text + "}";
}

// The minimal user as written, with one member's written form swapped in.
std::string written_user(std::string_view key, std::string_view value) {
  // Example: for key "zoom" and value "12", the search finds `"zoom":`, takes the text up to the
  // next comma, and swaps null for 12. This works only because no value in kUserNulls contains a
  // comma or brace.
  std::string text = std::string(R"({"name":"n","email":"e",)") + kUserNulls;
  const std::string member = std::string("\"").append(key) + "\":";
  const auto at = text.find(member) + member.size();
  const auto end = text.find_first_of(",}", at);
  return text.replace(at, end - at, value);
}

TEST(Records, UserRequestFieldTypes) {
  const struct {
    std::string members;
    std::string expected;
  } cases[] = {
      {"", std::string(R"({"name":"n","email":"e",)") + kUserNulls},
      {R"("zoom":-2147483648)", written_user("zoom", "-2147483648")},
      {R"("zoom":2147483647)", written_user("zoom", "2147483647")},
      {R"("zoom":2.5)", "error: invalid type: floating point `2.5`, expected i32"},
      {R"("zoom":3.0)", "error: invalid type: floating point `3.0`, expected i32"},
      {R"("zoom":3000000000)", "error: invalid value: integer `3000000000`, expected i32"},
      {R"("zoom":-2147483649)", "error: invalid value: integer `-2147483649`, expected i32"},
      {R"("zoom":"3")", "error: invalid type: string \"3\", expected i32"},
      {R"("Zoom":3)", written_user("zoom", "null")},
      {R"("latitude":5)", written_user("latitude", "5.0")},
      {R"("latitude":-6.25)", written_user("latitude", "-6.25")},
      {R"("latitude":"x")", "error: invalid type: string \"x\", expected f64"},
      {R"("readonly":true)", written_user("readonly", "true")},
      {R"("readonly":1)", "error: invalid type: integer `1`, expected a boolean"},
      {R"("phone":null)", written_user("phone", "null")},
      {R"("attributes":{"k":"v"})", written_user("attributes", R"({"k":"v"})")},
      {R"("attributes":{"k":1})", "error: invalid type: integer `1`, expected a string"},
      {R"("attributes":[])", "error: invalid type: sequence, expected a map"},
      {R"("expirationTime":"2024-05-01T10:00:00.000Z")",
       written_user("expirationTime", R"("2024-05-01T10:00:00Z")")},
      {R"("expirationTime":"2024-05-01T17:00:00+07:00")",
       written_user("expirationTime", R"("2024-05-01T10:00:00Z")")},
      {R"("expirationTime":"2024-05-01T10:00:00.1234Z")",
       written_user("expirationTime", R"("2024-05-01T10:00:00.123400Z")")},
      {R"("expirationTime":"2024-05-01T10:00:00")", "error: premature end of input"},
      {R"("expirationTime":5)",
       "error: invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
      // members are examined in ascending key order: administrator before zoom
      {R"("zoom":2.5,"administrator":"x")",
       "error: invalid type: string \"x\", expected a boolean"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome<vk::UserRequest>(user_with(c.members)), c.expected) << c.members;
  }
  // With map and password missing, the bad zoom is still the error reported, because present
  // members are checked before missing ones.
  EXPECT_EQ(outcome<vk::UserRequest>(R"({"name":"n","zoom":2.5})"),
            "error: invalid type: floating point `2.5`, expected i32");
  // Of several missing members, email is the one named.
  EXPECT_EQ(outcome<vk::UserRequest>(R"({"name":"n"})"), "error: missing field `email`");
}

TEST(Records, UserRequestArrayFormNeedsEveryField) {
  // The array form maps items by position onto all 21 fields in declaration order. Optional fields
  // still need an item, as the six-item array below shows.
  const std::string full = R"(["n","e","0812",true,false,"m",-6.2,106.8,12,"p",true,"dd",false,)"
                           R"("2030-01-01T00:00:00Z",5,6,false,true,false,"poi",{"k":"v"}])";
  EXPECT_EQ(outcome<vk::UserRequest>(full),
            R"({"name":"n","email":"e","phone":"0812","readonly":true,"administrator":false,)"
            R"("map":"m","latitude":-6.2,"longitude":106.8,"zoom":12,"password":"p",)"
            R"("twelveHourFormat":true,"coordinateFormat":"dd","disabled":false,)"
            R"("expirationTime":"2030-01-01T00:00:00Z","deviceLimit":5,"userLimit":6,)"
            R"("deviceReadOnly":false,"limitCommands":true,"fixedEmail":false,"poiLayer":"poi",)"
            R"("attributes":{"k":"v"}})");
  EXPECT_EQ(outcome<vk::UserRequest>(R"(["n","e",null,null,null,"m"])"),
            "error: invalid length 6, expected struct UserRequest with 21 elements");
}

// Input members a DeviceType needs, without braces so each case can append more.
constexpr const char* kDevice =
    R"("name":"d","uniqueId":"86","status":"online","disabled":false,)"
    R"("lastUpdate":"2024-05-01T10:00:00Z","phone":"1","model":"m","contact":"c","category":"k")";
// Written prefix ending in a comma; each expected string supplies the remaining members and the
// closing brace.
constexpr const char* kDeviceWritten =
    R"({"name":"d","uniqueId":"86","status":"online","disabled":false,)"
    R"("lastUpdate":"2024-05-01T10:00:00Z","phone":"1","model":"m","contact":"c","category":"k",)";

TEST(Records, DeviceType) {
  const struct {
    std::string members;
    std::string expected;
  } cases[] = {
      {"", R"("registrationDate":null,"attributes":null,"middlewares":null,"group_id":null})"},
      {R"("groups":[1],"group_id":[1,-2])",
       R"("registrationDate":null,"attributes":null,"middlewares":null,"group_id":[1,-2]})"},
      {R"("groups":[1])",
       R"("registrationDate":null,"attributes":null,"middlewares":null,"group_id":null})"},
      {R"("attributes":{"b":1,"a":1.0},"middlewares":["x","y"])",
       R"("registrationDate":null,"attributes":{"a":1.0,"b":1},"middlewares":["x","y"],"group_id":null})"},
      {R"("registrationDate":"2024-05-01T10:00:00.5-01:00")",
       R"("registrationDate":"2024-05-01T11:00:00.500Z","attributes":null,"middlewares":null,"group_id":null})"},
  };
  for (const auto& c : cases) {
    std::string members = kDevice;
    if (!c.members.empty()) {
      members += "," + c.members;
    }
    EXPECT_EQ(outcome<vk::DeviceType>("{" + members + "}"), kDeviceWritten + c.expected)
        << c.members;
  }
  const struct {
    const char* argument;
    const char* failure;
  } failures[] = {
      {R"({"lastUpdate":null})",
       "error: invalid type: null, expected an RFC 3339 formatted date and time string"},
      {R"({"group_id":[1,"x"]})", "error: invalid type: string \"x\", expected i32"},
      {R"({"group_id":[1,4294967296]})",
       "error: invalid value: integer `4294967296`, expected i32"},
      {R"({"middlewares":"x"})", "error: invalid type: string \"x\", expected a sequence"},
      {R"({"middlewares":[null]})", "error: invalid type: null, expected a string"},
      {R"({"disabled":"yes"})", "error: invalid type: string \"yes\", expected a boolean"},
      {R"({"name":"d"})", "error: missing field `uniqueId`"},
  };
  for (const auto& c : failures) {
    EXPECT_EQ(outcome<vk::DeviceType>(c.argument), c.failure) << c.argument;
  }
}

}  // namespace
