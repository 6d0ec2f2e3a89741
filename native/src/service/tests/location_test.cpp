#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "call.hpp"
#include "test_backend_target.hpp"
#include "test_support/fixture_server.hpp"
#include "test_support/raw_server.hpp"

namespace {

using nlohmann::json;
using test_support::FixtureServer;
using test_support::Reply;
using vk::service::testing::call;

// A 500 status with a JSON body still succeeds. Unlike backend commands, this request carries
// neither Authorization nor Content-Type.
TEST(Location, PassesAnyJsonReplyAndNullForAnythingElse) {
  FixtureServer server;
  vk::service::testing::point_geolocation_at(server.base_url() + "/json/");
  struct Case {
    Reply reply;
    json value;
  };
  const std::vector<Case> cases = {
      {{200, R"({"lon":2.5,"lat":-1,"status":"success"})"},
       {{"lat", -1}, {"lon", 2.5}, {"status", "success"}}},
      {{500, R"({"message":"busy"})"}, {{"message", "busy"}}},
      {{200, "<html>hi</html>", "text/html"}, nullptr},
      {{200, ""}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    server.clear();
    server.reply(c.reply);
    const auto answer = call("get_location");
    ASSERT_TRUE(answer.ok) << answer.error();
    EXPECT_EQ(answer.value, c.value);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/json/");
    EXPECT_FALSE(seen[0].header("Authorization"));
    EXPECT_FALSE(seen[0].header("Content-Type"));
  }
}

// The port comes from a probe server that has already closed, so the connection is refused. The
// error must start with the client's description of the URL followed by ": ". rfind with position
// 0 tests only for that prefix.
TEST(Location, NoReplyIsTheClientsDescriptionAlone) {
  int port = 0;
  {
    // The inner scope closes the probe before the call, so nothing listens on the port.
    test_support::RawServer probe({""});
    port = probe.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/json/";
  vk::service::testing::point_geolocation_at(url);
  const auto answer = call("get_location");
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.error().rfind("error sending request for url (" + url + "): ", 0), 0u)
      << answer.error();
}

TEST(Location, AServiceThatSendsOneByteASecondIsGivenUpOnAtTheTimeOut) {
  // At this scale the lookup's 30 s are 600 ms: the head dripping ends in the client's
  // time-out, a body dripping after its head in null, as a body cut off does.
  vk::service::testing::scale_timeouts(0.02);
  const std::string reply =
      test_support::RawServer::http_reply("HTTP/1.1 200 OK", R"({"lat":1,"lon":2})");
  struct Case {
    std::size_t drip_from;
    bool rejected;
  };
  // A drip_from of 0 drips the whole reply, status line included. The second case starts past the
  // blank line (find plus 4 skips "\r\n\r\n"), so the head arrives at once and only the body
  // drips.
  for (const Case c : {Case{0, true}, Case{reply.find("\r\n\r\n") + 4, false}}) {
    test_support::RawServer server({reply, test_support::RawReply::End::Close,
                                    std::chrono::milliseconds(0), 0, std::chrono::seconds(1),
                                    c.drip_from});
    const std::string url = server.base_url() + "/json/";
    vk::service::testing::point_geolocation_at(url);
    const auto answer = call("get_location");
    if (c.rejected) {
      ASSERT_FALSE(answer.ok) << answer.value;
      EXPECT_TRUE(answer.error().starts_with("error sending request for url (" + url +
                                             "): Operation timed out after "))
          << answer.error();
    } else {
      ASSERT_TRUE(answer.ok) << answer.error();
      EXPECT_EQ(answer.value, nullptr);
    }
  }
  // Both globals are restored so that later tests in the same program see real time-outs and the
  // unreachable default.
  vk::service::testing::scale_timeouts(1.0);
  vk::service::testing::point_geolocation_at("");
}

}  // namespace
