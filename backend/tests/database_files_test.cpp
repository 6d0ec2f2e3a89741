// The database's folder and files at start: whose they are, the generated password's file,
// the words of a failed start, and a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "server_process.hpp"

namespace vk::test {
namespace {

constexpr uid_t kNobody = 65534;

bool is_root() {
  return geteuid() == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int mode_of(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// A small SQLite database of another program, at `path`.
void make_database(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE kept (x); INSERT INTO kept VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

// The folder `name` in `folder`, and a launch, for a server that runs as an account of its
// own: as root, the folder belongs to nobody and the server runs as nobody (root could write
// any file, whatever its mode); otherwise both are this account's.
struct OwnAccount {
  std::string path;
  Launch launch;
};

OwnAccount own_account_folder(const TempFolder& folder, const std::string& name) {
  OwnAccount own{folder.file(name), {}};
  std::filesystem::create_directory(own.path);
  chmod(own.path.c_str(), 0700);
  if (is_root()) {
    chmod(folder.path().c_str(), 0711);  // nobody passes through to its folder
    EXPECT_EQ(chown(own.path.c_str(), kNobody, kNobody), 0);
    own.launch.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  return own;
}

// A file system of `size` bytes at `path` for one test, or nothing where this account may
// not mount one.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const std::string& size) : path_(path) {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + size + ",mode=0700";
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  static constexpr const char* kWhyNot =
      "no file system can be mounted here (mounting a tmpfs needs CAP_SYS_ADMIN)";

 private:
  std::string path_;
  bool mounted_ = false;
};

// Starts the server and expects it to end at once with exit status 1 and this message.
void expect_refused_start(const std::string& db_path, const std::string& message,
                          const Launch& launch = {}) {
  ServerProcess server(db_path, {}, launch);
  EXPECT_FALSE(server.running());
  server.stop();
  EXPECT_EQ(server.start_failure(), 1) << server.output();
  EXPECT_NE(server.output().find("vk-backend: " + message + "\n"), std::string::npos)
      << server.output();
}

TEST(DatabaseFiles, AFolderOrFileOfAnotherAccountOrWritableByAllIsRefused) {
  struct Case {
    const char* name;
    bool needs_root;  // to give a file away
    void (*arrange)(const std::string& folder, const std::string& db);
    std::string problem;  // the folder or file, then what is wrong with it
  };
  const Case cases[] = {
      {"folder of another account", true,
       [](const std::string& folder, const std::string&) {
         ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
       },
       "the folder {folder} belongs to another account (uid 65534)"},
      {"folder anyone may write", false,
       [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 01777); },
       "the folder {folder} is writable by every account"},
      {"file of another account", true,
       [](const std::string&, const std::string& db) {
         write_file(db, "");
         ASSERT_EQ(chown(db.c_str(), kNobody, kNobody), 0);
       },
       "the file {db} belongs to another account (uid 65534)"},
      {"file anyone may write", false,
       [](const std::string&, const std::string& db) {
         write_file(db, "");
         chmod(db.c_str(), 0666);
       },
       "the file {db} is writable by every account"},
      {"log of another account", true,
       [](const std::string&, const std::string& db) {
         write_file(db + "-wal", "");
         ASSERT_EQ(chown((db + "-wal").c_str(), kNobody, kNobody), 0);
       },
       "the file {db}-wal belongs to another account (uid 65534)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !is_root()) {
      continue;
    }
    TempFolder folder;
    const std::string data = folder.file("data");
    const std::string db = data + "/backend.sqlite3";
    std::filesystem::create_directory(data);
    chmod(data.c_str(), 0700);
    c.arrange(data, db);
    std::string problem = c.problem;
    for (const auto& [name, value] : {std::pair{"{folder}", data}, std::pair{"{db}", db}}) {
      if (const auto at = problem.find(name); at != std::string::npos) {
        problem.replace(at, std::string(name).size(), value);
      }
    }
    const auto before = read_file(db);
    expect_refused_start(db, "cannot open the database " + db + ": " + problem);
    EXPECT_TRUE(read_file(db) == before);  // not even the schema was written
  }
}

// What the start refuses it leaves as it was: a link is not followed to what it names (a
// system file, as root), and a file that is not a database keeps its mode and its bytes, and
// so do the -wal and -shm files beside it.
TEST(DatabaseFiles, ARefusedPathIsLeftAsItWas) {
  struct Case {
    const char* name;
    void (*arrange)(const std::string& db, const std::string& elsewhere);
    std::string problem;    // after "cannot open the database {db}: "
    const char* untouched;  // suffixes of {db} whose mode and bytes must stay
  };
  const Case cases[] = {
      {"a link to a file that is not a database",
       [](const std::string& db, const std::string& elsewhere) {
         write_file(elsewhere, "root:x:0:0::/root:/bin/sh\n");
         ASSERT_EQ(symlink(elsewhere.c_str(), db.c_str()), 0);
       },
       "the file {db} is a symbolic link (links are not followed)", ""},
      {"a link to a database",
       [](const std::string& db, const std::string& elsewhere) {
         make_database(elsewhere);
         ASSERT_EQ(symlink(elsewhere.c_str(), db.c_str()), 0);
       },
       "the file {db} is a symbolic link (links are not followed)", ""},
      {"a link to nothing yet",
       [](const std::string& db, const std::string& elsewhere) {
         ASSERT_EQ(symlink(elsewhere.c_str(), db.c_str()), 0);
       },
       "the file {db} is a symbolic link (links are not followed)", ""},
      {"a link in the place of the log",
       [](const std::string& db, const std::string& elsewhere) {
         make_database(db);
         chmod(db.c_str(), 0600);
         write_file(elsewhere, "keep me\n");
         ASSERT_EQ(symlink(elsewhere.c_str(), (db + "-wal").c_str()), 0);
       },
       "the file {db}-wal is a symbolic link (links are not followed)", ""},
      {"a file that is not a database, with a log beside it",
       [](const std::string& db, const std::string&) {
         write_file(db, std::string(8192, 'x'));
         write_file(db + "-wal", "keep me\n");
         write_file(db + "-shm", "keep me too\n");
       },
       "not a database or damaged", "|-wal|-shm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string db = folder.file("backend.sqlite3");
    const std::string elsewhere = folder.file("elsewhere");
    c.arrange(db, elsewhere);
    // Every file is readable by all beforehand: nothing may make it 0600.
    std::vector<std::string> kept = {elsewhere, elsewhere + "-wal", elsewhere + "-shm"};
    for (std::string_view rest = c.untouched; !rest.empty();) {
      const auto bar = rest.find('|');
      kept.push_back(db + std::string(rest.substr(0, bar)));
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    std::vector<std::pair<int, std::string>> before;
    for (const auto& file : kept) {
      chmod(file.c_str(), 0644);
      before.emplace_back(mode_of(file), read_file(file));
    }
    std::string problem = c.problem;
    for (auto at = problem.find("{db}"); at != std::string::npos; at = problem.find("{db}")) {
      problem.replace(at, 4, db);
    }
    expect_refused_start(db, "cannot open the database " + db + ": " + problem);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(mode_of(kept[i]), before[i].first) << kept[i];
      EXPECT_TRUE(read_file(kept[i]) == before[i].second) << kept[i];
    }
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "-wal"));
  }
}

TEST(DatabaseFiles, AGeneratedPasswordGoesOnlyIntoAFileMadeForIt) {
  TempFolder folder;
  const std::string db = folder.file("backend.sqlite3");
  const std::string password_file = db + "." + kAdminEmail + ".password";
  const std::string victim = folder.file("victim");
  write_file(victim, "keep me\n");
  const Launch generated{{}, false};
  const std::string refused = "cannot write the generated password of " + std::string(kAdminEmail) +
                              " to " + password_file + ": ";
  const std::string or_given = " (or give the password in VK_ADMIN_PASSWORD)";

  // Another account made the file first, readable by all; or put a link there; or the
  // name is taken by a folder: the start stops and creates no administrator.
  write_file(password_file, "planted\n");
  chmod(password_file.c_str(), 0666);
  expect_refused_start(db, refused + "the file exists already; remove it" + or_given, generated);
  EXPECT_EQ(read_file(password_file), "planted\n");
  std::filesystem::remove(password_file);

  ASSERT_EQ(symlink(victim.c_str(), password_file.c_str()), 0);
  expect_refused_start(db, refused + "the file exists already; remove it" + or_given, generated);
  EXPECT_EQ(read_file(victim), "keep me\n");
  std::filesystem::remove(password_file);

  std::filesystem::create_directory(password_file);
  expect_refused_start(db, refused + "the file exists already; remove it" + or_given, generated);
  std::filesystem::remove(password_file);

  // None of those left an administrator behind: the next start creates it, with the
  // password written to a file of the owner's alone.
  {
    ServerProcess server(db, {}, generated);
    ASSERT_TRUE(server.running()) << server.output();
    EXPECT_EQ(mode_of(password_file), 0600);
    std::string password = read_file(password_file);
    ASSERT_FALSE(password.empty());
    password.pop_back();  // the line's end
    EXPECT_FALSE(server.sign_in(kAdminEmail, password).empty());
    EXPECT_EQ(server.output().find(password), std::string::npos);
  }
}

TEST(DatabaseFiles, AFailedStartNamesTheFileAndTheCause) {
  {
    TempFolder folder;
    const std::string db = folder.file("backend.sqlite3");
    write_file(db, std::string(8192, 'x'));
    expect_refused_start(db, "cannot open the database " + db + ": not a database or damaged");
  }
  {
    TempFolder folder;
    const auto own = own_account_folder(folder, "data");
    chmod(own.path.c_str(), 0500);
    const std::string db = own.path + "/backend.sqlite3";
    expect_refused_start(db, "cannot open the database " + db + ": the folder is read-only",
                         own.launch);
  }
  {
    // A file size limit fails the write; it does not end the process unheard.
    TempFolder folder;
    const std::string db = folder.file("backend.sqlite3");
    expect_refused_start(
        db,
        "cannot open the database " + db + ": the file is at the size limit set for this process",
        Launch{{"prlimit", "--fsize=10000"}, true});
  }
}

TEST(DatabaseFiles, AStartOnAFullDiskSaysSo) {
  TempFolder folder;
  SmallDisk disk(folder.file("disk"), "48k");
  if (!disk.mounted()) {
    GTEST_SKIP() << SmallDisk::kWhyNot;
  }
  const std::string db = folder.file("disk/backend.sqlite3");
  expect_refused_start(db, "cannot open the database " + db + ": the disk is full");
}

TEST(DatabaseFiles, AFileItsOwnerMadeReadOnlyIsMadeWritableAndThatStartWorks) {
  TempFolder folder;
  const auto own = own_account_folder(folder, "data");
  const std::string db = own.path + "/backend.sqlite3";
  {
    // An empty file readable by all, made before the first start, becomes the database.
    write_file(db, "");
    chmod(db.c_str(), 0644);
    if (is_root()) {
      ASSERT_EQ(chown(db.c_str(), kNobody, kNobody), 0);
    }
    ServerProcess first(db, {}, own.launch);
    ASSERT_TRUE(first.running()) << first.output();
    EXPECT_EQ(mode_of(db), 0600);
    EXPECT_FALSE(first.sign_in(kAdminEmail, kAdminPassword).empty());
  }
  chmod(db.c_str(), 0400);
  ServerProcess server(db, {}, own.launch);
  ASSERT_TRUE(server.running()) << server.output();
  EXPECT_EQ(mode_of(db), 0600);
  const auto token = server.sign_in(kAdminEmail, kAdminPassword);
  EXPECT_EQ(server.request("POST", "/api/v1/devices", token, device_body("after").dump()).status,
            201);
  EXPECT_EQ(server.stop(), 0) << server.output();
}

TEST(DiskFull, AWriteAnswers507AndReadsGoOn) {
  TempFolder folder;
  SmallDisk disk(folder.file("disk"), "640k");
  if (!disk.mounted()) {
    GTEST_SKIP() << SmallDisk::kWhyNot;
  }
  ServerProcess server(folder.file("disk/backend.sqlite3"));
  ASSERT_TRUE(server.running()) << server.output();
  const auto token = server.sign_in(kAdminEmail, kAdminPassword);
  ASSERT_FALSE(token.empty());
  auto device = device_body("");
  device["attributes"] = {{"k", std::string(16000, 'a')}};
  int created = 0;
  Answer answer;
  for (int i = 0; i < 200; ++i) {
    device["uniqueId"] = "full-" + std::to_string(i);
    answer = server.request("POST", "/api/v1/devices", token, device.dump());
    if (answer.status != 201) {
      break;
    }
    ++created;
  }
  EXPECT_EQ(answer.status, 507);
  EXPECT_EQ(answer.body, (nlohmann::json{{"message", "the disk is full"}}));
  ASSERT_GT(created, 0);
  const auto devices = server.get("/api/v1/devices", token);
  EXPECT_EQ(devices.status, 200);
  EXPECT_EQ(devices.body.size(), static_cast<std::size_t>(created));
  EXPECT_EQ(server.get("/api/v2/devices/count", token).body, (nlohmann::json{{"count", created}}));
}

}  // namespace
}  // namespace vk::test
