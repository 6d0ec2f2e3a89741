/*
 * Runs a live server through the ApiTest fixture and checks several things: SQL-shaped ids and
 * texts come back as plain data; oversized, chunked or length-less bodies and unsupported methods
 * are refused with a JSON message; concurrent writers all land; a restart keeps rows, accounts and
 * tokens; database files get owner-only modes; and the demo seed is repeatable and not applied
 * twice. Fixture tests share `server_`, the `admin_` token and helpers such as `device_body`,
 * `encode` and `raw_exchange`. The other tests start their own ServerProcess in a TempFolder. Most
 * checks reread `/api/v2/devices/count`, so a refused write can be shown to have stored nothing.
 */
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "api_fixture.hpp"

namespace vk::test {
namespace {

using RobustnessTest = ApiTest;

TEST_F(RobustnessTest, InjectionAttemptsAreDataNotSql) {
  // Each id reads as SQL if pasted into a statement. "-1", "0x1" and "1e3" are refused with the
  // same 400 as the SQL-shaped ones, so no sign, hex or exponent form is taken as a numeric
  // userId.
  for (const char* id : {"1 OR 1=1", "1;DROP TABLE users", "1'--", "0x1", "-1", "1e3"}) {
    EXPECT_EQ(server_->get(std::string("/api/v1/users?userId=") + encode(id), admin_).status, 400)
        << id;
    // A path id that is no user answers 404 rather than 400, as for any unknown id in a path.
    EXPECT_EQ(server_->request("DELETE", std::string("/api/v1/users/") + encode(id), admin_).status,
              404)
        << id;
    EXPECT_EQ(server_->get(std::string("/api/v1/groups?userId=") + encode(id), admin_).status, 400)
        << id;
  }
  // The uniqueId and the name both carry a quote and a statement; creating the device must store
  // them as they are.
  const std::string evil = "x'); DROP TABLE devices; --";
  auto device = device_body(evil, "\"; DELETE FROM users; --");
  ASSERT_EQ(server_->request("POST", "/api/v1/devices", admin_, device.dump()).status, 201);
  // Looking up by the exact text finds exactly one device, so the quote was matched literally.
  const auto stored = server_->get("/api/v1/devices?uniqueId=" + encode(evil), admin_).body;
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["name"], "\"; DELETE FROM users; --");
  // An always-true condition sent as a search term matches no device; it was compared as a value.
  EXPECT_EQ(server_->get("/api/v1/devices?uniqueId=" + encode("' OR ''='"), admin_).body,
            nlohmann::json::array());
  // The count stays 0 although a device exists, so the OR clause had no effect on the filter.
  EXPECT_EQ(server_->get("/api/v2/devices/count?uniqueId=" + encode("%' OR 1=1 --"), admin_).body,
            (nlohmann::json{{"count", 0}}));
  // Still only the fixture's administrator and one device: none of the texts above ran as a
  // statement.
  EXPECT_EQ(server_->get("/api/v1/users", admin_).body.size(), 1u);
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body, (nlohmann::json{{"count", 1}}));
  // SQL-shaped credentials are a plain failed sign-in, not a way past the password check.
  const auto sign_in = server_->request(
      "POST", "/api/v1/session/login", "",
      nlohmann::json{{"email", "' OR 1=1 --"}, {"password", "' OR 1=1 --"}}.dump());
  EXPECT_EQ(sign_in.status, 401);
}

TEST_F(RobustnessTest, BodiesOverOneMebibyteAreRefusedUnreadAndWriteNothing) {
  auto device = device_body("big");
  // The blob alone is 1,048,576 bytes, so the dumped body exceeds one mebibyte whatever the rest
  // holds.
  device["attributes"] = {{"blob", std::string(1024 * 1024, 'x')}};
  const auto too_big = server_->request("POST", "/api/v1/devices", admin_, device.dump());
  // 413 comes with a JSON message, and the count check below shows nothing was stored.
  EXPECT_EQ(too_big.status, 413);
  EXPECT_TRUE(too_big.body["message"].is_string());
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body, (nlohmann::json{{"count", 0}}));

  // Just below the limit, in a member that is no field (record fields have limits of their own).
  device["attributes"] = nullptr;
  // 1,000,000 bytes plus the rest of the device stays under 1,048,576, so only the body limit is
  // tested here.
  device["padding"] = std::string(1000 * 1000, 'x');
  EXPECT_EQ(server_->request("POST", "/api/v1/devices", admin_, device.dump()).status, 201);
  // The server still answers after both.
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body, (nlohmann::json{{"count", 1}}));
}

TEST_F(RobustnessTest, OtherMethodsAndChunkedBodiesAreRefusedWithJson) {
  httplib::Client client("127.0.0.1", server_->port());
  const httplib::Headers headers = {{"Authorization", "Bearer " + admin_}};
  // PATCH is routed nowhere, so it gets 405 with a JSON message rather than an empty reply.
  const auto patch = client.Patch("/api/v1/devices", headers, "{}", "application/json");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->status, 405);
  EXPECT_TRUE(nlohmann::json::parse(patch->body)["message"].is_string());

  httplib::Client chunked_client("127.0.0.1", server_->port());
  const std::string body = device_body("chunked").dump();
  // A content provider with no length makes httplib send the body with chunked transfer encoding.
  // The server answers 411 instead of reading the chunks.
  const auto chunked = chunked_client.Post(
      "/api/v1/devices", headers,
      [&](size_t, httplib::DataSink& sink) {
        // The whole body goes in one chunk, and done() ends the stream; returning true tells
        // httplib the provider succeeded.
        sink.write(body.data(), body.size());
        sink.done();
        return true;
      },
      "application/json");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 411);
  EXPECT_TRUE(nlohmann::json::parse(chunked->body)["message"].is_string());
  // The chunked body, though a valid device, was not stored.
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body, (nlohmann::json{{"count", 0}}));

  // A write without a length is answered at once, not after the read time-out.
  const auto started = std::chrono::steady_clock::now();
  // The request ends at the blank line, with neither Content-Length nor a body.
  const std::string reply =
      raw_exchange(server_->port(),
                   "PUT /api/v1/devices/x HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " +
                       admin_ + "\r\n\r\n");
  // rfind with position 0 only matches at the start, so this checks the status line itself.
  EXPECT_EQ(reply.rfind("HTTP/1.1 411", 0), 0u) << reply;
  EXPECT_NE(reply.find("{\"message\""), std::string::npos) << reply;
  // If the server waited for a body that never comes, the reply would take longer than this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST_F(RobustnessTest, ConcurrentWritersAllSucceed) {
  // 8 writers times 12 requests gives 96 devices and 96 groups.
  constexpr int kWriters = 8;
  constexpr int kEach = 12;
  std::atomic<int> created{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Ids differ by writer and by turn, so no request collides on uniqueId; a collision would
        // be a 409 and lower `created`.
        const std::string id = "w" + std::to_string(w) + "-" + std::to_string(i);
        if (server_->request("POST", "/api/v1/devices", admin_, device_body(id).dump()).status ==
            201) {
          ++created;
        }
        // Every writer also renames a group of its own, to mix tables.
        server_->request("POST", "/api/v1/groups", admin_,
                         nlohmann::json{{"name", id}, {"attributes", nullptr}}.dump());
      }
    });
  }
  for (auto& writer : writers) {
    writer.join();
  }
  // Every POST got 201, and the server's count and list agree with that number.
  EXPECT_EQ(created.load(), kWriters * kEach);
  EXPECT_EQ(server_->get("/api/v2/devices/count", admin_).body,
            (nlohmann::json{{"count", kWriters * kEach}}));
  EXPECT_EQ(server_->get("/api/v1/devices", admin_).body.size(),
            static_cast<std::size_t>(kWriters * kEach));
  // The fixture starts with no groups, so 96 means every group creation landed.
  EXPECT_EQ(server_->get("/api/v1/groups", admin_).body.size(),
            static_cast<std::size_t>(kWriters * kEach));
}

TEST_F(RobustnessTest, ARestartKeepsDataAccountsAndSessions) {
  ASSERT_EQ(server_->request("POST", "/api/v1/devices", admin_, device_body("kept").dump()).status,
            201);
  ASSERT_EQ(server_
                ->request("POST", "/api/v1/users", admin_,
                          user_body("kept@vrelkorden.example", "pass-kept-1").dump())
                .status,
            201);
  // `admin_` was issued before the restart and is reused after it.
  restart();
  // The administrator is not created twice, and the earlier token still works.
  EXPECT_EQ(server_->get("/api/v1/users", admin_).body.size(), 2u);
  // Two accounts: the administrator and the one created above.
  EXPECT_EQ(server_->get("/api/v1/devices?uniqueId=kept", admin_).body.size(), 1u);
  // A non-empty token shows the stored password hash works after the restart.
  EXPECT_FALSE(server_->sign_in("kept@vrelkorden.example", "pass-kept-1").empty());
}

TEST(DatabaseFiles, AreTheOwnersAloneWhateverTheUmask) {
  TempFolder folder;
  const std::string inner = folder.file("data/vk");
  // Under umask 022, new files would usually be 0644 and folders 0755. The expected 0600 and 0700
  // therefore have to be set by the server itself. The umask is changed before the server starts,
  // so its process inherits it, and it is restored right after.
  const mode_t previous = umask(022);
  {
    ServerProcess server(inner + "/backend.sqlite3");
    umask(previous);
    ASSERT_TRUE(server.running()) << server.output();
    // A write, so that the log files exist.
    const auto token = server.sign_in(kAdminEmail, kAdminPassword);
    ASSERT_EQ(server.request("POST", "/api/v1/devices", token, device_body("mode").dump()).status,
              201);
    // Keeps only the permission bits; a failed stat gives -1, so a missing file fails its
    // comparison.
    const auto mode_of = [](const std::string& path) {
      struct stat info {};
      return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    };
    // Both the data folder and the folder inside it are created by the server.
    EXPECT_EQ(mode_of(folder.file("data")), 0700);
    EXPECT_EQ(mode_of(inner), 0700);
    // The -wal and -shm files are SQLite's write-ahead log and its shared-memory index; each must
    // be as closed as the database.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      EXPECT_EQ(mode_of(inner + "/backend.sqlite3" + suffix), 0600) << suffix;
    }
  }
}

TEST(DemoFleet, TheSameSettingsGiveTheSameFleet) {
  std::vector<nlohmann::json> fleets;
  for (int run = 0; run < 2; ++run) {
    TempFolder folder;
    // Same device count, record count and fixed demo time in both runs, each in a fresh folder.
    ServerProcess server(
        folder.file("demo.sqlite3"),
        {"--demo", "--demo-devices", "12", "--demo-records", "5", "--demo-time", kDemoTime});
    ASSERT_TRUE(server.running()) << server.output();
    const auto token = server.sign_in(kAdminEmail, kAdminPassword);
    auto devices = server.get("/api/v1/devices", token).body;
    // The first device's uniqueId selects the history page that is compared too.
    const std::string first = devices[0]["uniqueId"];
    devices.push_back(server.get("/api/v1/devices_data/" + first + "?page=1", token).body);
    devices.push_back(server.get("/api/v1/groups", token).body);
    fleets.push_back(devices);
  }
  EXPECT_EQ(fleets[0], fleets[1]);
  // 12 devices plus the history page and the group list appended as two more elements.
  EXPECT_EQ(fleets[0].size(), 14u);
}

TEST(DemoFleet, ASecondStartWithDemoLeavesTheDataAsItWas) {
  TempFolder folder;
  std::vector<std::string> args = {"--demo", "--demo-devices", "5", "--demo-records", "3"};
  nlohmann::json first;
  {
    ServerProcess server(folder.file("demo.sqlite3"), args);
    ASSERT_TRUE(server.running());
    first = server.get("/api/v1/devices", server.sign_in(kAdminEmail, kAdminPassword)).body;
  }
  // Same file and same arguments as the first start.
  ServerProcess again(folder.file("demo.sqlite3"), args);
  ASSERT_TRUE(again.running());
  EXPECT_EQ(again.get("/api/v1/devices", again.sign_in(kAdminEmail, kAdminPassword)).body, first);
  // The server's output must report that it left the existing data unchanged.
  EXPECT_NE(again.output().find("left it as it was"), std::string::npos);
}

}  // namespace
}  // namespace vk::test
