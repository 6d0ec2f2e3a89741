/*
 * Wraps the SQLite C API in owning types. Connection owns the handle and a cache of prepared
 * statements keyed by their SQL text. prepare hands out a Statement that resets itself and goes
 * back to that cache when destroyed, so it must not outlive its connection. Failures become Error,
 * which carries the extended code and the system errno; cause_in_words turns these into a reason.
 * A Transaction begins when built and rolls back when destroyed unless committed. Pool keeps idle
 * connections and opens one when none is idle, and each Lease returns its connection on
 * destruction.
 */
#include "db/sqlite.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vk::db {
namespace {

// Prefers the connection's extended code, and falls back to `code` when the connection reports 0.
[[noreturn]] void fail(sqlite3* db, int code, std::string_view doing) {
  throw Error(sqlite3_extended_errcode(db) ? sqlite3_extended_errcode(db) : code,
              std::string(doing) + ": " + sqlite3_errmsg(db), sqlite3_system_errno(db));
}

// access() checks with the real user and group IDs, not the effective ones.
bool writable(const std::string& path) {
  return access(path.c_str(), W_OK) == 0;
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// SQLite counts every allocation under one process-wide mutex unless told not to; with a
// connection per thread that mutex was the most contended lock of a busy server. It can only
// be switched off before SQLite starts, hence once, ahead of the first connection.
void configure_once() {
  // A function-local static is initialised once, even when several threads get here at the same
  // time.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

bool Error::is_out_of_room() const {
  // Extended codes keep the primary code in their low 8 bits, so SQLITE_IOERR_WRITE & 0xff is
  // SQLITE_IOERR.
  const int primary = code_ & 0xff;
  return primary == SQLITE_FULL ||
         (primary == SQLITE_IOERR &&
          (system_errno_ == ENOSPC || system_errno_ == EDQUOT || system_errno_ == EFBIG));
}

std::string cause_in_words(const Error& failure, const std::string& path) {
  const int primary = failure.code() & 0xff;
  const int error = failure.system_errno();
  if (failure.is_out_of_room()) {
    return error == EFBIG ? "the file is at the size limit set for this process"
                          : "the disk is full";
  }
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    return "not a database or damaged";
  }
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    return "another process holds it locked";
  }
  const bool refused = error == EACCES || error == EPERM || error == EROFS;
  // The checks run in order (folder exists, folder writable, file, then its -wal and -shm files)
  // and the first that matches wins. Otherwise the errno text is used, and last Error's own
  // message.
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
      (primary == SQLITE_IOERR && refused)) {
    if (error == EROFS) {
      return "the file system is read-only";
    }
    const auto parent = std::filesystem::path(path).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (!exists(folder)) {
      return "the folder does not exist";
    }
    if (!writable(folder)) {
      return "the folder is read-only";
    }
    if (exists(path) && !writable(path)) {
      return "the file is read-only";
    }
    for (const std::string suffix : {"-wal", "-shm"}) {
      if (exists(path + suffix) && !writable(path + suffix)) {
        return "its " + suffix + " file is read-only";
      }
    }
    if (error != 0) {
      return std::string("it cannot be opened: ") + std::strerror(error);
    }
  }
  return failure.what();
}

Statement::Statement(Connection& owner, std::string key, sqlite3_stmt* stmt)
    : owner_(&owner), key_(std::move(key)), stmt_(stmt) {}

Statement::Statement(Statement&& other) noexcept
    : owner_(other.owner_), key_(std::move(other.key_)), stmt_(other.stmt_) {
  // With stmt_ cleared, the moved-from Statement gives nothing back when destroyed.
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ != nullptr) {
    // Returned to the owner's idle list under its SQL text, ready for the next prepare of the same
    // text.
    owner_->give_back(std::move(key_), stmt_);
  }
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (const int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) {
    fail(owner_->db_, rc, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (const int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) {
    fail(owner_->db_, rc, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after the
  // bind.
  const int rc =
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) {
    fail(owner_->db_, rc, "bind");
  }
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  const int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) {
    fail(owner_->db_, rc, "bind");
  }
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (const int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) {
    fail(owner_->db_, rc, "bind");
  }
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  // Keep the code of this failure: reset would report it again, and the caller tells
  // constraint violations from the rest.
  const int code = sqlite3_extended_errcode(owner_->db_);
  const int system_errno = sqlite3_system_errno(owner_->db_);
  const std::string message = sqlite3_errmsg(owner_->db_);
  sqlite3_reset(stmt_);
  // The statement was reset before the throw, so it can be stepped again or handed back.
  throw Error(code, "step: " + message, system_errno);
}

// Steps until SQLITE_DONE and drops any rows, for statements whose results are not read.
void Statement::run() {
  while (step()) {
  }
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const {
  return sqlite3_column_double(stmt_, column);
}

std::string Statement::text(int column) const {
  return std::string(text_view(column));
}

// The view points into SQLite's memory and stays valid only until the next step or reset of this
// statement. A NULL column gives an empty view.
std::string_view Statement::text_view(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  // The length is read after sqlite3_column_text, so it counts the UTF-8 form that was just
  // returned.
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr) {
    return {};
  }
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) {
    return std::nullopt;
  }
  return text(column);
}

std::unique_ptr<Connection> Connection::open(const std::string& path) {
  configure_once();
  sqlite3* db = nullptr;
  // NOMUTEX: SQLite does no locking of its own on this connection, so only one thread may use it
  // at a time. The pool lends each connection to one holder.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still leave a handle that carries the message. It is closed either way,
    // and closing a null handle does nothing.
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int system_errno = db != nullptr ? sqlite3_system_errno(db) : 0;
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close(db);
    throw Error(code, "cannot open database " + path + ": " + message, system_errno);
  }
  // Turned on so that is_out_of_room and cause_in_words see extended codes.
  sqlite3_extended_result_codes(db, 1);
  // The Connection is built before the read-only check, so a throw destroys it and closes the
  // handle.
  std::unique_ptr<Connection> connection(new Connection(db));
  // SQLite opens a file it may not write read-only, and every write would then fail.
  if (sqlite3_db_readonly(db, "main") == 1) {
    throw Error(SQLITE_READONLY, "the database file " + path + " is read-only");
  }
  // Writers wait for one another instead of failing; the log lets readers run beside them.
  sqlite3_busy_timeout(db, 10'000);
  connection->exec(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
      "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-32768;");
  return connection;
}

Connection::~Connection() {
  for (auto& [key, stmts] : idle_) {
    for (sqlite3_stmt* stmt : stmts) {
      sqlite3_finalize(stmt);
    }
  }
  sqlite3_close(db_);
}

Statement Connection::prepare(std::string_view sql) {
  std::string key(sql);
  // Two live statements with the same text get separate handles. Both join the cache when they are
  // given back.
  if (auto found = idle_.find(key); found != idle_.end() && !found->second.empty()) {
    sqlite3_stmt* stmt = found->second.back();
    found->second.pop_back();
    return Statement(*this, std::move(key), stmt);
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    fail(db_, rc, "prepare");
  }
  return Statement(*this, std::move(key), stmt);
}

void Connection::give_back(std::string key, sqlite3_stmt* stmt) {
  // Reset and cleared bindings make each reuse start with every parameter NULL.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  idle_[std::move(key)].push_back(stmt);
}

void Connection::exec(const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message belongs to SQLite. It is copied before sqlite3_free releases it.
    const std::string text = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw Error(sqlite3_extended_errcode(db_), "exec: " + text, sqlite3_system_errno(db_));
  }
}

std::int64_t Connection::last_insert_id() const {
  return sqlite3_last_insert_rowid(db_);
}

int Connection::changes() const {
  return sqlite3_changes(db_);
}

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
  // A plain BEGIN takes its locks only when first needed. IMMEDIATE takes the write lock at once,
  // waiting up to the busy timeout.
  connection_.exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (open_) {
    // Errors are ignored here: a destructor has no way to report them.
    sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  connection_.exec("COMMIT");
  // open_ is cleared only after COMMIT succeeds. If COMMIT throws, the destructor still rolls
  // back.
  open_ = false;
}

Pool::Lease::~Lease() {
  if (connection_ != nullptr) {
    std::lock_guard lock(pool_->mutex_);
    // The connection goes back on the idle list, where the next acquire picks it up.
    pool_->idle_.push_back(std::move(connection_));
  }
}

Pool::Lease Pool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  // Opened outside the lock, so a slow open does not hold up other callers of acquire or Lease
  // destructors.
  return Lease(*this, Connection::open(path_));
}

}  // namespace vk::db
