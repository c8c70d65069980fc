// The board's API against a real server on loopback (SQLite, or PostgreSQL
// under tests/board/with_postgres.sh).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <regex>

#include "board/board.h"
#include "board/secrets.h"
#include "tests/board/board_server.h"
#include "replay/replay_run.h"

namespace {

using namespace boardtest;

const std::string kKey = "0123456789abcdef0123456789abcdef-the-tests-key";

// Every test gets a fresh temporary directory and database, with the ticket key written beside
// them, and a server already started on them.
class BoardApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key file has to exist before Start, because Start passes it to the server with
    // --key-file.
    WriteFile(dir_.path() + "/ticket.key", kKey + "\n");
    db_ = FreshDatabase(dir_);
    Start();
  }
  // Start replaces any running server on the same database, so it can also be used mid-test to
  // restart with other flags. Both rates are 0 by default, which these tests treat as no limit.
  void Start(std::vector<std::string> extra = {}) {
    // The old server is destroyed before the new one is made, so two servers are never open on db_
    // at once.
    server_.reset();
    std::vector<std::string> args = {"--key-file", dir_.path() + "/ticket.key", "--token-rate", "0",
                                     "--address-rate", "0"};
    // Extra flags go after the defaults. LimitsTheRateOfWritesPerPlayerAndPerAddress relies on a
    // repeated flag's later value being the one used.
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<Server>(db_, dir_.path() + "/board.log", args);
    // The client is rebuilt on every start, since a restarted server may listen on another port.
    client_ = std::make_unique<httplib::Client>(server_->Client());
  }
  // An empty ticket means no Board-Ticket header at all. That is how the "no ticket" case of the
  // live-run test is sent.
  Answer Send(const std::string& token, const std::string& replay, const std::string& ticket = "") {
    httplib::Headers h = Bearer(token);
    if (!ticket.empty()) h.emplace("Board-Ticket", ticket);
    return Ask(*client_, "POST", "/api/runs", replay, h);
  }
  // The status check uses EXPECT, not ASSERT, so a failure is reported and the caller still gets
  // whatever JSON the body parsed to.
  json List(int stage, const std::string& query = "") {
    const Answer a = Ask(*client_, "GET", "/api/stages/" + std::to_string(stage) + "/runs" + query);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.Json();
  }

  TempDir dir_;
  std::string db_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
};

// What velmora-replay prints for a file: "PATH: stage 01 speedrun cleared passes 540 time 9.0 OK".
std::string CheckerLine(const std::string& path) {
  // The path is wrapped in single quotes so that spaces in the temporary directory survive the
  // shell.
  std::string command = std::string(VELMORA_REPLAY_PROGRAM) + " '" + path + "'";
  std::FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  // pclose waits for the checker to exit before the output is used.
  pclose(p);
  return out;
}

TEST_F(BoardApiTest, AnswersTheTableOfRequests) {
  const std::string token = NewPlayer(*client_, "table");
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    bool withToken;
    int status;
    // Errors are matched by prefix, so an answer may add detail after the text given here.
    const char* error;  // the start of the error, or nullptr for an answer without one
  };
  // The names probe the 1 to 24 rule. The 25-letter name "a" to "y" is one too long, a tab is
  // refused, and a 0xFF byte is not valid UTF-8, so the JSON itself is rejected.
  const Case cases[] = {
      {"POST", "/api/players", R"({"name": "table"})", false, 409, "the name is taken"},
      {"POST", "/api/players", R"({"name": ""})", false, 400, "a name is 1 to 24"},
      {"POST", "/api/players", R"({"name": "abcdefghijklmnopqrstuvwxy"})", false, 400, "a name is 1 to 24"},
      {"POST", "/api/players", "{\"name\": \"tab\\there\"}", false, 400, "a name is 1 to 24"},
      {"POST", "/api/players", "{\"name\": \"bad \xff byte\"}", false, 400, "bad JSON"},
      {"POST", "/api/players", R"({"name": 7})", false, 400, "expected {\"name\""},
      {"POST", "/api/players", R"(["ada"])", false, 400, "expected {\"name\""},
      {"POST", "/api/players", R"({"name": "ada")", false, 400, "bad JSON"},
      {"GET", "/api/players", "", false, 405, "method not allowed"},
      {"POST", "/api/runs", CommittedReplay(1), false, 401, "a valid token is needed"},
      {"GET", "/api/runs", "", false, 405, "method not allowed"},
      {"POST", "/api/tickets", R"({"stage": 1})", false, 401, "a valid token is needed"},
      {"POST", "/api/tickets", R"({"stage": 21})", true, 400, "no such stage"},
      {"POST", "/api/tickets", R"({"stage": "1"})", true, 400, "expected {\"stage\""},
      {"POST", "/api/tickets", R"({"stage": 1)", true, 400, "bad JSON"},
      {"GET", "/api/stages/0/runs", "", false, 404, "not found"},
      {"GET", "/api/stages/21/runs", "", false, 404, "no such stage"},
      {"GET", "/api/stages/1/runs?mode=race", "", false, 400, "mode is speedrun or practice"},
      {"GET", "/api/stages/1/runs?limit=0", "", false, 400, "limit is 1 to 100"},
      {"GET", "/api/stages/1/runs?limit=101", "", false, 400, "limit is 1 to 100"},
      {"GET", "/api/stages/1/runs?limit=x", "", false, 400, "limit is 1 to 100"},
      {"GET", "/api/stages/1/runs?limit=100&mode=practice", "", false, 200, nullptr},
      {"GET", "/api/runs/1", "", false, 404, "no such run"},
      {"GET", "/api/runs/1.vrp", "", false, 404, "no such run"},
      {"GET", "/api/runs/-1", "", false, 404, "not found"},
      {"GET", "/api/runs/99999999999999999999", "", false, 404, "not found"},
      {"DELETE", "/api/runs/1", "", true, 405, "method not allowed"},
      {"GET", "/nothing", "", false, 404, "not found"},
      {"GET", "/healthz", "", false, 200, nullptr},
  };
  // Each case gets a trace of its method, path and the first 40 bytes of its body, so a failing
  // row can be found in the output.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 40));
    const Answer a = Ask(*client_, c.method, c.path, c.body, c.withToken ? Bearer(token) : httplib::Headers{});
    EXPECT_EQ(a.status, c.status) << a.body;
    if (c.error != nullptr) {
      const json j = a.Json();
      ASSERT_TRUE(j.is_object() && j.contains("error")) << a.body;
      // rfind with position 0 only looks for a match at the start. A result of 0 means the error
      // begins with c.error.
      EXPECT_EQ(j["error"].get<std::string>().rfind(c.error, 0), 0u) << a.body;
    }
  }
  EXPECT_EQ(Ask(*client_, "GET", "/healthz").body, "ok");
  // A token that is not one, or not the player's.
  for (const std::string& bad : {std::string("nonsense"), std::string(64, '0'), token + "0", "Basic " + token}) {
    // The "Basic" value is sent as it stands, to check that only the Bearer scheme is accepted.
    // Every other value is prefixed with "Bearer ".
    httplib::Headers h = {{"Authorization", bad.rfind("Basic", 0) == 0 ? bad : "Bearer " + bad}};
    EXPECT_EQ(Ask(*client_, "POST", "/api/runs", CommittedReplay(1), h).status, 401) << bad;
  }
}

// The board must agree with the standalone checker on every committed replay, stages 1 to 20.
TEST_F(BoardApiTest, AcceptsEveryCommittedReplayWithTheCheckersTime) {
  const std::string token = NewPlayer(*client_, "ada");
  // The groups capture stage, mode, passes and time. For example, "stage 01 speedrun cleared
  // passes 540 time 9.0 OK" gives 01, speedrun, 540 and 9.0.
  const std::regex line(R"(: stage (\d+) (\w+) cleared passes (\d+) time ([0-9.]+) OK)");
  for (int stage = 1; stage <= 20; ++stage) {
    SCOPED_TRACE(stage);
    const std::string path = std::string(VELMORA_REPLAY_DIR) + "/" + vrp::RecordName(stage);
    std::smatch m;
    const std::string checked = CheckerLine(path);
    ASSERT_TRUE(std::regex_search(checked, m, line)) << checked;
    const std::string bytes = ReadFile(path);
    // All runs are sent by one player, so each stage ends up with exactly one listed run.
    const Answer a = Send(token, bytes);
    ASSERT_EQ(a.status, 201) << a.body;
    const json run = a.Json();
    EXPECT_EQ(run["stage"], std::stoi(m[1]));
    EXPECT_EQ(run["mode"], m[2].str());
    EXPECT_EQ(run["passes"], std::stoi(m[3]));
    // Time is compared as a string, so the board must format it exactly as the checker does
    // ("9.0", not "9").
    EXPECT_EQ(run["time"], m[4].str());
    EXPECT_EQ(run["live"], false);
    const std::string id = std::to_string(run["id"].get<long long>());
    // The .vrp form must give back the bytes exactly as they were sent.
    EXPECT_EQ(Ask(*client_, "GET", "/api/runs/" + id + ".vrp").body, bytes);
    const json facts = Ask(*client_, "GET", "/api/runs/" + id).Json();
    EXPECT_EQ(facts["name"], "ada");
    EXPECT_EQ(facts["time"], m[4].str());
    EXPECT_EQ(facts["stage"], stage);
    // The date is in UTC to whole seconds, with a trailing Z.
    EXPECT_TRUE(std::regex_match(facts["date"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    const json list = List(stage);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], run["id"]);
    EXPECT_EQ(list[0]["time"], m[4].str());
  }
}

TEST_F(BoardApiTest, RefusesARunThatIsNotProvenWithTheCheckersReason) {
  const std::string token = NewPlayer(*client_, "eve");
  // One key changed: the run of stage 05 with its first jump pressed a pass late.
  std::string changed = CommittedReplay(5);
  const std::size_t jump = changed.find(" Right Z");
  ASSERT_NE(jump, std::string::npos);
  // Eight bytes are replaced by eight, so only the key changes and the file keeps its length.
  changed.replace(jump, 8, " Right  ");
  const std::string path = dir_.path() + "/changed.vrp";
  WriteFile(path, changed);
  const std::string checked = CheckerLine(path);
  const std::size_t verdict = checked.find("MISMATCH");
  ASSERT_NE(verdict, std::string::npos) << checked;
  const Answer a = Send(token, changed);
  EXPECT_EQ(a.status, 422);
  // The board's error must equal the checker's verdict from "MISMATCH" to the end of that line.
  EXPECT_EQ(a.Json()["error"], checked.substr(verdict, checked.find('\n', verdict) - verdict));

  // The lambda gives an empty string when `from` is missing. The guard in the loop below uses that
  // to catch an edit that no longer matches the committed file.
  auto edited = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string body;
    const char* reason;
  };
  const std::string one = CommittedReplay(1);
  // Every reason is a prefix of the expected error, and every case must be refused with 422.
  const Case cases[] = {
      {"another stage in the header", edited(one, "stage 1\n", "stage 2\n"), "MISMATCH"},
      {"another format version", edited(one, "format 1\n", "format 2\n"), "not a replay: line 4"},
      {"a run that says it died", edited(one, "outcome cleared", "outcome dead"), "not a clear"},
      {"another hash", edited(one, "hash f6df1b50f120ff9d", "hash f6df1b50f120ff9e"), "MISMATCH hash"},
      {"longer than an hour of passes", edited(one, "input\n", "input\n9000000 -\n"), "too long: 9000"},
      {"no end line", one.substr(0, one.find("end\n")), "not a replay"},
      {"not a replay at all", std::string("\x00\x01\xff garbage", 11), "not a replay"},
      {"an empty body", "", "not a replay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the empty-body case may have an empty body. Any other empty body means its edit did not
    // apply.
    ASSERT_FALSE(c.body.empty() && std::string(c.what) != "an empty body");
    const Answer r = Send(token, c.body);
    EXPECT_EQ(r.status, 422) << r.body;
    EXPECT_EQ(r.Json()["error"].get<std::string>().rfind(c.reason, 0), 0u) << r.body;
  }
  // Nothing refused may be stored, including the run whose header was edited to say stage 2.
  EXPECT_TRUE(List(1).empty());
  EXPECT_TRUE(List(2).empty());
}

TEST_F(BoardApiTest, KeepsPracticeRunsApartFromSpeedRuns) {
  const std::string token = NewPlayer(*client_, "pat");
  // A wait of 0 passes keeps the run as it is and only switches its mode to practice.
  const Answer a = Send(token, Variant(CommittedReplay(3), 0, vrp::Mode::Practice));
  ASSERT_EQ(a.status, 201) << a.body;
  EXPECT_EQ(a.Json()["mode"], "practice");
  // The default listing shows speed runs only, so the practice run appears only with
  // mode=practice.
  EXPECT_TRUE(List(3).empty());
  const json practice = List(3, "?mode=practice");
  ASSERT_EQ(practice.size(), 1u);
  EXPECT_EQ(practice[0]["id"], a.Json()["id"]);
  EXPECT_EQ(Ask(*client_, "GET", "/api/runs/" + std::to_string(a.Json()["id"].get<long long>())).Json()["mode"],
            "practice");
}

TEST_F(BoardApiTest, TheSameRunTwiceHasOneIdAndBelongsToItsFirstPlayer) {
  const std::string ada = NewPlayer(*client_, "ada"), bob = NewPlayer(*client_, "bob");
  const std::string run = CommittedReplay(4);
  const Answer first = Send(ada, run);
  ASSERT_EQ(first.status, 201) << first.body;
  // The same bytes from the same player give 200 with the first id, not a second run.
  const Answer again = Send(ada, run);
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.Json()["id"], first.Json()["id"]);
  // Other comments make other bytes, not another run.
  const Answer commented = Send(ada, "# sent again\n" + run);
  // Prefixing a "#" line changes the bytes but still maps to the stored run, so comment lines do
  // not count toward what a run is.
  EXPECT_EQ(commented.Json()["id"], first.Json()["id"]);
  const Answer taken = Send(bob, "# mine now\n" + run);
  // The same run from a second player is a conflict, and the run stays with its first sender.
  EXPECT_EQ(taken.status, 409) << taken.body;
  ASSERT_EQ(List(4).size(), 1u);
  EXPECT_EQ(List(4)[0]["name"], "ada");
}

TEST_F(BoardApiTest, ListsEachPlayersBestByTimeThenDate) {
  const std::string ada = NewPlayer(*client_, "ada"), bob = NewPlayer(*client_, "bob"),
                    cy = NewPlayer(*client_, "cy");
  const std::string base = CommittedReplay(1);
  // The first player's slower variant (30 extra passes) is sent before its faster base run, so the
  // list must keep that player's best and not their first.
  ASSERT_EQ(Send(ada, Variant(base, 30, vrp::Mode::SpeedRun)).status, 201);
  ASSERT_EQ(Send(bob, Variant(base, 10, vrp::Mode::SpeedRun)).status, 201);
  ASSERT_EQ(Send(ada, base).status, 201);
  ASSERT_EQ(Send(cy, Variant(base, 20, vrp::Mode::SpeedRun)).status, 201);
  const json list = List(1);
  // There is one entry per player, ordered by ascending passes: base, then +10, then +20.
  ASSERT_EQ(list.size(), 3u) << list.dump();
  EXPECT_EQ(list[0]["name"], "ada");
  EXPECT_EQ(list[1]["name"], "bob");
  EXPECT_EQ(list[2]["name"], "cy");
  EXPECT_LT(list[0]["passes"].get<int>(), list[1]["passes"].get<int>());
  EXPECT_LT(list[1]["passes"].get<int>(), list[2]["passes"].get<int>());
  // limit=2 keeps the first two entries of that same order.
  const json top = List(1, "?limit=2&mode=speedrun");
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1]["name"], "bob");
}

TEST_F(BoardApiTest, StoresNamesExactlyAsTyped) {
  // These names mix SQL, quoting, LIKE wildcards, placeholder syntax and non-ASCII text. The last
  // one has exactly 24 letters, the longest name allowed.
  const std::string names[] = {"x'); DROP TABLE runs;--", "\"quoted\" 'single' `back`", "100% _x_ \\ ;",
                               "ünïcødé ⏱ 名前", "$1 ?1 :name @p", "abcdefghijklmnopqrstuvwx"};
  // Each player sends a variant with a different wait (3, 6, ... 18), so no two players send the
  // same run, which would be refused with 409.
  int wait = 0;
  // byId maps each run id to the name sent with it, so the list can be checked entry by entry
  // whatever its order.
  std::map<long long, std::string> byId;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Answer made = Ask(*client_, "POST", "/api/players", json{{"name", name}}.dump());
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.Json()["name"], name);
    const Answer sent = Send(made.Json()["token"], Variant(CommittedReplay(1), wait += 3, vrp::Mode::SpeedRun));
    ASSERT_EQ(sent.status, 201) << sent.body;
    const long long id = sent.Json()["id"];
    byId[id] = name;
    EXPECT_EQ(Ask(*client_, "GET", "/api/runs/" + std::to_string(id)).Json()["name"], name);
  }
  const json list = List(1);
  ASSERT_EQ(list.size(), std::size(names));
  for (const json& entry : list) EXPECT_EQ(entry["name"], byId[entry["id"].get<long long>()]);
  // Taken as typed: the same letters in another case are another name.
  EXPECT_EQ(Ask(*client_, "POST", "/api/players", json{{"name", "X'); DROP TABLE runs;--"}}.dump()).status,
            201);
  // Sending the first name again exactly is refused with 409, while the same letters in another
  // case were accepted.
  EXPECT_EQ(Ask(*client_, "POST", "/api/players", json{{"name", names[0]}}.dump()).status, 409);
}

TEST_F(BoardApiTest, MarksARunLiveOnlyWithAnOldEnoughTicketOfItsPlayerAndStage) {
  const std::string token = NewPlayer(*client_, "liv");
  const std::string other = NewPlayer(*client_, "oth");
  // player 1 is the first player made on a fresh database. The checks on the issued ticket below
  // confirm that.
  const long long player = 1, now = board::Board::SystemMs();
  // A ticket from the board: issued just now, younger than any run.
  const Answer issued = Ask(*client_, "POST", "/api/tickets", R"({"stage": 1})", Bearer(token));
  ASSERT_EQ(issued.status, 200) << issued.body;
  // A ticket the board has only just issued is younger than any run, so it must not make a run
  // live.
  const std::string fresh = issued.Json()["ticket"];
  ASSERT_TRUE(board::ReadTicket(fresh, kKey).has_value());
  EXPECT_EQ(board::ReadTicket(fresh, kKey)->player, player);

  const std::string base = CommittedReplay(1);  // 9.0 s
  // sign makes a ticket for any player and stage, dated ageMs before now, with the test key.
  auto sign = [&](long long who, int stage, long long ageMs) {
    return board::SignTicket({who, stage, now - ageMs}, kKey);
  };
  std::string tampered = sign(player, 1, 60'000);
  // Flipping the last character changes the signed text without changing its length.
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string ticket;
    bool live;
  };
  // A run counts as live only if the ticket is valid, for this player and stage, issued at least
  // as long ago as the run lasts, and not expired. A 60 s old ticket passes; 8 s is shorter than
  // the 9.0 s run, and 25 h is expired.
  const Case cases[] = {
      {"no ticket", "", false},
      {"the board's fresh ticket", fresh, false},
      {"a ticket issued a minute ago", sign(player, 1, 60'000), true},
      {"issued just under the run's 9.0 s ago", sign(player, 1, 8'000), false},
      {"for another stage", sign(player, 2, 60'000), false},
      {"of another player", sign(2, 1, 60'000), false},
      {"expired", sign(player, 1, 25LL * 3600 * 1000), false},
      {"signed with another key", board::SignTicket({player, 1, now - 60'000}, kKey + "x"), false},
      {"tampered", tampered, false},
      {"not a ticket", "1.1.1", false},
  };
  // Each case sends a run with a different wait (2, 4, ...), so every case is stored as a new run
  // with 201.
  int wait = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = Send(token, Variant(base, wait += 2, vrp::Mode::SpeedRun), c.ticket);
    ASSERT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.Json()["live"], c.live);
    // The live flag must also be stored, not just returned in the answer to the upload.
    EXPECT_EQ(Ask(*client_, "GET", "/api/runs/" + std::to_string(a.Json()["id"].get<long long>())).Json()["live"],
              c.live);
  }
  // Player 2, the second one made, with a ticket for itself is live. This shows the "of another
  // player" case failed only because of the mismatch.
  EXPECT_EQ(Send(other, Variant(base, 99, vrp::Mode::SpeedRun), sign(2, 1, 60'000)).Json()["live"], true);
}

TEST_F(BoardApiTest, KeepsTokensAndTicketsOutOfTheLogAndTheDatabase) {
  const std::string token = NewPlayer(*client_, "sec");
  ASSERT_EQ(Send(token, CommittedReplay(7)).status, 201);
  const std::string ticket = Ask(*client_, "POST", "/api/tickets", R"({"stage": 7})", Bearer(token)).Json()["ticket"];
  // A client that puts its token in the address by mistake.
  Ask(*client_, "GET", "/api/stages/7/runs?token=" + token);
  const std::string log = server_->Log();
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find(ticket), std::string::npos);
  EXPECT_EQ(log.find(kKey), std::string::npos);
  // Requests are still logged, as method, path and status.
  EXPECT_NE(log.find("POST /api/runs 201"), std::string::npos) << log;
  // The stored files are only checked on SQLite. The server is dropped first, and the WAL file is
  // read too, because recent writes may still be there.
  if (PostgresAdmin() == nullptr) {
    server_.reset();
    std::string stored;
    for (const char* part : {"", "-wal"}) stored += ReadFile(db_ + part);
    EXPECT_EQ(stored.find(token), std::string::npos);
    // The database holds the token's hash instead of the token itself.
    EXPECT_NE(stored.find(board::TokenHash(token)), std::string::npos);
  }
}

TEST_F(BoardApiTest, MakesItsTicketKeyOnceBesideAnSqliteDatabase) {
  if (PostgresAdmin() != nullptr) GTEST_SKIP() << "on PostgreSQL the key is kept in the database";
  server_.reset();
  client_.reset();
  // No --key-file is given, so this server has to make its own key, in a file beside the database.
  Server first(db_, dir_.path() + "/first.log");
  httplib::Client c = first.Client();
  const std::string token = NewPlayer(c, "key");
  const std::string ticket = Ask(c, "POST", "/api/tickets", R"({"stage": 1})", Bearer(token)).Json()["ticket"];
  struct stat info {};
  ASSERT_EQ(stat((db_ + ".key").c_str(), &info), 0);
  // The key file may be read and written only by its owner.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string key = ReadFile(db_ + ".key");
  EXPECT_GE(key.size(), 64u);
  // The log must not contain the key. Its first 64 characters are what the test uses as the key.
  EXPECT_EQ(first.Log().find(key.substr(0, 64)), std::string::npos);
  first.Signal(SIGTERM);
  // SIGTERM is a clean stop, so the exit code is 0.
  EXPECT_EQ(first.Wait(), 0);
  // Started again: the same key, so the tickets it gave still hold.
  Server second(db_, dir_.path() + "/second.log");
  // The second server must reuse the existing key file, not write a new one.
  EXPECT_EQ(ReadFile(db_ + ".key"), key);
  EXPECT_TRUE(board::ReadTicket(ticket, key.substr(0, 64)).has_value());
}

TEST_F(BoardApiTest, RefusesAHugeBodyAndGoesOnServingBesideASlowSender) {
  const std::string token = NewPlayer(*client_, "big");
  // 2 << 20 is 2 MiB of '#'.
  const Answer huge = Send(token, std::string(2 << 20, '#'));
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(huge.Json()["error"], "the request is too large");

  // A sender that sends half a request, then nothing.
  const int slow = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(server_->port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // The header promises 1000 bytes, but only the 9 bytes of "format 1\n" follow, so the request
  // never completes.
  const std::string start = "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nformat 1\n";
  ASSERT_EQ(send(slow, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
  // Others are served meanwhile...
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Ask(*client_, "GET", "/api/stages/1/runs").status, 200);
  ASSERT_EQ(Send(token, CommittedReplay(8)).status, 201);
  // ...and the slow one is let go after the read timeout (5 s).
  timeval wait{20, 0};
  setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buffer[512];
  ssize_t got;
  std::string reply;
  while ((got = recv(slow, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(got));
  // recv gives 0 when the server closes the connection, and that must come before the test's
  // timeout.
  EXPECT_EQ(got, 0) << "the server should close the connection";
  close(slow);
  // The partial run must not have been accepted.
  EXPECT_EQ(reply.find("201"), std::string::npos) << reply;
}

TEST_F(BoardApiTest, LimitsTheRateOfWritesPerPlayerAndPerAddress) {
  // With token-rate 0.01 and address-rate 0, only the per-player limit is in force.
  Start({"--token-rate", "0.01", "--address-rate", "0"});
  const std::string token = NewPlayer(*client_, "fast");
  int allowed = 0, limited = 0;
  for (int i = 0; i < 40; ++i) {
    const int status = Ask(*client_, "POST", "/api/tickets", R"({"stage": 1})", Bearer(token)).status;
    allowed += status == 200;
    limited += status == 429;
  }
  // The first 30 requests are the burst. At 0.01 per second, none of the other 10 gets a new
  // allowance during the loop.
  EXPECT_EQ(allowed, 30);  // the burst
  EXPECT_EQ(limited, 10);
  // Another player is not held back by the first one.
  const std::string other = NewPlayer(*client_, "calm");
  EXPECT_EQ(Ask(*client_, "POST", "/api/tickets", R"({"stage": 1})", Bearer(other)).status, 200);

  // Start restarts the server with only the per-address limit. Player creation is limited by
  // address, as it carries no token.
  Start({"--token-rate", "0", "--address-rate", "0.01"});
  int made = 0, refused = 0;
  for (int i = 0; i < 70; ++i) {
    // Every name differs ("p0" to "p69"), so a refusal can only be 429, never 409.
    const int status = Ask(*client_, "POST", "/api/players", json{{"name", "p" + std::to_string(i)}}.dump()).status;
    made += status == 201;
    refused += status == 429;
  }
  // The address burst is 60, so 10 of the 70 requests are refused.
  EXPECT_EQ(made, 60);
  EXPECT_EQ(refused, 10);
  // Reads are never limited.
  EXPECT_EQ(Ask(*client_, "GET", "/api/stages/1/runs").status, 200);
}

TEST_F(BoardApiTest, FinishesTheRequestsUnderWayOnSigtermAndExitsZero) {
  const std::string token = NewPlayer(*client_, "term");
  const std::string run = CommittedReplay(9);
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(server_->port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // Connection: close makes the server close after answering, so the recv loop below ends on EOF.
  const std::string head = "POST /api/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                           "\r\nConnection: close\r\nContent-Length: " + std::to_string(run.size()) + "\r\n\r\n";
  const std::string first = head + run.substr(0, run.size() / 2);
  ASSERT_EQ(send(s, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  // The request is under way when the signal comes.
  for (int i = 0; i < 100 && server_->Log().find("POST /api/players") == std::string::npos; ++i) usleep(10'000);
  usleep(200'000);
  server_->Signal(SIGTERM);
  // The rest of the body is sent only after the signal, so the server has to keep reading a
  // request that was under way.
  usleep(300'000);
  const std::string rest = run.substr(run.size() / 2);
  ASSERT_EQ(send(s, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string reply;
  char buffer[512];
  ssize_t got;
  while ((got = recv(s, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(got));
  close(s);
  // The interrupted upload is still stored and answered with 201.
  EXPECT_EQ(reply.rfind("HTTP/1.1 201", 0), 0u) << reply;
  EXPECT_EQ(server_->Wait(), 0);
  EXPECT_NE(server_->Log().find("SIGTERM"), std::string::npos);
  // Stored: a server started again lists it.
  Start();
  EXPECT_EQ(List(9).size(), 1u);
}

}  // namespace
