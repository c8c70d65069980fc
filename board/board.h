// The board's API, apart from HTTP: a request in, an answer out. The HTTP
// server (http_server.cpp) hands each request here; the fuzz target and the
// tests can too.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/db.h"
#include "board/proof.h"

namespace board {

struct Limits {
  std::size_t maxBody = 1 << 20;             // bytes of a request's body
  long long maxPasses = kDefaultMaxPasses;   // of a replay, checked before it runs
  // Writes (new players, runs, tickets) per second, with a burst; 0: no limit.
  double tokenRate = 2, tokenBurst = 30;
  double addressRate = 5, addressBurst = 60;
  long long ticketLifetimeMs = 24LL * 60 * 60 * 1000;
};

struct Request {
  std::string method;   // "GET", "POST"
  std::string path;     // without the query
  std::map<std::string, std::string> query;
  std::string authorization;  // the Authorization header
  std::string ticket;         // the Board-Ticket header
  std::string address;        // the client's
  std::string body;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

// Token buckets by key, forgetting the keys left untouched for a while.
class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}
  // False when the key has no token left at `now` (seconds).
  bool Allow(const std::string& key, double now);

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  double rate_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  double lastSweep_ = 0;
};

class Board {
 public:
  // `ticketKey` signs tickets; `nowMs` is the clock (milliseconds since 1970).
  Board(Database& db, std::string ticketKey, Limits limits,
        std::function<long long()> nowMs = SystemMs);
  Reply Handle(const Request& request);

  static long long SystemMs();

 private:
  Reply Route(const Request& request);
  Reply PostPlayer(const Request& request);
  Reply PostRun(const Request& request);
  Reply PostTicket(const Request& request);
  Reply GetStageRuns(int stage, const Request& request);
  Reply GetRun(long long id);
  Reply GetRunBytes(long long id);
  // The player of the request's token, or 0.
  long long Authorized(const Request& request, std::string* name = nullptr);

  // Stage lists answered in the last second, by stage, mode and limit: a
  // board is read far more often than written. A run stored here drops its
  // stage's lists at once; one stored by another server on the same
  // database shows within the second.
  struct CachedList {
    std::string body;
    long long until;
  };
  std::mutex listsMutex_;
  std::map<std::string, CachedList> lists_;

  Database& db_;
  std::string key_;
  Limits limits_;
  std::function<long long()> nowMs_;
  RateLimiter tokenLimit_;
  RateLimiter addressLimit_;
};

// The ticket key: the file given, or one beside an SQLite database (FILE.key),
// or one kept in a PostgreSQL database's secrets; made at first start.
std::string LoadTicketKey(Database& db, const std::string& keyFile);

// "2026-12-17T21:13:37Z"
std::string IsoDate(long long ms);
// A name: 1 to 24 characters of UTF-8, none a control character.
bool ValidName(const std::string& name);

}  // namespace board
