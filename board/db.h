// The board's storage: one schema on SQLite (a file, the default) or
// PostgreSQL (a postgresql:// URL). Every query is one of the prepared
// statements below, written once with $1-style parameters for both.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

// The database cannot be reached (PostgreSQL down, SQLite busy past its
// timeout): the request may succeed later, so the answer is 503.
struct Unavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Anything else the database refused: a fault of the server, 500.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Stmt {
  InsertPlayer,     // name, token_hash, created -> id (none when the name is taken)
  PlayerByToken,    // token_hash -> id, name
  InsertRun,        // player, stage, mode, passes, live, created, replay_key, bytes -> id (none on a duplicate)
  RunByKey,         // replay_key -> id, player
  RunFacts,         // id -> id, name, stage, mode, passes, live, created
  RunBytes,         // id -> bytes (binary)
  StageRuns,        // stage, mode, limit -> id, name, passes, live, created
  UpsertBest,       // stage, mode, player, run, passes, created: kept when faster than the player's best
  GetSecret,        // name -> value
  InsertSecret,     // name, value
  Count
};

// A parameter: text, or bytes kept exactly (a replay).
struct Param {
  std::string value;
  bool binary = false;
};
inline Param Text(std::string v) { return {std::move(v), false}; }
inline Param Bytes(std::string v) { return {std::move(v), true}; }
inline Param Int(long long v) { return {std::to_string(v), false}; }

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// One connection: used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs a prepared statement; outside Begin/Commit in a transaction of its
  // own, so that when it returns what it wrote is committed.
  virtual Rows Run(Stmt stmt, const std::vector<Param>& params) = 0;
  // A transaction of several statements (a writing one on SQLite).
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

// A store: the schema brought up to date, and a pool of connections.
class Database {
 public:
  // FILE or postgresql://...; migrates the schema to kSchemaVersion (throws
  // DbError for a database of a newer schema, Unavailable when unreachable).
  static std::unique_ptr<Database> Open(const std::string& where, int connections);
  virtual ~Database() = default;
  virtual bool IsPostgres() const = 0;
  // The file's path for SQLite, empty for PostgreSQL.
  virtual std::string File() const = 0;

  class Lease {
   public:
    Lease(Database& db, std::unique_ptr<Connection> c) : db_(db), c_(std::move(c)) {}
    ~Lease() { db_.Give(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *c_; }
    Connection* operator->() { return c_.get(); }

   private:
    Database& db_;
    std::unique_ptr<Connection> c_;
  };
  // A connection of the pool, waiting while all are in use.
  Lease Take();

 protected:
  std::vector<std::unique_ptr<Connection>> pool_;
  std::mutex mutex_;
  std::condition_variable freed_;

 private:
  void Give(std::unique_ptr<Connection> c);
};

constexpr int kSchemaVersion = 1;

// SQLite's synchronous setting for databases opened after: NORMAL (false,
// the default) makes a commit survive the server's crash or kill, FULL also a
// power cut, at the cost of waiting for the disk at every commit.
void SetSqliteFullSync(bool full);

// The parts of the implementation files, for Open.
std::unique_ptr<Database> OpenSqlite(const std::string& file, int connections);
std::unique_ptr<Database> OpenPostgres(const std::string& url, int connections);
const char* StatementSql(Stmt stmt);

}  // namespace board
