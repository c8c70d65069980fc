// SQLite: one file in WAL mode, so readers never wait for the writer; a
// writer that finds the file locked waits up to the busy timeout.
#include <sqlite3.h>

#include <array>
#include <mutex>
#include <string>

#include "board/db.h"

namespace board {
namespace {

constexpr int kBusyTimeoutMs = 5000;
bool g_fullSync = false;

const char* const kMigrations[] = {
    // 1: players, their runs, each one's best by stage and mode, and the
    // server's secrets.
    "CREATE TABLE players ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL UNIQUE,"
    "  token_hash TEXT NOT NULL UNIQUE,"
    "  created INTEGER NOT NULL);"
    "CREATE TABLE runs ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  player INTEGER NOT NULL REFERENCES players (id),"
    "  stage INTEGER NOT NULL,"
    "  mode TEXT NOT NULL,"
    "  passes INTEGER NOT NULL,"
    "  live INTEGER NOT NULL,"
    "  created INTEGER NOT NULL,"
    "  replay_key TEXT NOT NULL UNIQUE,"
    "  bytes BLOB NOT NULL);"
    "CREATE TABLE best ("
    "  stage INTEGER NOT NULL,"
    "  mode TEXT NOT NULL,"
    "  player INTEGER NOT NULL REFERENCES players (id),"
    "  run INTEGER NOT NULL REFERENCES runs (id),"
    "  passes INTEGER NOT NULL,"
    "  created INTEGER NOT NULL,"
    "  PRIMARY KEY (stage, mode, player));"
    "CREATE INDEX best_board ON best (stage, mode, passes, created, run);"
    "CREATE TABLE secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL);",
};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kSchemaVersion);

// Our own statements use $1; SQLite's numbered form is ?1.
std::string SqliteSql(const char* sql) {
  std::string s = sql;
  for (char& c : s) {
    if (c == '$') c = '?';
  }
  return s;
}

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(const std::string& file) {
    // URI names too ("file:name?mode=memory&cache=shared"), for a database in memory.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("cannot open " + file + ": " + why);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 1);
    Exec("PRAGMA journal_mode = WAL");
    // NORMAL (the default) or FULL: see SetSynchronous.
    Exec(std::string("PRAGMA synchronous = ") + (g_fullSync ? "FULL" : "NORMAL"));
    Exec("PRAGMA foreign_keys = ON");
  }
  ~SqliteConnection() override {
    for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      const std::string why = error != nullptr ? error : sqlite3_errstr(rc);
      sqlite3_free(error);
      Fail(rc, why);
    }
  }

  void Prepare() {
    for (int i = 0; i < static_cast<int>(Stmt::Count); ++i) {
      const std::string sql = SqliteSql(StatementSql(static_cast<Stmt>(i)));
      if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i], nullptr) != SQLITE_OK) {
        throw DbError(std::string("cannot prepare a statement: ") + sqlite3_errmsg(db_));
      }
    }
  }

  Rows Run(Stmt which, const std::vector<Param>& params) override {
    sqlite3_stmt* s = stmts_[static_cast<int>(which)];
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      const int n = static_cast<int>(i + 1);
      const int rc = p.binary ? sqlite3_bind_blob64(s, n, p.value.data(), p.value.size(), SQLITE_STATIC)
                              : sqlite3_bind_text64(s, n, p.value.data(), p.value.size(), SQLITE_STATIC, SQLITE_UTF8);
      if (rc != SQLITE_OK) Fail(rc, sqlite3_errmsg(db_));
    }
    Rows rows;
    for (;;) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        const std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(s);
        Fail(rc, why);
      }
      Row row;
      const int columns = sqlite3_column_count(s);
      for (int c = 0; c < columns; ++c) {
        const void* data = sqlite3_column_blob(s, c);
        const int size = sqlite3_column_bytes(s, c);
        row.emplace_back(data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string());
      }
      rows.push_back(std::move(row));
    }
    // Ends the statement's own transaction: the write is committed here.
    const int rc = sqlite3_reset(s);
    if (rc != SQLITE_OK) Fail(rc, sqlite3_errmsg(db_));
    sqlite3_clear_bindings(s);
    return rows;
  }

  // Writers of this process take turns here rather than at SQLite's lock,
  // whose busy handler sleeps (up to 100 ms) instead of waking when it frees.
  void Begin() override {
    writers_->lock();
    holding_ = true;
    try {
      Exec("BEGIN IMMEDIATE");
    } catch (...) {
      Release();
      throw;
    }
  }
  void Commit() override {
    try {
      Exec("COMMIT");
    } catch (...) {
      Release();
      throw;
    }
    Release();
  }
  void Rollback() override {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Release();
  }
  void Release() {
    if (holding_) writers_->unlock();
    holding_ = false;
  }
  std::mutex* writers_ = nullptr;
  bool holding_ = false;

  [[noreturn]] static void Fail(int rc, const std::string& why) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw Unavailable("database busy: " + why);
    throw DbError(why);
  }

  sqlite3* db_ = nullptr;

 private:
  std::array<sqlite3_stmt*, static_cast<int>(Stmt::Count)> stmts_{};
};

int UserVersion(SqliteConnection& c) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(c.db_, "PRAGMA user_version", -1, &s, nullptr) != SQLITE_OK) {
    throw DbError(sqlite3_errmsg(c.db_));
  }
  int version = 0;
  if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return version;
}

class SqliteDatabase : public Database {
 public:
  SqliteDatabase(const std::string& file, int connections) : file_(file) {
    {
      // The schema version is SQLite's user_version; the migrations and the
      // new version commit together, and a second server starting at the
      // same time waits for the first one's.
      SqliteConnection c(file);
      c.Exec("BEGIN IMMEDIATE");
      try {
        const int version = UserVersion(c);
        if (version > kSchemaVersion) {
          throw DbError(file + " has schema version " + std::to_string(version) +
                        ", newer than this program's " + std::to_string(kSchemaVersion));
        }
        for (int v = version; v < kSchemaVersion; ++v) c.Exec(kMigrations[v]);
        if (version != kSchemaVersion) c.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
        c.Exec("COMMIT");
      } catch (...) {
        sqlite3_exec(c.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
      // Made while the first one is open: a database in memory lives only
      // as long as a connection to it.
      for (int i = 0; i < connections; ++i) {
        auto pooled = std::make_unique<SqliteConnection>(file);
        pooled->writers_ = &writers_;
        pooled->Prepare();
        pool_.push_back(std::move(pooled));
      }
    }
  }
  bool IsPostgres() const override { return false; }
  std::string File() const override { return file_; }

 private:
  std::string file_;
  std::mutex writers_;
};

}  // namespace

void SetSqliteFullSync(bool full) { g_fullSync = full; }

std::unique_ptr<Database> OpenSqlite(const std::string& file, int connections) {
  return std::make_unique<SqliteDatabase>(file, connections);
}

}  // namespace board
