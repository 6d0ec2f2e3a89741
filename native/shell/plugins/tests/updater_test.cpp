/*
 * Drives UpdaterPlugin end to end against loopback servers. The suite sets up, once, a scratch
 * tree holding the keys from provide_update_keys, an HTTPS server that answers from a per-test
 * route table, and a plain HTTP server that counts its requests. Each test builds a plugin with
 * plugin(), publishes a manifest and an installer with serve or route, and calls check. It then
 * calls download, install or download_and_install with the returned rid, and inspects the replies,
 * the host's events and exit code, the files below data/updates and the marker the installer
 * script writes.
 */
#include "plugins/updater/updater_plugin.hpp"

#include <httplib.h>
#include <malloc.h>

#include <chrono>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "base/json_reader.hpp"

#include "fake_host.hpp"
#include "update_fixture.hpp"

namespace {

using nlohmann::json;
using shell::plugins::UpdaterPlugin;
using shell::plugins::UpdaterTestHooks;
using namespace shell::plugins::testing;
using namespace std::chrono_literals;

// A loopback HTTPS update server with a certificate from a CA made for the test, a plain
// HTTP server beside it, a release key and an installer script that leaves a marker.
class Updater : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The tree, the keys and both servers live in static pointers, so
  // they outlive each fixture object, and TearDownTestSuite frees them.
  static void SetUpTestSuite() {
    tree = new TempTree();
    // Shorthand for a full path text below the tree, used for the certificate and key files that
    // provide_update_keys copied there.
    const auto t = [](const char* name) { return *tree / name; };
    provide_update_keys(*tree);
    keys = new MinisignKeys(*tree, "release");
    other = new MinisignKeys(*tree, "other");

    // The HTTPS server presents server.pem. The plugin accepts it only because UpdaterTestHooks
    // hands it ca.pem, the CA made for the test.
    https = new httplib::SSLServer(t("server.pem").c_str(), t("server.key").c_str());
    http = new httplib::Server();
    // Each HTTPS path is looked up in routes under the mutex, because the server thread reads the
    // table while tests replace entries; a path with no route gets 404.
    https->Get("/(.*)", [](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(routes_mutex);
      const auto it = routes.find(req.path);
      if (it == routes.end()) {
        res.status = 404;
        return;
      }
      // The route runs while the lock is held. Streaming routes only set a content provider here,
      // and httplib calls that provider after this handler has returned.
      it->second(res);
    });
    // Answers every path with the same manifest, whose platforms object is empty, and counts each
    // request. A count of 0 proves the plugin never fetched over plain HTTP, and a count of 1
    // proves it did when this was allowed.
    http->Get("/(.*)", [](const httplib::Request&, httplib::Response& res) {
      ++plain_requests;
      res.set_content(R"({"version":"9.9.9","platforms":{}})", "application/json");
    });
    // bind_to_any_port picks a free loopback port before listening, so both URLs are known before
    // the server threads start.
    https_port = https->bind_to_any_port("127.0.0.1");
    http_port = http->bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop, so each server gets a thread of its own.
    https_thread = new std::thread([] { https->listen_after_bind(); });
    http_thread = new std::thread([] { http->listen_after_bind(); });
    // Waits until both servers accept connections, so the first check cannot reach a server that
    // is not yet listening.
    while (!https->is_running() || !http->is_running()) {
      std::this_thread::sleep_for(5ms);
    }
  }

  // stop comes first, because listen_after_bind returns only after it and join would otherwise
  // wait forever. Deletion runs in reverse order of creation, and the keys, which refer to the
  // tree, go before it.
  static void TearDownTestSuite() {
    https->stop();
    http->stop();
    https_thread->join();
    http_thread->join();
    delete https_thread;
    delete http_thread;
    delete https;
    delete http;
    delete other;
    delete keys;
    delete tree;
  }

  // Each test starts with no HTTPS routes and a request count of zero, while the servers
  // themselves stay up across tests.
  void SetUp() override {
    std::lock_guard lock(routes_mutex);
    routes.clear();
    plain_requests = 0;
  }

  static std::string https_url(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(https_port) + path;
  }
  static std::string http_url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(http_port) + path;
  }
  // Replaces any earlier handler for the same path, so a test can change what a URL answers
  // between two calls.
  static void route(const std::string& path, std::function<void(httplib::Response&)> fn) {
    std::lock_guard lock(routes_mutex);
    routes[path] = std::move(fn);
  }
  // Answers the path with a fixed body, copied into the handler, sent with status 200.
  static void serve(const std::string& path, const std::string& body) {
    route(path,
          [body](httplib::Response& res) { res.set_content(body, "application/octet-stream"); });
  }

  // A fresh installer script whose marker names the arguments it was started with.
  static std::string make_installer(const std::string& marker) {
    // The script prints each argument on its own line into marker.tmp and then renames that file
    // to the marker, so wait_for_file never sees a half-written marker. It ends with "exit 0\n",
    // the byte the tampering case changes.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + ".tmp'\nmv '" +
                               marker + ".tmp' '" + marker + "'\nexit 0\n";
    // Overwrites installer.sh in the tree. keys->sign reads that file, so a signature made
    // afterwards covers exactly these bytes.
    tree->file("installer.sh", script);
    return script;
  }

  // Lists the same url and signature for both Linux architectures, so the manifest works whichever
  // of the two the plugin looks up.
  static json manifest(const std::string& version, const std::string& url,
                       const std::string& signature) {
    return {{"version", version},
            {"notes", "Fixes"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", url}, {"signature", signature}}},
              {"linux-aarch64", {{"url", url}, {"signature", signature}}}}}};
  }

  // Points the chosen host's data folder at tree/data, lays extra over the default settings and
  // sets the plugin up against that host. on serves tests that need a host of their own, for
  // example to wait for its exit. A failed setup is reported, but the plugin is still returned.
  std::unique_ptr<UpdaterPlugin> plugin(const std::string& endpoint, json extra = json::object(),
                                        FakeHost* on = nullptr) {
    (on ? *on : host).data_dir_ = *tree / "data";
    // The defaults turn the updater on, name the single endpoint, trust the release key and ask
    // for the passive install mode.
    json settings{{"active", true},
                  {"dialog", true},
                  {"endpoints", {endpoint}},
                  {"pubkey", keys->pubkey_setting()},
                  {"windows", {{"installMode", "passive"}}}};
    // update replaces top-level keys only, so extra can switch on a single setting, such as
    // dangerousInsecureTransportProtocol, and leave the rest as they are.
    settings.update(extra);
    // The hooks carry the test CA's path, which is what lets the plugin accept the loopback
    // server's certificate.
    auto p = std::make_unique<UpdaterPlugin>(settings, UpdaterTestHooks{*tree / "ca.pem"});
    const auto set_up = p->setup(on ? *on : host);
    EXPECT_TRUE(set_up) << set_up.error().text;
    return p;
  }

  // Publishes a signed installer and answers the check's reply.
  json publish(UpdaterPlugin& updater, const std::string& marker, bool legacy = false) {
    // The order matters: the script is written first, so the signature computed next covers the
    // same bytes that /installer.sh serves.
    const auto script = make_installer(marker);
    serve("/installer.sh", script);
    serve("/static.json", manifest("1.2.0", https_url("/installer.sh"),
                                   base64(keys->sign(*tree / "installer.sh", legacy)))
                              .dump());
    // check fetches /static.json and answers with the release and its rid; the caller passes that
    // rid to the later calls.
    const auto reply = call_plugin(updater, "check");
    EXPECT_TRUE(reply.ok()) << reply.json;
    return json::parse(reply.json);
  }

  // Whether an installer with these bytes was written for a start. Nothing is started
  // without being written first, and a refused update answers only after the refusal,
  // so once the reply is in, no such file means nothing ran and nothing will.
  static bool written_for_start(const std::string& bytes) {
    // The plugin writes installers only below data/updates, so a missing folder means no installer
    // was written.
    const auto updates = tree->root() / "data/updates";
    if (!std::filesystem::exists(updates)) {
      return false;
    }
    // The search compares whole file contents at any depth, because start_installer puts each
    // installer in a folder with a random name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(updates)) {
      if (entry.is_regular_file() && read_all(entry.path().string()) == bytes) {
        return true;
      }
    }
    return false;
  }

  static bool wait_for_file(const std::string& path) {
    // Polls up to 100 times with 50 ms pauses, about 5 s in all, because the installer runs
    // detached and may write its marker after the reply has arrived.
    for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    return std::filesystem::exists(path);
  }

  // The host for tests that pass none of their own; each test gets a new fixture, so this host
  // starts without events or exit code.
  FakeHost host;

  // Suite-wide state filled in SetUpTestSuite. routes and plain_requests are also touched by the
  // server threads, which is why they sit behind a mutex and an atomic.
  static inline TempTree* tree = nullptr;
  static inline MinisignKeys* keys = nullptr;
  static inline MinisignKeys* other = nullptr;
  static inline httplib::SSLServer* https = nullptr;
  static inline httplib::Server* http = nullptr;
  static inline std::thread* https_thread = nullptr;
  static inline std::thread* http_thread = nullptr;
  static inline int https_port = 0;
  static inline int http_port = 0;
  static inline std::mutex routes_mutex;
  static inline std::map<std::string, std::function<void(httplib::Response&)>> routes;
  static inline std::atomic<int> plain_requests{0};
};

TEST_F(Updater, InstallsAVerifiedUpdateAndEndsTheProgram) {
  // Runs the whole path once for the prehashed signature form and once for the legacy one, each
  // time on a fresh host, so the exit code and events belong to that run only.
  for (const bool legacy : {false, true}) {
    FakeHost run_host;
    const std::string marker = *tree / (legacy ? "marker-legacy" : "marker-prehashed");
    auto updater = plugin(https_url("/static.json"), json::object(), &run_host);
    const auto check = publish(*updater, marker, legacy);
    EXPECT_EQ(check["available"], true);
    EXPECT_EQ(check["currentVersion"], "1.1.1-rc1");
    EXPECT_EQ(check["version"], "1.2.0");
    EXPECT_EQ(check["date"], "2026-12-01T10:00:00Z");
    EXPECT_EQ(check["body"], "Fixes");
    ASSERT_TRUE(check["rid"].is_number_integer());

    // A successful download_and_install answers null after the installer has started, and the host
    // is then told to exit with code 0.
    const auto reply = call_plugin(*updater, "download_and_install", {{"rid", check["rid"]}});
    ASSERT_TRUE(reply.ok()) << reply.json;
    EXPECT_EQ(reply.json, "null");
    EXPECT_EQ(run_host.wait_exit(), 0);
    ASSERT_TRUE(wait_for_file(marker));
    // The default install mode, passive, reached the script as its only argument, --passive, as
    // installer_arguments maps it.
    EXPECT_EQ(read_all(marker), "--passive\n");
    // The program that ran is the verified one, in a private folder below the data folder.
    bool found = false;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(tree->root() / "data/updates")) {
      if (entry.path().filename() == "installer.sh") {
        found = found || read_all(entry.path().string()) == read_all(*tree / "installer.sh");
        // The installer's folder, made by mkdtemp, must carry only the owner's read, write and
        // execute bits.
        EXPECT_EQ(std::filesystem::status(entry.path().parent_path()).permissions(),
                  std::filesystem::perms::owner_all);
      }
    }
    EXPECT_TRUE(found);

    const auto events = run_host.events();
    // The events are Started with the full length, then Progress chunks, then Finished, so at
    // least 3 events means at least one chunk.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().name, "updater://progress");
    EXPECT_EQ(events.front().payload["event"], "Started");
    EXPECT_EQ(events.front().payload["contentLength"], read_all(*tree / "installer.sh").size());
    std::size_t received = 0;
    // Every event between the first and the last is a Progress event, and their chunkLength values
    // must add up to the installer's size, e.g. two chunks of 40 and 25 for a 65-byte script.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].payload["event"], "Progress");
      received += events[i].payload["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, read_all(*tree / "installer.sh").size());
    EXPECT_EQ(events.back().payload, json({{"event", "Finished"}}));
  }
}

TEST_F(Updater, OffersOnlyHigherVersions) {
  // The current version is 1.1.1-rc1, as the first test shows. Lower or equal versions, including
  // the earlier prerelease rc0, make check answer null. A later prerelease, the release itself, a
  // prerelease with one more identifier and a higher major version are offered.
  const std::pair<const char*, bool> cases[] = {
      {"1.1.1-rc0", false}, {"1.1.1-rc1", false}, {"1.1.0", false},      {"1.0.9", false},
      {"1.1.1-rc2", true},  {"1.1.1", true},      {"1.1.1-rc1.1", true}, {"2.0.0-alpha", true},
  };
  auto updater = plugin(https_url("/static.json"));
  for (const auto& [version, available] : cases) {
    // The placeholder signature is never checked, because these cases download nothing.
    serve("/static.json", manifest(version, https_url("/installer.sh"), "sig").dump());
    const auto reply = call_plugin(*updater, "check");
    ASSERT_TRUE(reply.ok()) << version << " " << reply.json;
    if (available) {
      EXPECT_EQ(json::parse(reply.json)["available"], true) << version;
    } else {
      EXPECT_EQ(reply.json, "null") << version;
    }
  }
}

TEST_F(Updater, RunsNothingThatDoesNotVerify) {
  const std::string marker = *tree / "marker-refused";
  const auto script = make_installer(marker);
  // A valid signature of the untampered script, reused by the tampered case so that only the bytes
  // differ.
  const auto good = base64(keys->sign(*tree / "installer.sh", false));
  std::string tampered = script;
  // The script ends with "exit 0\n", so the byte at size minus 2 is the 0.
  tampered[tampered.size() - 2] = '1';  // "exit 1"
  const struct {
    const char* name;
    std::string body;
    std::string signature;
    std::string error_start;
  } cases[] = {
      {"tampered file", tampered, good, "the update's signature does not match"},
      {"other key", script, base64(other->sign(*tree / "installer.sh", false)),
       "the update was signed with another key"},
      {"no signature", script, "", "the update signature is not a Minisign signature file"},
      {"cut signature", script, good.substr(0, 60), "the update signature is"},
  };
  // Each case uses a fresh plugin, so no rid or downloaded state carries over from the case before
  // it.
  for (const auto& c : cases) {
    auto updater = plugin(https_url("/static.json"));
    serve("/installer.sh", c.body);
    serve("/static.json", manifest("1.2.0", https_url("/installer.sh"), c.signature).dump());
    const auto check = json::parse(call_plugin(*updater, "check").json);
    const auto reply = call_plugin(*updater, "download_and_install", {{"rid", check["rid"]}});
    // Only the start of the error is fixed; the plugin may append details, for example for the cut
    // signature.
    EXPECT_TRUE(failure_text(reply).starts_with(c.error_start)) << c.name << ": " << reply.json;
    // After a refused download, install must find nothing stored for the rid.
    EXPECT_EQ(failure_text(call_plugin(*updater, "install", {{"rid", check["rid"]}})),
              "the update with the rid " + check["rid"].dump() + " has not been downloaded");
  }
  // Checked after all cases have run: no served body, genuine or tampered, was ever written below
  // data/updates, so nothing could have been started.
  for (const auto& c : cases) {
    EXPECT_FALSE(written_for_start(c.body)) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(host.exit_code(), std::nullopt);
}

TEST_F(Updater, RefusesPlainHttpAndBrokenTransfers) {
  // A manifest behind plain HTTP, directly or through a redirect, is never read.
  route("/to-http", [](httplib::Response& res) { res.set_redirect(http_url("/static.json")); });
  // plugin() returns a temporary that lives until the end of the full expression, which covers the
  // call.
  EXPECT_EQ(failure_text(call_plugin(*plugin(http_url("/static.json")), "check")),
            "the update endpoint is not HTTPS: " + http_url("/static.json"));
  EXPECT_TRUE(failure_text(call_plugin(*plugin(https_url("/to-http")), "check"))
                  .starts_with("the download from " + https_url("/to-http") + " failed: "));
  // Zero plain requests means neither the direct HTTP endpoint nor the redirect ever reached the
  // plain server.
  EXPECT_EQ(plain_requests, 0);
  // Only a test build may allow it, and then it is read.
  const auto insecure = call_plugin(
      *plugin(http_url("/static.json"), {{"dangerousInsecureTransportProtocol", true}}), "check");
  // The plain server's manifest has no platforms, so this failure can only come after the manifest
  // was fetched and read; the count of one confirms it.
  EXPECT_EQ(failure_text(insecure), "the update manifest has no download for linux-x86_64");
  EXPECT_EQ(plain_requests, 1);

  // The manifest object and the lists inside it, nested up to the limit and just past it.
  const auto nested_manifest = [](int levels) {
    // The object is one level and x adds levels minus 1 brackets, so kMaxDepth gives exactly the
    // limit. For example, levels 3 gives {"version":"2.0.0","x":[[]]}, which is three levels deep.
    return R"({"version":"2.0.0","x":)" + std::string(static_cast<std::size_t>(levels) - 1, '[') +
           std::string(static_cast<std::size_t>(levels) - 1, ']') + "}";
  };
  // At the limit, the manifest parses and fails only for its missing platforms; one level more
  // fails on depth. The other cases walk the checks in turn: JSON object, version text, semantic
  // version, platforms object, entry texts.
  const std::pair<std::string, std::string> malformed[] = {
      {"not json", "the update manifest is not a JSON object"},
      {nested_manifest(vk::json_reader::kMaxDepth),
       "the update manifest has no \"platforms\" object"},
      {nested_manifest(vk::json_reader::kMaxDepth + 1),
       "the update manifest is nested more than 512 levels deep"},
      {"[1]", "the update manifest is not a JSON object"},
      {R"({"platforms":{}})", "the update manifest has no \"version\" text"},
      {R"({"version":"next","platforms":{}})",
       "the update manifest's version is not a semantic version: next"},
      {R"({"version":"2.0.0"})", "the update manifest has no \"platforms\" object"},
      {R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":1}}})",
       "the update manifest's linux-x86_64 entry needs the texts \"url\" and \"signature\""},
  };
  auto updater = plugin(https_url("/static.json"));
  for (const auto& [body, error] : malformed) {
    serve("/static.json", body);
    EXPECT_EQ(failure_text(call_plugin(*updater, "check")), error) << body;
  }
  // A 503 answer is reported with its status code and the URL.
  route("/static.json", [](httplib::Response& res) { res.status = 503; });
  EXPECT_EQ(failure_text(call_plugin(*updater, "check")),
            "the server of " + https_url("/static.json") + " answered with status 503");

  // An installer whose transfer stops halfway is refused.
  const std::string marker = *tree / "marker-half";
  const auto script = make_installer(marker);
  const auto signature = base64(keys->sign(*tree / "installer.sh", false));
  route("/installer.sh", [script](httplib::Response& res) {
    // Announces the full length but writes only half the script. The next call, at a nonzero
    // offset, returns false, so the response ends short of its announced length.
    res.set_content_provider(script.size(), "application/octet-stream",
                             [script](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) {
                                 return false;
                               }
                               sink.write(script.data(), script.size() / 2);
                               return true;
                             });
  });
  serve("/static.json", manifest("1.2.0", https_url("/installer.sh"), signature).dump());
  const auto check = json::parse(call_plugin(*updater, "check").json);
  // The short body is reported as a failed download, and no installer file is written for it.
  EXPECT_TRUE(failure_text(call_plugin(*updater, "download_and_install", {{"rid", check["rid"]}}))
                  .starts_with("the download from " + https_url("/installer.sh") + " failed"));
  // A download address that is not HTTPS is refused as well.
  serve("/static.json", manifest("1.2.0", http_url("/installer.sh"), signature).dump());
  // The check succeeds, because the manifest itself came over HTTPS; only the download refuses the
  // plain http installer address.
  const auto plain = json::parse(call_plugin(*updater, "check").json);
  EXPECT_EQ(failure_text(call_plugin(*updater, "download", {{"rid", plain["rid"]}})),
            "the update download is not HTTPS: " + http_url("/installer.sh"));
  // No check ever handed out the rid 999.
  EXPECT_EQ(failure_text(call_plugin(*updater, "download", {{"rid", 999}})),
            "no checked update has the rid 999");
  EXPECT_FALSE(written_for_start(script));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(host.exit_code(), std::nullopt);
}

TEST_F(Updater, KeepsOnlyWhatTheLatestCheckFound) {
  auto updater = plugin(https_url("/static.json"));
  // Parses the reply even when it is an error, so it is used only where the check is expected to
  // succeed or to answer null.
  const auto check = [&] { return json::parse(call_plugin(*updater, "check").json); };
  const auto download = [&](const json& rid) {
    return failure_text(call_plugin(*updater, "download", {{"rid", rid}}));
  };
  const auto replaced = [](const json& rid) {
    return "the update with the rid " + rid.dump() +
           " is no longer current: a later update check replaced it";
  };
  // The same release found again (both windows check at start) keeps its rid.
  serve("/static.json", manifest("1.2.0", https_url("/a.run"), "sig-a").dump());
  const auto first = check();
  EXPECT_EQ(check()["rid"], first["rid"]);
  // Another release takes its place; the rid that named the first one is refused.
  serve("/static.json", manifest("1.3.0", https_url("/b.run"), "sig-b").dump());
  const auto second = check();
  ASSERT_NE(second["rid"], first["rid"]);
  // A release found by a later check replaces the first one, so both download and install refuse
  // the old rid.
  EXPECT_EQ(download(first["rid"]), replaced(first["rid"]));
  EXPECT_EQ(failure_text(call_plugin(*updater, "install", {{"rid", first["rid"]}})),
            replaced(first["rid"]));
  // The second rid is current, so the download reaches the server; /b.run has no route and gets
  // 404, hence the server-status text.
  EXPECT_TRUE(download(second["rid"]).starts_with("the server of ")) << download(second["rid"]);
  // A check that finds nothing keeps nothing; one that fails changes nothing.
  serve("/static.json", manifest("1.3.0", https_url("/b.run"), "sig-b").dump());
  // Finding the same release again keeps the second rid, so third names the same kept release.
  const auto third = check();
  route("/static.json", [](httplib::Response& res) { res.status = 503; });
  // A check that fails leaves the kept release in place, so third's rid still reaches the server.
  EXPECT_TRUE(!call_plugin(*updater, "check").ok());
  EXPECT_TRUE(download(third["rid"]).starts_with("the server of ")) << download(third["rid"]);
  serve("/static.json", manifest("1.0.0", https_url("/b.run"), "sig-b").dump());
  // A lower version answers null and drops the kept release, so third's rid is refused as replaced
  // after that.
  EXPECT_EQ(check(), nullptr);
  EXPECT_EQ(download(third["rid"]), replaced(third["rid"]));
  // A rid one past the last one issued was never given out, so it gets the "no checked update"
  // text rather than the "replaced" one.
  EXPECT_EQ(download(third["rid"].get<int>() + 1),
            "no checked update has the rid " + std::to_string(third["rid"].get<int>() + 1));
}

TEST_F(Updater, RepeatedChecksOfALargeManifestKeepNoMore) {
  // Each check finds another release with 900 KiB of notes: what the checks leave in use
  // stays about one release, whatever their number (the 30 releases would be 27 MiB).
  auto updater = plugin(https_url("/static.json"));
  // 900 KiB of notes per release; over 30 checks, keeping every release would come to about 27
  // MiB.
  const std::string notes(900 * 1024, 'n');
  const auto check_release = [&](int i) {
    auto body = manifest("1.2." + std::to_string(i), https_url("/installer.sh"), "sig");
    body["notes"] = notes;
    serve("/static.json", body.dump());
    const auto reply = call_plugin(*updater, "check");
    ASSERT_TRUE(reply.ok()) << reply.json.substr(0, 200);
  };
  check_release(0);
  // mallinfo2().uordblks is the number of bytes malloc currently has handed out and not yet freed.
  const auto in_use = [] { return static_cast<long>(::mallinfo2().uordblks); };
  // The baseline is taken after one large release is already kept, so growth counts only what the
  // later checks leave behind.
  const long before = in_use();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Under the address or thread sanitizer the allocator is replaced, so mallinfo2 does not measure
  // the plugin; only 3 checks run there and the bound is skipped.
  constexpr int kChecks = 30;
#else
  constexpr int kChecks = 3;  // slow there, and nothing to measure: the bound is not checked
#endif
  for (int i = 1; i <= kChecks; ++i) {
    check_release(i);
  }
  const long growth = in_use() - before;
  std::cout << kChecks << " checks of a 900 KiB manifest left " << growth / 1024
            << " KiB more in use\n";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The bound allows the one kept release plus what the transfers hold on to, far below the 27 MiB
  // that keeping every release would take.
  EXPECT_LT(growth, 8L * 1024 * 1024);  // one release, and what the transfers keep
#endif
}

TEST_F(Updater, AServerThatSendsOneByteASecondIsGivenUpOnAtTheDeadline) {
  // Each byte keeps the transfer alive; only the deadline ends it.
  const auto drip = [](const std::string& bytes) {
    // Sends the byte at offset and pauses one second before each byte after the first, so an
    // n-byte body would take about n minus 1 seconds. Each byte keeps the connection active, so
    // only a total deadline can end the transfer.
    return [bytes](httplib::Response& res) {
      res.set_content_provider(bytes.size(), "application/octet-stream",
                               [bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) {
                                   std::this_thread::sleep_for(1s);
                                 }
                                 return sink.write(bytes.data() + offset, 1);
                               });
    };
  };
  const auto script = make_installer(*tree / "marker-drip");
  const auto signature = base64(keys->sign(*tree / "installer.sh", false));
  const std::string body = manifest("1.2.0", https_url("/drip.sh"), signature).dump();
  route("/drip.json", drip(body));
  route("/drip.sh", drip(script));
  serve("/static.json", body);

  // Minimal settings without "active", "dialog" or "windows", so these plugins run on defaults
  // apart from the endpoint and the key.
  auto settings =
      json{{"endpoints", {https_url("/drip.json")}}, {"pubkey", keys->pubkey_setting()}};
  UpdaterTestHooks hooks{*tree / "ca.pem"};
  // Both deadlines are cut to 1.5 s, so each dripping transfer is given up after a few bytes.
  hooks.manifest_deadline = 1500ms;
  hooks.installer_deadline = 1500ms;
  UpdaterPlugin dripping(settings, hooks);
  ASSERT_TRUE(dripping.setup(host));
  // The dripping manifest endpoint hits the manifest deadline.
  EXPECT_EQ(failure_text(call_plugin(dripping, "check")),
            "the download from " + https_url("/drip.json") + " did not end within 1500 ms");

  // The manifest now comes whole from /static.json, but it points at /drip.sh, so only the
  // installer download drips and hits its own deadline.
  settings["endpoints"] = {https_url("/static.json")};
  UpdaterPlugin slow_installer(settings, hooks);
  ASSERT_TRUE(slow_installer.setup(host));
  const auto check = json::parse(call_plugin(slow_installer, "check").json);
  EXPECT_EQ(
      failure_text(call_plugin(slow_installer, "download_and_install", {{"rid", check["rid"]}})),
      "the download from " + https_url("/drip.sh") + " did not end within 1500 ms");
  EXPECT_FALSE(written_for_start(script));
  EXPECT_EQ(host.exit_code(), std::nullopt);
}

TEST_F(Updater, ReadsItsSettingsAndTheirAliases) {
  // The kebab-case keys must be read the same as their camelCase forms; the example also sets
  // quiet mode and an extra installer argument.
  const auto parsed = shell::plugins::parse_updater_settings(json::parse(R"({
      "active": true, "dialog": true, "endpoints": ["https://u.example/static.json"],
      "pubkey": "k", "dangerous-insecure-transport-protocol": true,
      "windows": {"install-mode": "quiet", "installer-args": ["--x"]}})"));
  const auto& s = parsed.value();
  EXPECT_EQ(s.endpoints, std::vector<std::string>{"https://u.example/static.json"});
  EXPECT_TRUE(s.dangerous_insecure_transport);
  EXPECT_EQ(s.install_mode, "quiet");
  EXPECT_EQ(s.installer_args, std::vector<std::string>{"--x"});
  // Each of these fails parsing: endpoints as a text, an unknown install mode, a number as pubkey,
  // and a list in place of an object.
  for (const char* bad : {R"({"endpoints": "https://x"})", R"({"windows": {"installMode": "x"}})",
                          R"({"pubkey": 1})", R"([])"}) {
    EXPECT_FALSE(shell::plugins::parse_updater_settings(json::parse(bad)).ok()) << bad;
  }
}

}  // namespace
