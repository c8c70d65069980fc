/*
 * Turns each request into a reply for the board's HTTP API. Handle wraps Route, which matches the
 * path and method and dispatches to one handler per endpoint, and it turns any exception thrown
 * below into a 503 or 500 reply. Writes pass two token-bucket limiters, one per client address and
 * one per player, before any JSON parsing, authorization or replay proof. Players are known by the
 * hash of a bearer token, and tickets signed with the key from LoadTicketKey can mark a run live.
 * Stage lists are cached for a second in lists_ under listsMutex_, and a stored run drops its
 * stage's entries.
 */
#include "board/board.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "board/secrets.h"
#include "replay/replay_run.h"

namespace board {

using nlohmann::json;

namespace {

// Stages are numbered 1 to kStageCount; both the stage-list route and PostTicket reject any other
// number.
constexpr int kStageCount = 20;
// Largest limit a stage list accepts; with kStageCount and the two modes it bounds how many keys
// lists_ can hold.
constexpr int kMaxListed = 100;

// Every JSON reply goes through here; the content type stays the Reply default, application/json.
Reply Json(int status, const json& body) {
  Reply r;
  r.status = status;
  r.body = body.dump();
  return r;
}

// Error bodies are always the object {"error": message} with the given status.
Reply Error(int status, const std::string& message) { return Json(status, json{{"error", message}}); }

// Digits only, and small enough for a 64-bit id.
bool ParseId(std::string_view text, long long& out) {
  // Eighteen digits stay below the 19-digit long long maximum, so from_chars cannot overflow;
  // leading zeros pass, so "007" parses as 7.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Zero is refused by out > 0, so 0 can mean no id: "0" fails, "42" gives 42.
  return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc() && out > 0;
}

// std::stoll throws on a non-numeric column; Handle turns that into a 500 reply.
long long ToLong(const std::string& s) { return std::stoll(s); }

// Any stored mode other than "practice" is shown as speedrun.
const char* ModeText(const std::string& stored) { return stored == "practice" ? "practice" : "speedrun"; }

// Passes are narrowed to int for the replay library's formatter.
std::string ShownTime(long long passes) { return vrp::ShownTime(static_cast<int>(passes)); }

}  // namespace

// Each key's bucket holds up to burst_ tokens, refills at rate_ per second and spends one per
// allowed call; a new key starts full.
bool RateLimiter::Allow(const std::string& key, double now) {
  // A rate of 0 or below turns the limiter off, as Limits documents.
  if (rate_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  // Keys idle long enough to be full again are dropped: the map stays as
  // large as the clients of the last minute or so.
  const double refill = burst_ / rate_;
  // Sweeps run at most once per refill interval and only past 1024 keys. With rate 2 and burst 30
  // the interval is 15 s, and a key idle that long would be full anyway, so dropping it changes no
  // answer.
  if (now - lastSweep_ > refill && buckets_.size() > 1024) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      it = now - it->second.at > refill ? buckets_.erase(it) : std::next(it);
    }
    lastSweep_ = now;
  }
  // try_emplace creates a full bucket only for an unseen key; an existing one is first refilled by
  // the time elapsed.
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    // For example, 0.5 tokens at 10.0 s with rate 2, asked at 10.25 s: 0.5 + 0.25·2 = 1 token, so
    // the call passes and leaves 0. The refill is capped at burst_.
    b.tokens = std::min(burst_, b.tokens + (now - b.at) * rate_);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

Board::Board(Database& db, std::string ticketKey, Limits limits, std::function<long long()> nowMs)
    : db_(db),
      key_(std::move(ticketKey)),
      limits_(limits),
      nowMs_(std::move(nowMs)),
      tokenLimit_(limits.tokenRate, limits.tokenBurst),
      addressLimit_(limits.addressRate, limits.addressBurst) {}

// Wall-clock milliseconds since the Unix epoch, the default for nowMs_.
long long Board::SystemMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string IsoDate(long long ms) {
  // Milliseconds are truncated to whole seconds and formatted in UTC; the 20-character result fits
  // in text.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Decodes UTF-8 by hand and counts code points rather than bytes, so 24 characters of up to four
// bytes each still pass.
bool ValidName(const std::string& name) {
  int characters = 0;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    unsigned int code = 0;
    int more = 0;
    // The lead byte gives the payload bits and how many continuation bytes follow; a stray
    // continuation byte, or 0xf8 and above, is refused.
    if (c < 0x80) code = c;
    else if ((c & 0xe0) == 0xc0) code = c & 0x1f, more = 1;
    else if ((c & 0xf0) == 0xe0) code = c & 0x0f, more = 2;
    else if ((c & 0xf8) == 0xf0) code = c & 0x07, more = 3;
    else return false;
    // A sequence cut off by the end of the string is refused before any continuation byte past the
    // end is read.
    if (i + more >= name.size() && more > 0) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and past the last code point are no UTF-8.
    static const unsigned int kLeast[] = {0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the continuation count: 0xc0 0x80 decodes to 0, which is below 0x80, so
    // that overlong form is refused.
    if (code < kLeast[more] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return false;
    // Control characters (C0, DEL, C1) print nothing a reader could see.
    if (code < 0x20 || (code >= 0x7f && code < 0xa0)) return false;
    // Line and paragraph separators, and the byte order mark.
    if (code == 0x2028 || code == 0x2029 || code == 0xfeff) return false;
    i += more + 1;
    ++characters;
  }
  // An empty name has zero characters and fails here.
  return characters >= 1 && characters <= 24;
}

// Unavailable is caught ahead of the general case, so a database outage gets 503 with Retry-After:
// 5. Any other exception, such as a failed ToLong, is logged and becomes 500 without its text.
Reply Board::Handle(const Request& request) {
  try {
    return Route(request);
  } catch (const Unavailable& e) {
    std::fprintf(stderr, "velmora-board: %s\n", e.what());
    Reply r = Error(503, "the database is not available; try again later");
    r.headers.emplace_back("Retry-After", "5");
    return r;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-board: %s\n", e.what());
    return Error(500, "internal error");
  }
}

Reply Board::Route(const Request& request) {
  const std::string& p = request.path;
  // HEAD is routed exactly as GET and builds the same reply.
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  auto wrongMethod = [](const char* allowed) {
    Reply r = Error(405, "method not allowed");
    r.headers.emplace_back("Allow", allowed);
    return r;
  };
  if (p == "/healthz") {
    if (!get) return wrongMethod("GET");
    Reply r;
    r.body = "ok";
    r.type = "text/plain";
    return r;
  }
  // The three write endpoints match the path exactly and answer 405 with an Allow header for any
  // other method.
  if (p == "/api/players") return post ? PostPlayer(request) : wrongMethod("POST");
  if (p == "/api/runs") return post ? PostRun(request) : wrongMethod("POST");
  if (p == "/api/tickets") return post ? PostTicket(request) : wrongMethod("POST");
  const std::string stages = "/api/stages/";
  if (p.rfind(stages, 0) == 0) {
    const std::string rest = p.substr(stages.size());
    const std::size_t slash = rest.find('/');
    long long stage = 0;
    // The stage segment must be a positive number followed by exactly /runs. /api/stages/4/runs
    // passes, while /api/stages/4/runs/ and /api/stages/0/runs get 404. The method is checked only
    // after the path has matched.
    if (slash != std::string::npos && rest.substr(slash) == "/runs" && ParseId(rest.substr(0, slash), stage)) {
      if (!get) return wrongMethod("GET");
      if (stage > kStageCount) return Error(404, "no such stage: 1 to 20");
      return GetStageRuns(static_cast<int>(stage), request);
    }
    return Error(404, "not found");
  }
  const std::string runs = "/api/runs/";
  if (p.rfind(runs, 0) == 0) {
    std::string rest = p.substr(runs.size());
    // A .vrp suffix asks for the stored replay bytes: /api/runs/42.vrp gives GetRunBytes(42), and
    // /api/runs/42 gives the JSON facts. The size > 4 test leaves a bare ".vrp" to fail ParseId.
    const bool bytes = rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".vrp") == 0;
    if (bytes) rest.resize(rest.size() - 4);
    long long id = 0;
    if (!ParseId(rest, id)) return Error(404, "not found");
    if (!get) return wrongMethod("GET");
    return bytes ? GetRunBytes(id) : GetRun(id);
  }
  return Error(404, "not found");
}

long long Board::Authorized(const Request& request, std::string* name) {
  const std::string prefix = "Bearer ";
  // The prefix is case-sensitive; any other scheme counts as no token.
  if (request.authorization.rfind(prefix, 0) != 0) return 0;
  const std::string token = request.authorization.substr(prefix.size());
  // Tokens of the wrong length are refused before the database is touched.
  if (token.size() != 64) return 0;
  auto db = db_.Take();
  // Rows are matched by the token's hash, the same TokenHash that PostPlayer stores; column 0 is
  // the id and column 1 the name.
  const Rows rows = db->Run(Stmt::PlayerByToken, {Text(TokenHash(token))});
  if (rows.empty()) return 0;
  if (name != nullptr) *name = rows[0][1];
  return ToLong(rows[0][0]);
}

namespace {

// 401 with WWW-Authenticate: Bearer, for a missing or unknown token.
Reply Unauthorized() {
  Reply r = Error(401, "a valid token is needed: Authorization: Bearer TOKEN");
  r.headers.emplace_back("WWW-Authenticate", "Bearer");
  return r;
}

// 429 with Retry-After: 1, returned when either limiter refuses.
Reply TooMany() {
  Reply r = Error(429, "too many requests; slow down");
  r.headers.emplace_back("Retry-After", "1");
  return r;
}

}  // namespace

// The address limiter runs before the size check and parsing, so a flood costs one bucket lookup
// per request. No player limit applies, since the player does not exist yet.
Reply Board::PostPlayer(const Request& request) {
  const double now = nowMs_() / 1000.0;
  if (!addressLimit_.Allow(request.address, now)) return TooMany();
  if (request.body.size() > limits_.maxBody) return Error(413, "the request is too large");
  // Parsing without exceptions yields a discarded value on bad JSON instead of throwing to Handle.
  const json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded()) return Error(400, "bad JSON");
  if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
    return Error(400, "expected {\"name\": \"...\"}");
  }
  const std::string name = body["name"].get<std::string>();
  if (!ValidName(name)) return Error(400, "a name is 1 to 24 printable characters");
  // The plain token is returned once in the reply; only its hash goes into the database.
  const std::string token = NewToken();
  Rows rows;
  {
    auto db = db_.Take();
    rows = db->Run(Stmt::InsertPlayer, {Text(name), Text(TokenHash(token)), Int(nowMs_())});
  }
  // An empty result from InsertPlayer is read as a name already taken.
  if (rows.empty()) return Error(409, "the name is taken");
  return Json(201, json{{"name", name}, {"token", token}});
}

Reply Board::PostTicket(const Request& request) {
  const double now = nowMs_() / 1000.0;
  if (!addressLimit_.Allow(request.address, now)) return TooMany();
  if (request.body.size() > limits_.maxBody) return Error(413, "the request is too large");
  const long long player = Authorized(request);
  if (player == 0) return Unauthorized();
  // The per-player bucket is keyed by the id as text and is checked only after authorization, so
  // unknown tokens spend only the address bucket.
  if (!tokenLimit_.Allow(std::to_string(player), now)) return TooMany();
  const json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded()) return Error(400, "bad JSON");
  if (!body.is_object() || !body.contains("stage") || !body["stage"].is_number_integer()) {
    return Error(400, "expected {\"stage\": N}");
  }
  const long long stage = body["stage"].get<long long>();
  if (stage < 1 || stage > kStageCount) return Error(400, "no such stage: 1 to 20");
  // The ticket records player, stage and issue time; PostRun later compares that time with the
  // run's length.
  const Ticket t{player, static_cast<int>(stage), nowMs_()};
  return Json(200, json{{"ticket", SignTicket(t, key_)}});
}

// Cheap checks come first. ProveRun, which runs the replay up to maxPasses, comes last, after both
// limiters and authorization.
Reply Board::PostRun(const Request& request) {
  const long long nowMs = nowMs_();
  const double now = nowMs / 1000.0;
  if (!addressLimit_.Allow(request.address, now)) return TooMany();
  if (request.body.size() > limits_.maxBody) return Error(413, "the replay is too large");
  const long long player = Authorized(request);
  if (player == 0) return Unauthorized();
  if (!tokenLimit_.Allow(std::to_string(player), now)) return TooMany();

  const Proof proof = ProveRun(request.body, limits_.maxPasses);
  // A replay that fails its proof answers 422 with the reason the proof gave.
  if (!proof.ok) return Error(422, proof.reason);
  const char* mode = proof.mode == vrp::Mode::Practice ? "practice" : "speedrun";

  // Live: a ticket of this player for this stage, issued at least the run's
  // own time before now (a run cannot be played faster than real time).
  bool live = false;
  if (!request.ticket.empty()) {
    // A ticket that is missing or unreadable leaves the run not live; it never causes the run to
    // be rejected.
    if (const auto t = ReadTicket(request.ticket, key_)) {
      const long long age = nowMs - t->issuedMs;
      // Integer division truncates this to the run's real-time length in milliseconds, which the
      // ticket's age must reach. The age must also stay within ticketLifetimeMs, a day by default.
      const long long runMs = static_cast<long long>(proof.passes) * 1000 / kPassesPerSecond;
      live = t->player == player && t->stage == proof.stage && age >= runMs && age <= limits_.ticketLifetimeMs;
    }
  }
  // answer captures proof and mode by reference; it serves both a fresh insert (201) and a run
  // sent again (200).
  auto answer = [&](int status, long long id, bool isLive) {
    return Json(status, json{{"id", id},
                             {"stage", proof.stage},
                             {"mode", mode},
                             {"passes", proof.passes},
                             {"time", ShownTime(proof.passes)},
                             {"live", isLive}});
  };
  // This connection stays held to the end of the call, including the lookups for a run sent twice.
  auto db = db_.Take();
  // The run and the player's best commit together, before the answer.
  db->Begin();
  Rows rows;
  try {
    // An empty result means a run with proof.key is already stored, so the player's best is left
    // untouched.
    rows = db->Run(Stmt::InsertRun, {Int(player), Int(proof.stage), Text(mode), Int(proof.passes), Int(live ? 1 : 0),
                                     Int(nowMs), Text(proof.key), Bytes(request.body)});
    if (!rows.empty()) {
      db->Run(Stmt::UpsertBest, {Int(proof.stage), Text(mode), Int(player), Text(rows[0][0]), Int(proof.passes),
                                 Int(nowMs)});
    }
    db->Commit();
  } catch (...) {
    // On any failure the transaction is rolled back and the exception is rethrown to Handle, so no
    // half-written run remains.
    db->Rollback();
    throw;
  }
  if (!rows.empty()) {
    std::lock_guard<std::mutex> lock(listsMutex_);
    for (auto it = lists_.begin(); it != lists_.end();) {
      // The trailing slash keeps stage 1 from dropping stage 10's lists: "1/speedrun/10" matches
      // "1/" but "10/speedrun/10" does not. This runs after the commit, so a list read afterwards
      // sees the run.
      it = it->first.rfind(std::to_string(proof.stage) + "/", 0) == 0 ? lists_.erase(it) : std::next(it);
    }
  }
  if (!rows.empty()) return answer(201, ToLong(rows[0][0]), live);
  // Stored before: the same id for its player, refused for anyone else.
  rows = db->Run(Stmt::RunByKey, {Text(proof.key)});
  if (rows.empty()) throw DbError("a run refused as stored twice is not found");
  if (ToLong(rows[0][1]) != player) return Error(409, "this run was sent by another player");
  const long long id = ToLong(rows[0][0]);
  const Rows facts = db->Run(Stmt::RunFacts, {Int(id)});
  // The live flag is the one stored with the first send, not one from this request's ticket.
  return answer(200, id, !facts.empty() && facts[0][5] == "1");
}

Reply Board::GetStageRuns(int stage, const Request& request) {
  std::string mode = "speedrun";
  if (auto it = request.query.find("mode"); it != request.query.end()) {
    if (it->second != "speedrun" && it->second != "practice") return Error(400, "mode is speedrun or practice");
    mode = it->second;
  }
  long long limit = 10;
  if (auto it = request.query.find("limit"); it != request.query.end()) {
    // ParseId refuses 0 and non-digits, so limit ends up between 1 and 100, with a default of 10.
    if (!ParseId(it->second, limit) || limit > kMaxListed) return Error(400, "limit is 1 to 100");
  }
  // Stage 4 with no query gives the key "4/speedrun/10"; PostRun's prefix erase relies on the
  // stage coming first.
  const std::string cacheKey = std::to_string(stage) + "/" + mode + "/" + std::to_string(limit);
  const long long now = nowMs_();
  {
    std::lock_guard<std::mutex> lock(listsMutex_);
    const auto it = lists_.find(cacheKey);
    // A hit returns the cached body with the default status 200 and JSON type.
    if (it != lists_.end() && it->second.until > now) {
      Reply r;
      r.body = it->second.body;
      return r;
    }
  }
  // The lock is released during the query, so two concurrent misses may both query; the later
  // write replaces the earlier one.
  Rows rows;
  {
    auto db = db_.Take();
    rows = db->Run(Stmt::StageRuns, {Int(stage), Text(mode), Int(limit)});
  }
  json list = json::array();
  for (const Row& row : rows) {
    // StageRuns columns are 0 id, 1 name, 2 passes, 3 live as "1", and 4 date in milliseconds.
    const long long passes = ToLong(row[2]);
    list.push_back(json{{"id", ToLong(row[0])},
                        {"name", row[1]},
                        {"passes", passes},
                        {"time", ShownTime(passes)},
                        {"live", row[3] == "1"},
                        {"date", IsoDate(ToLong(row[4]))}});
  }
  Reply r = Json(200, list);
  std::lock_guard<std::mutex> lock(listsMutex_);
  // At most 20 stages x 2 modes x 100 limits: bounded.
  lists_[cacheKey] = CachedList{r.body, now + 1000};
  return r;
}

Reply Board::GetRun(long long id) {
  Rows rows;
  {
    auto db = db_.Take();
    rows = db->Run(Stmt::RunFacts, {Int(id)});
  }
  if (rows.empty()) return Error(404, "no such run");
  const Row& row = rows[0];
  // RunFacts columns are 0 id, 1 name, 2 stage, 3 mode, 4 passes, 5 live and 6 date; PostRun reads
  // column 5 the same way.
  const long long passes = ToLong(row[4]);
  return Json(200, json{{"id", ToLong(row[0])},
                        {"name", row[1]},
                        {"stage", ToLong(row[2])},
                        {"mode", ModeText(row[3])},
                        {"passes", passes},
                        {"time", ShownTime(passes)},
                        {"live", row[5] == "1"},
                        {"date", IsoDate(ToLong(row[6]))}});
}

Reply Board::GetRunBytes(long long id) {
  Rows rows;
  {
    auto db = db_.Take();
    rows = db->Run(Stmt::RunBytes, {Int(id)});
  }
  if (rows.empty()) return Error(404, "no such run");
  Reply r;
  // The stored replay is moved out of the row and served as it was sent.
  r.body = std::move(rows[0][0]);
  r.type = "text/plain; charset=utf-8";
  // Stored runs never change.
  r.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
  return r;
}

// An explicit key file wins; otherwise SQLite keeps the key in a file beside the database, and
// PostgreSQL keeps it in its secrets.
std::string LoadTicketKey(Database& db, const std::string& keyFile) {
  if (!keyFile.empty()) return LoadOrMakeKeyFile(keyFile, false);
  if (!db.IsPostgres()) return LoadOrMakeKeyFile(db.File() + ".key", true);
  // Every server on the database signs with the same key: the first one to
  // start makes it.
  auto c = db.Take();
  // A fresh 32-byte random key, hex-encoded, is offered on each start. Reading back with
  // GetSecret, rather than using the offered value, gives every server the stored key.
  c->Run(Stmt::InsertSecret, {Text("ticket_key"), Text(Hex(RandomBytes(32)))});
  const Rows rows = c->Run(Stmt::GetSecret, {Text("ticket_key")});
  if (rows.empty()) throw DbError("the ticket key is not in the database");
  return rows[0][0];
}

}  // namespace board
