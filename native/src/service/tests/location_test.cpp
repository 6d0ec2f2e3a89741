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

TEST(Location, NoReplyIsTheClientsDescriptionAlone) {
  int port = 0;
  {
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

}  // namespace
