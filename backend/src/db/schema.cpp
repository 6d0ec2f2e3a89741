#include "db/schema.hpp"

#include <array>
#include <string>

namespace vk::db {
namespace {

// One entry per schema version; never edit a shipped step, append a new one.
constexpr std::array kSteps = {
    R"sql(
CREATE TABLE users (
  id              INTEGER PRIMARY KEY,
  email           TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash   TEXT NOT NULL,
  administrator   INTEGER,
  disabled        INTEGER,
  expiration_time TEXT,
  profile         TEXT NOT NULL   -- JSON object with the remaining account fields
);
CREATE TABLE sessions (
  token_hash BLOB PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind       TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),
  expires_at INTEGER NOT NULL    -- seconds since the epoch
) WITHOUT ROWID;
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);

CREATE TABLE fleet_groups (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL,
  attributes TEXT NOT NULL DEFAULT 'null'
);
CREATE TABLE user_group_members (
  user_id  INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  group_id INTEGER NOT NULL REFERENCES fleet_groups(id) ON DELETE CASCADE,
  PRIMARY KEY (user_id, group_id)
) WITHOUT ROWID;
CREATE INDEX user_group_members_by_group ON user_group_members(group_id);

CREATE TABLE devices (
  id                INTEGER PRIMARY KEY,
  unique_id         TEXT NOT NULL UNIQUE,
  name              TEXT NOT NULL,
  status            TEXT NOT NULL,
  disabled          INTEGER NOT NULL,
  last_update       TEXT NOT NULL,
  phone             TEXT NOT NULL,
  model             TEXT NOT NULL,
  contact           TEXT NOT NULL,
  category          TEXT NOT NULL,
  registration_date TEXT,
  attributes        TEXT,          -- JSON
  middlewares       TEXT,          -- JSON list of texts
  latest_data       TEXT,          -- JSON object of the newest record's properties
  recv_server_time  TEXT
);
CREATE TABLE device_group_members (
  device_id INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  group_id  INTEGER NOT NULL REFERENCES fleet_groups(id) ON DELETE CASCADE,
  position  INTEGER NOT NULL,
  PRIMARY KEY (device_id, group_id)
) WITHOUT ROWID;
CREATE INDEX device_group_members_by_group ON device_group_members(group_id);

CREATE TABLE device_data (
  id          INTEGER PRIMARY KEY,
  device_id   INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  recv_ms     INTEGER NOT NULL,    -- receive time, milliseconds since the epoch
  name        TEXT NOT NULL,
  properties  TEXT NOT NULL,       -- JSON object
  middlewares TEXT NOT NULL,       -- JSON list
  attributes  TEXT NOT NULL        -- JSON
);
-- One device's history, newest first, straight from the index.
CREATE INDEX device_data_newest ON device_data(device_id, recv_ms DESC, id DESC);

CREATE TABLE middlewares (name TEXT PRIMARY KEY) WITHOUT ROWID;
INSERT INTO middlewares(name) VALUES
  ('geofence'), ('overspeed-alert'), ('fuel-monitor'), ('ignition-tracker'),
  ('driver-behaviour'), ('temperature-log');

-- The unfiltered device count, kept by triggers so that it never scans the table.
CREATE TABLE device_total (only INTEGER PRIMARY KEY CHECK (only = 1), count INTEGER NOT NULL);
INSERT INTO device_total(only, count) VALUES (1, 0);
CREATE TRIGGER device_total_insert AFTER INSERT ON devices BEGIN
  UPDATE device_total SET count = count + 1 WHERE only = 1;
END;
CREATE TRIGGER device_total_delete AFTER DELETE ON devices BEGIN
  UPDATE device_total SET count = count - 1 WHERE only = 1;
END;
)sql",
};

// Every statement is IF NOT EXISTS or OR IGNORE, so running this on each start changes nothing
// once the objects exist. The mark gets its first random value only when its row is first
// inserted.
constexpr const char* kEveryStart = R"sql(
-- A mark drawn afresh whenever the devices' order may change, so that what a reader keeps of
-- that order can be checked in the same transaction; random, so that no other database file
-- at the same path ever shows the same mark. Made on every start rather than as a step of the
-- schema's version, so that a build from before it still opens the file, and its writes,
-- firing the same triggers, keep the mark true.
CREATE TABLE IF NOT EXISTS device_order (
  only INTEGER PRIMARY KEY CHECK (only = 1),
  mark INTEGER NOT NULL
);
INSERT OR IGNORE INTO device_order(only, mark) VALUES (1, random());
CREATE TRIGGER IF NOT EXISTS device_order_insert AFTER INSERT ON devices BEGIN
  UPDATE device_order SET mark = random() WHERE only = 1;
END;
CREATE TRIGGER IF NOT EXISTS device_order_delete AFTER DELETE ON devices BEGIN
  UPDATE device_order SET mark = random() WHERE only = 1;
END;
CREATE TRIGGER IF NOT EXISTS device_order_rename AFTER UPDATE OF unique_id ON devices BEGIN
  UPDATE device_order SET mark = random() WHERE only = 1;
END;
)sql";

// A new database reports 0, which is the index of the first step to apply.
int read_version(Connection& connection) {
  auto statement = connection.prepare("PRAGMA user_version");
  statement.step();
  return static_cast<int>(statement.int64(0));
}

}  // namespace

// With the single step shown, this is 1.
int schema_version() {
  return static_cast<int>(kSteps.size());
}

void migrate(Connection& connection) {
  for (;;) {
    // BEGIN IMMEDIATE takes the write lock before the version is read. A second process migrating
    // at the same time then waits, and afterwards sees the raised version instead of repeating a
    // step.
    Transaction transaction(connection, Transaction::Kind::Write);
    const int version = read_version(connection);
    // The throw leaves the transaction uncommitted, so its destructor rolls it back.
    if (version > schema_version()) {
      throw Error(SQLITE_ERROR, "the database has schema version " + std::to_string(version) +
                                    ", newer than this program's " +
                                    std::to_string(schema_version()));
    }
    if (version == schema_version()) {
      connection.exec(kEveryStart);
      transaction.commit();
      return;
    }
    // The version indexes the next step: version 0 runs kSteps[0] and becomes 1. The step and its
    // new number commit together, so a failed step leaves the version unchanged.
    connection.exec(kSteps[static_cast<std::size_t>(version)]);
    connection.exec("PRAGMA user_version = " + std::to_string(version + 1));
    transaction.commit();
  }
}

}  // namespace vk::db
