// How backend commands turn what the backend does into their results: the
// three failure texts, the status boundaries, the commands' own deviations,
// proxies, time-outs and the traces they write.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call.hpp"
#include "test_backend_target.hpp"
#include "test_support/fixture_server.hpp"
#include "test_support/raw_server.hpp"
#include "test_support/unresolvable_host.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test_support::FixtureServer;
using test_support::RawReply;
using test_support::RawServer;
using test_support::Reply;
using vk::service::testing::call;

// rfind from position 0 can match only at the start, so this tests for a prefix. An empty prefix
// always matches.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Each test starts without proxy variables, at unscaled time-outs and with the token "tok", so
// nothing an earlier test set can carry over.
class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both spellings of each variable are cleared, since the HTTP client takes its proxy from
    // either one; the proxy test sets them one at a time.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      unsetenv(name);
    }
    vk::service::testing::scale_timeouts(1.0);
    set_token("tok");
  }

  // Goes through the set_credentials command with an empty e-mail and password, so only the token
  // differs between tests. An ASSERT here ends this helper, not the calling test.
  static void set_token(const std::string& token) {
    ASSERT_TRUE(
        call("set_credentials", {{"data", {{"email", ""}, {"password", ""}, {"token", token}}}})
            .ok);
  }
};

// The probe server is gone once this returns, so later connections to its port are expected to be
// refused.
int closed_port() {
  RawServer probe({""});
  return probe.port();
}

// Every failure maps to one of three texts: a status outside 2xx, a body that is not one JSON
// value, or an exchange that never yields a response head.
TEST_F(Backend, FailuresGiveTheThreeTexts) {
  const std::string head100 = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  struct Case {
    std::string name;
    RawReply reply;
    std::string prefix;  // the whole text when `exact`
    bool exact = false;
  };
  // The status text is derived from the code, not from the server's line: 401 "Go away" still
  // reads "401 Unauthorized", and 599 has no known phrase.
  const std::vector<Case> cases = {
      {"404",
       {RawServer::http_reply("HTTP/1.1 404 Not Found", "{}")},
       "Request failed with status code: 404 Not Found",
       true},
      {"401 with a phrase of its own",
       {RawServer::http_reply("HTTP/1.1 401 Go away", "{}")},
       "Request failed with status code: 401 Unauthorized",
       true},
      {"599 without phrase",
       {RawServer::http_reply("HTTP/1.1 599", "{}")},
       "Request failed with status code: 599 <unknown status code>",
       true},
      {"500 html",
       {RawServer::http_reply("HTTP/1.1 500 Internal Server Error", "<h1>x</h1>", "text/html")},
       "Request failed with status code: 500 Internal Server Error",
       true},
      {"204", {"HTTP/1.1 204 No Content\r\n\r\n"}, "Failed to parse JSON response: "},
      {"html",
       {RawServer::http_reply("HTTP/1.1 200 OK", "<html></html>", "text/html")},
       "Failed to parse JSON response: "},
      {"text after the value",
       {RawServer::http_reply("HTTP/1.1 200 OK", "{} {}")},
       "Failed to parse JSON response: "},
      {"invalid UTF-8",
       {RawServer::http_reply("HTTP/1.1 200 OK", "[\"\xC3\x28\"]")},
       "Failed to parse JSON response: "},
      {"truncated", {head100 + "[1,2", RawReply::End::Close}, "Failed to parse JSON response: "},
      {"reset in the body",
       {head100 + "[1,2", RawReply::End::Reset},
       "Failed to parse JSON response: "},
      {"reset before the head", {"", RawReply::End::Reset}, "Failed to send request: "},
      {"not HTTP", {"hello\r\n\r\n"}, "Failed to send request: "},
  };
  // Each case gets its own server and backend URL; get_list_user is a command that applies the
  // status test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply);
    vk::service::testing::point_backend_at(server.base_url());
    const auto answer = call("get_list_user");
    ASSERT_FALSE(answer.ok) << answer.value.dump();
    // Parse and send failures append a cause, so only the prefix is fixed and the whole text must
    // be longer than it.
    if (c.exact) {
      EXPECT_EQ(answer.error(), c.prefix);
    } else {
      EXPECT_TRUE(starts_with(answer.error(), c.prefix)) << answer.error();
      EXPECT_GT(answer.error().size(), c.prefix.size());
    }
  }
}

// A refused connection names the full URL in its cause: the base, then "/api/v1", then the
// command's path.
TEST_F(Backend, NoBackendIsASendFailureNamingTheUrl) {
  const std::string base = "http://127.0.0.1:" + std::to_string(closed_port());
  vk::service::testing::point_backend_at(base);
  const auto refused = call("get_list_group");
  EXPECT_TRUE(starts_with(refused.error(), "Failed to send request: ")) << refused.error();
  EXPECT_NE(refused.error().find(base + "/api/v1/groups"), std::string::npos) << refused.error();

  // A host name that cannot be resolved is a send failure as well.
  vk::service::testing::point_backend_at("http://" + test_support::unresolvable_host() + ":3100");
  const auto unresolvable = call("get_list_group");
  EXPECT_TRUE(starts_with(unresolvable.error(), "Failed to send request: "))
      << unresolvable.error();
}

// Only 200 to 299 pass: 299 passes without a standard phrase, while 300 fails.
TEST_F(Backend, StatusTestPassesTwoHundredsOnly) {
  struct Case {
    std::string status_line;
    bool ok;
  };
  // 1xx replies are interim in HTTP/1.1: the client waits for the final reply, so a
  // 199 that is followed by one is never the status of the exchange.
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK", true},
      {"HTTP/1.1 299 Whatever", true},
      {"HTTP/1.1 300 Multiple Choices", false},
      {"HTTP/1.1 199 Interim\r\n\r\nHTTP/1.1 300 Multiple Choices", false},
      {"HTTP/1.1 199 Interim\r\n\r\nHTTP/1.1 200 OK", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status_line);
    RawServer server({RawServer::http_reply(c.status_line, "[1]")});
    vk::service::testing::point_backend_at(server.base_url());
    const auto answer = call("get_list_device");
    EXPECT_EQ(answer.ok, c.ok) << answer.value.dump();
    if (c.ok) {
      EXPECT_EQ(answer.value, json::array({1}));
    } else {
      // Every failing case ends on a final 300, including the one reached after an interim 199.
      EXPECT_EQ(answer.error(), "Request failed with status code: 300 Multiple Choices");
    }
  }
}

// Replies come back as parsed nlohmann::json. Whitespace is dropped, object keys sort, a repeated
// key keeps its last value, and an integer past the signed 64-bit range prints unchanged.
TEST_F(Backend, RepliesPassUnchangedWithKeysInOrder) {
  FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "null"},
      {" [] ", "[]"},
      {"7", "7"},
      {"\"t\"", "\"t\""},
      {R"({"b":1,"a":{"d":[1.5,-2],"c":null},"a":{"z":true}})", R"({"a":{"z":true},"b":1})"},
      {"12345678901234567890", "12345678901234567890"},
  };
  for (const auto& [body, compact] : cases) {
    SCOPED_TRACE(body);
    server.reply({200, body});
    const auto answer = call("get_single_device", {{"id", "x"}});
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value.dump(), compact);
  }
}

// The token goes into the header exactly as stored, without trimming or checking for emptiness.
TEST_F(Backend, TokenIsSentAsGivenOrNotAtAll) {
  // An empty token still goes out, as "Bearer " alone.
  RawServer raw({RawServer::http_reply("HTTP/1.1 401 Unauthorized", "{}")});
  vk::service::testing::point_backend_at(raw.base_url());
  set_token("");
  EXPECT_EQ(call("get_list_user").error(), "Request failed with status code: 401 Unauthorized");
  EXPECT_NE(raw.requests().at(0).find("\r\nAuthorization: Bearer \r\n"), std::string::npos);

  // A token that would end its header line: nothing leaves the machine.
  FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  // The request fails before any connection is made, and the failure text must not echo the
  // token's content.
  set_token("tok\nX-Injected: yes");
  const auto refused = call("get_list_user");
  EXPECT_TRUE(starts_with(refused.error(), "Failed to send request: ")) << refused.error();
  EXPECT_EQ(refused.error().find("X-Injected"), std::string::npos);
  EXPECT_TRUE(server.requests().empty());
  // The sign-in sends no token, so it still goes out.
  EXPECT_TRUE(call("login_process", {{"data", {{"email", "e"}, {"password", "p"}}}}).ok);
  // The server saw exactly one request, the sign-in, because the refused call sent nothing at all.
  EXPECT_EQ(server.requests().size(), 1u);
}

// The sign-in skips the status test, so a 401 with a JSON body succeeds and carries that body,
// while a body that is not JSON still fails with the parse text.
TEST_F(Backend, SignInTakesAnyStatusButNeedsJson) {
  FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  const json args = {{"data", {{"email", "e"}, {"password", "wrong"}}}};
  server.reply({401, R"({"state":false,"message":"bad"})"});
  const auto refused = call("login_process", args);
  EXPECT_TRUE(refused.ok);
  EXPECT_EQ(refused.value, json({{"message", "bad"}, {"state", false}}));
  server.reply({500, "<html>down</html>", "text/html"});
  EXPECT_TRUE(starts_with(call("login_process", args).error(), "Failed to parse JSON response: "));
}

TEST_F(Backend, TimeOutsPassAtTheirScaledLength) {
  // At this scale 60 s are 1,200 ms and the sign-in's 10 s are 200 ms: each delay below keeps
  // hundreds of milliseconds from the limits it sits between, so a loaded machine (sanitizers,
  // two cores) still tells the cases apart.
  vk::service::testing::scale_timeouts(0.02);
  FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  // A 500 ms delay is under the general 1,200 ms limit but over the sign-in's 200 ms, so the same
  // reply passes one command and fails the other.
  server.reply({200, "[]", "application/json", 500ms});
  EXPECT_TRUE(call("get_list_user").ok);
  const auto sign_in = call("login_process", {{"data", {{"email", "e"}, {"password", "p"}}}});
  EXPECT_TRUE(starts_with(sign_in.error(), "Failed to send request: ")) << sign_in.error();

  // 2,000 ms is past the scaled 1,200 ms, and a time-out before the head arrives is reported as a
  // send failure.
  server.reply({200, "[]", "application/json", 2000ms});
  const auto late = call("get_single_latest_data", {{"uniqueId", "d"}});
  EXPECT_TRUE(starts_with(late.error(), "Failed to send request: ")) << late.error();
  // The history's count has no time-out of its own.
  EXPECT_TRUE(call("get_count_devices_data", {{"uniqueId", "d"}}).ok);

  // A body that stalls after its head: the time-out passes while it is read.
  RawServer stalled({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n[1,", RawReply::End::Hang});
  vk::service::testing::point_backend_at(stalled.base_url());
  // Here the head arrived before the stall, so the time-out is reported as a parse failure rather
  // than a send failure.
  const auto stalled_answer = call("get_list_user");
  EXPECT_TRUE(starts_with(stalled_answer.error(), "Failed to parse JSON response: "))
      << stalled_answer.error();
}

// The middleware list skips the status test and returns any JSON body, in this case a 403's.
TEST_F(Backend, MiddlewareListHasItsOwnTexts) {
  FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  server.reply({403, R"({"message":"no"})"});
  const auto forbidden = call("get_list_middleware");
  EXPECT_TRUE(forbidden.ok);
  EXPECT_EQ(forbidden.value, json({{"message", "no"}}));

  server.reply({500, "<html>down</html>", "text/html"});
  ::testing::internal::CaptureStdout();
  // For a body that is not JSON, stdout gets exactly one line: the diagnostic, then the error's
  // debug form, which names the full URL.
  const auto html = call("get_list_middleware");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(html.error(), "{ message: Failed to get middleware list, state: true }");
  EXPECT_TRUE(starts_with(out, "Failed to get middleware list Error { kind: Decode, url: \"" +
                                   server.base_url() + "/api/v1/get-middlewares\", cause: "))
      << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  // The debug line must not contain the bearer token.
  EXPECT_EQ(out.find("tok"), std::string::npos);

  // A refused connection passes the client's own description through and prints nothing.
  vk::service::testing::point_backend_at("http://127.0.0.1:" + std::to_string(closed_port()));
  ::testing::internal::CaptureStdout();
  const auto refused = call("get_list_middleware");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(starts_with(refused.error(), "error sending request for url (")) << refused.error();
}

// get_list_device_v2 sends the list request, then the count request, and checks both statuses
// before reading either body.
TEST_F(Backend, PagedListChecksBothHeadsBeforeEitherBody) {
  FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  struct Case {
    std::string name;
    Reply list;
    Reply count;
    size_t requests;
    std::string error;  // prefix; empty: success
  };
  // The request count shows the order: a list that fails its status stops before the count is ever
  // sent.
  const std::vector<Case> cases = {
      {"list 500",
       {500, "{}"},
       {200, "{}"},
       1,
       "Request failed with status code: 500 Internal Server Error"},
      {"count 404", {200, "[]"}, {404, "{}"}, 2, "Request failed with status code: 404 Not Found"},
      {"count not JSON",
       {200, "[]"},
       {200, "<p>", "text/html"},
       2,
       "Failed to parse JSON response error"},
      {"list not JSON",
       {200, "<p>", "text/html"},
       {200, "<p>", "text/html"},
       2,
       "Failed to parse JSON response: "},
      {"both JSON", {200, R"([{"uniqueId":"a"}])"}, {200, R"({"count":42})"}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replies and recorded requests are reset for each case, so the request count starts at zero
    // every time.
    server.clear();
    server.reply_to("/api/v2/devices", c.list);
    server.reply_to("/api/v2/devices/count", c.count);
    const auto answer = call("get_list_device_v2");
    EXPECT_EQ(server.requests().size(), c.requests);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok) << answer.error();
      EXPECT_EQ(answer.value.dump(), R"({"count":{"count":42},"data":[{"uniqueId":"a"}]})");
    } else {
      // The count's parse failure has its own text, "...response error", while the list's uses the
      // colon form. With both bodies bad the list's text wins, which shows the list body is read
      // first.
      EXPECT_TRUE(starts_with(answer.error(), c.error)) << answer.error();
    }
  }
}

// The history page writes trace lines to stderr: the call site in device.cpp, then each expression
// with its value.
TEST_F(Backend, HistoryPageWritesTwoTraceLines) {
  FixtureServer server;
  vk::service::testing::point_backend_at(server.base_url());
  const std::string position = R"(\[src/service/device\.cpp:\d+:\d+\] )";
  const std::string first =
      position + R"("get_single_latest_data invoked" = "get_single_latest_data invoked"\n)";
  struct Case {
    json arguments;
    std::string page;
  };
  // A given page prints over three lines with a four-space indent; a missing page and an explicit
  // null both print None.
  const std::vector<Case> cases = {
      {{{"uniqueId", "d"}, {"page", 3}}, "page = Some\\(\n    3,\n\\)\n"},
      {{{"uniqueId", "d"}, {"page", -2}}, "page = Some\\(\n    -2,\n\\)\n"},
      {{{"uniqueId", "d"}}, "page = None\n"},
      {{{"uniqueId", "d"}, {"page", nullptr}}, "page = None\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    ::testing::internal::CaptureStderr();
    call("get_single_latest_data", c.arguments);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // regex_match must cover all of stderr, so any extra output fails the case.
    EXPECT_TRUE(std::regex_match(err, std::regex(first + position + c.page))) << err;
  }
  // The count writes none; traces come before the request, also when it fails.
  ::testing::internal::CaptureStderr();
  call("get_count_devices_data", {{"uniqueId", "d"}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  vk::service::testing::point_backend_at("http://127.0.0.1:" + std::to_string(closed_port()));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(call("get_single_latest_data", {{"uniqueId", "d"}}).ok);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("page = None"), std::string::npos);
}

// The backend host lies under .invalid and cannot resolve, so an answer can only arrive through
// the proxy that the variable names.
TEST_F(Backend, ProxyFromTheEnvironmentSeesTheRequest) {
  RawServer proxy({RawServer::http_reply("HTTP/1.1 200 OK", R"({"via":"proxy"})")});
  vk::service::testing::point_backend_at("http://backend.invalid:3100");
  for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY"}) {
    SCOPED_TRACE(variable);
    // Each variable is set alone and cleared right after its call, so the next iteration tests a
    // different spelling.
    setenv(variable, proxy.base_url().c_str(), 1);
    const auto answer = call("get_list_user");
    unsetenv(variable);
    EXPECT_EQ(answer.value, json({{"via", "proxy"}})) << answer.error();
    const std::string seen = proxy.requests().back();
    // Through a plain HTTP proxy the request line carries the absolute URL, and the bearer token
    // is still sent.
    EXPECT_TRUE(starts_with(seen, "GET http://backend.invalid:3100/api/v1/users HTTP/1.1\r\n"))
        << seen;
    EXPECT_NE(seen.find("\r\nAuthorization: Bearer tok\r\n"), std::string::npos);
  }
}

}  // namespace
