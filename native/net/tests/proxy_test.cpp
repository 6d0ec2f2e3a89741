/*
 * Sends real requests through net::Client with proxy variables set for one case at a time, and
 * tells by two local servers which path each took: a RawServer standing in as the proxy and a
 * FixtureServer as the direct target. Each case sets its variables through an Environment, sends
 * one GET and compares how many requests each server gained. A further test checks that an https
 * URL is tunnelled through the https proxy with CONNECT.
 */
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/client.hpp"
#include "test_support/fixture_server.hpp"
#include "test_support/raw_server.hpp"
#include "test_support/run.hpp"

namespace {

using test_support::FixtureServer;
using test_support::RawServer;

// Every name Environment clears, in both cases, so nothing from the shell or an earlier case is
// left set.
const std::vector<std::string> kVariables = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                             "no_proxy",    "NO_PROXY"};

// Sets the proxy variables for one case and clears them all afterwards.
class Environment {
 public:
  // Clearing first leaves the case's variables as the only ones set; the 1 passed to setenv
  // overwrites any value.
  explicit Environment(const std::map<std::string, std::string>& values) {
    clear();
    for (const auto& [name, value] : values) {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // Clearing again on destruction keeps later tests free of proxy settings.
  ~Environment() { clear(); }

 private:
  static void clear() {
    for (const auto& name : kVariables) {
      unsetenv(name.c_str());
    }
  }
};

// Answers the status, or -1 when send fails; the 5 s time-out bounds each case, and create() is
// taken to succeed.
asio::awaitable<long> get(std::string url) {
  auto client = net::Client::create(test_support::runtime().executor());
  net::Request request;
  request.url = std::move(url);
  request.timeout = std::chrono::seconds(5);
  auto response = co_await client.value().send(std::move(request));
  co_return response ? response.value().status() : -1;
}

TEST(Proxy, EnvironmentVariablesRouteRequestsThroughTheProxy) {
  RawServer proxy({RawServer::http_reply("HTTP/1.1 200 OK", "{}")});
  FixtureServer direct;
  const std::string proxy_url = proxy.base_url();
  // A host under .invalid cannot resolve, so a 200 for this URL can only come from the proxy.
  const std::string backend = "http://backend.invalid:3100/api/v1/users";
  struct Case {
    std::string name;
    std::map<std::string, std::string> variables;
    std::string url;
    bool through_proxy;
  };
  const std::vector<Case> cases = {
      {"lower http", {{"http_proxy", proxy_url}}, backend, true},
      {"upper http", {{"HTTP_PROXY", proxy_url}}, backend, true},
      {"lower all", {{"all_proxy", proxy_url}}, backend, true},
      {"upper all", {{"ALL_PROXY", proxy_url}}, backend, true},
      {"https proxy leaves http alone",
       {{"HTTPS_PROXY", proxy_url}},
       direct.base_url() + "/",
       false},
      {"lower wins",
       {{"http_proxy", proxy_url}, {"HTTP_PROXY", "http://127.0.0.1:1"}},
       backend,
       true},
      {"empty counts as unset", {{"http_proxy", ""}, {"HTTP_PROXY", proxy_url}}, backend, true},
      {"upper no_proxy",
       {{"HTTP_PROXY", proxy_url}, {"NO_PROXY", "127.0.0.1"}},
       direct.base_url() + "/",
       false},
      {"lower no_proxy",
       {{"ALL_PROXY", proxy_url}, {"no_proxy", "localhost,127.0.0.1"}},
       direct.base_url() + "/",
       false},
      {"none", {}, direct.base_url() + "/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both servers keep every request across cases, so each case compares counts taken before it.
    const size_t before = proxy.requests().size();
    const size_t direct_before = direct.requests().size();
    Environment environment(c.variables);
    EXPECT_EQ(test_support::run(get(c.url)), 200);
    EXPECT_EQ(proxy.requests().size() - before, c.through_proxy ? 1u : 0u);
    EXPECT_EQ(direct.requests().size() - direct_before, c.through_proxy ? 0u : 1u);
    // A proxied request carries the full URL in its request line rather than just the path.
    if (c.through_proxy) {
      EXPECT_EQ(proxy.requests().back().rfind("GET " + c.url + " HTTP/1.1\r\n", 0), 0u)
          << proxy.requests().back();
    }
  }
}

TEST(Proxy, HttpsGoesThroughTheHttpsProxy) {
  // The proxy refuses the tunnel, so send fails and get answers -1.
  RawServer proxy({"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"});
  for (const std::string name : {"https_proxy", "HTTPS_PROXY"}) {
    SCOPED_TRACE(name);
    Environment environment(std::map<std::string, std::string>{{name, proxy.base_url()}});
    EXPECT_EQ(test_support::run(get("https://backend.invalid/x")), -1);
    // ASSERT keeps back() from being read on an empty list.
    ASSERT_FALSE(proxy.requests().empty());
    // With no port in the URL the tunnel names the host with port 443.
    EXPECT_EQ(proxy.requests().back().rfind("CONNECT backend.invalid:443 HTTP/1.1\r\n", 0), 0u);
  }
}

}  // namespace
