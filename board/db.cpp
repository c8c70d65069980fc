/*
 * Holds the SQL text both backends prepare, picks the backend from the address given to Open, and
 * runs the pool of connections. Take waits on freed_ until pool_ holds a connection, then hands it
 * out inside a Lease. The Lease's destructor returns the connection through Give, which wakes one
 * waiter. Take and Give touch pool_ only under mutex_.
 */
#include "board/db.h"

namespace board {

const char* StatementSql(Stmt stmt) {
  switch (stmt) {
    case Stmt::InsertPlayer:
      // With ON CONFLICT DO NOTHING, RETURNING yields no row when the name exists, so callers see
      // an empty result rather than an error.
      return "INSERT INTO players (name, token_hash, created) VALUES ($1, $2, $3) "
             "ON CONFLICT (name) DO NOTHING RETURNING id";
    case Stmt::PlayerByToken:
      return "SELECT id, name FROM players WHERE token_hash = $1";
    case Stmt::InsertRun:
      return "INSERT INTO runs (player, stage, mode, passes, live, created, replay_key, bytes) "
             "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (replay_key) DO NOTHING RETURNING id";
    case Stmt::RunByKey:
      return "SELECT id, player FROM runs WHERE replay_key = $1";
    case Stmt::RunFacts:
      return "SELECT r.id, p.name, r.stage, r.mode, r.passes, r.live, r.created "
             "FROM runs r JOIN players p ON p.id = r.player WHERE r.id = $1";
    case Stmt::RunBytes:
      return "SELECT bytes FROM runs WHERE id = $1";
    case Stmt::StageRuns:
      // Each player's best, kept in `best` as runs come in.
      return "SELECT b.run, p.name, b.passes, r.live, b.created FROM best b "
             "JOIN players p ON p.id = b.player JOIN runs r ON r.id = b.run "
             "WHERE b.stage = $1 AND b.mode = $2 ORDER BY b.passes, b.created, b.run LIMIT $3";
    case Stmt::UpsertBest:
      // Only a faster run replaces a player's best: on a tie the earlier stays.
      return "INSERT INTO best (stage, mode, player, run, passes, created) VALUES ($1, $2, $3, $4, $5, $6) "
             "ON CONFLICT (stage, mode, player) DO UPDATE SET run = excluded.run, passes = excluded.passes, "
             "created = excluded.created WHERE excluded.passes < best.passes";
    case Stmt::GetSecret:
      return "SELECT value FROM secrets WHERE name = $1";
    case Stmt::InsertSecret:
      return "INSERT INTO secrets (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING";
    case Stmt::Count:
      break;
  }
  return "";
}

std::unique_ptr<Database> Database::Open(const std::string& where, int connections) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
    return OpenPostgres(where, connections);
  }
  return OpenSqlite(where, connections);
}

Database::Lease Database::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate also guards against spurious wakeups; the caller blocks for as long as every
  // connection is leased.
  freed_.wait(lock, [&] { return !pool_.empty(); });
  std::unique_ptr<Connection> c = std::move(pool_.back());
  pool_.pop_back();
  return Lease(*this, std::move(c));
}

void Database::Give(std::unique_ptr<Connection> c) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool_.push_back(std::move(c));
  }
  // Notified after the lock is released, so the woken Take can take the mutex at once.
  freed_.notify_one();
}

}  // namespace board
