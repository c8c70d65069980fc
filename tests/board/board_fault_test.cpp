// The board when things go wrong: killed while runs come in, its database
// stopped and started, two servers on one PostgreSQL database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <set>

#include "tests/board/board_server.h"

namespace {

using namespace boardtest;

// Distinct proven runs of stage 01 (each waits a different number of passes).
std::vector<std::string> Runs(int count, int from = 1) {
  // Variant adds i passes of waiting, so every run differs in bytes and in time while still being
  // proven.
  std::vector<std::string> runs;
  const std::string base = CommittedReplay(1);
  for (int i = from; i < from + count; ++i) runs.push_back(Variant(base, i, vrp::Mode::SpeedRun));
  return runs;
}

// Sent is shared by the sender threads. mutex guards acknowledged, and the counters are atomic so
// they can be bumped without it.
struct Sent {
  std::mutex mutex;
  // acknowledged only records runs answered 201, keyed by the id the board returned.
  std::map<long long, std::string> acknowledged;  // id -> the bytes answered 201
  std::atomic<int> answered{0}, repeated{0}, unavailable{0}, failed{0};
};

// Sends runs[i] for every i with i % threads == t, from `threads` threads.
void SendAll(int port, const std::string& token, const std::vector<std::string>& runs, int threads, Sent& sent) {
  // Thread t sends indices t, t + threads, and so on. With 4 threads, thread 1 sends runs 1, 5, 9
  // and onward, so each run is sent once.
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&, t] {
      // Each thread has its own client. The 10 s read timeout stops a thread from hanging on a
      // server that has been killed.
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(10, 0);
      for (std::size_t i = t; i < runs.size(); i += threads) {
        const Answer a = Ask(c, "POST", "/api/runs", runs[i], Bearer(token));
        if (a.status == 201) {
          std::lock_guard<std::mutex> lock(sent.mutex);
          sent.acknowledged[a.Json()["id"].get<long long>()] = runs[i];
          ++sent.answered;
        } else if (a.status == 200) {
          ++sent.repeated;
        } else if (a.status == 503) {
          ++sent.unavailable;
        } else {
          // Any other status counts as failed, including requests cut off by a killed server.
          ++sent.failed;
        }
      }
    });
  }
  for (std::thread& s : senders) s.join();
}

// Both rates are 0, so load tests are never answered 429.
std::vector<std::string> Unlimited() { return {"--token-rate", "0", "--address-rate", "0"}; }

TEST(BoardFaultTest, EveryAcknowledgedRunSurvivesAKillUnderLoad) {
  TempDir dir;
  const std::string db = FreshDatabase(dir);
  const std::vector<std::string> runs = Runs(300);
  Sent sent;
  std::string token;
  {
    Server server(db, dir.path() + "/first.log", Unlimited());
    httplib::Client c = server.Client();
    token = NewPlayer(c, "kill");
    std::thread load([&] { SendAll(server.port(), token, runs, 4, sent); });
    while (sent.answered < 60) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.Signal(SIGKILL);
    load.join();
    // A killed server reports -1 from Wait, unlike the 0 of a clean stop.
    EXPECT_EQ(server.Wait(), -1);
  }
  ASSERT_GE(sent.acknowledged.size(), 60u);
  // If every run was acknowledged, the kill landed after the load and nothing was tested.
  ASSERT_LT(sent.acknowledged.size(), runs.size()) << "the kill came too late to test anything";
  if (PostgresAdmin() == nullptr) {
    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &check), SQLITE_OK);
    char** table = nullptr;
    int rows = 0, columns = 0;
    ASSERT_EQ(sqlite3_get_table(check, "PRAGMA integrity_check", &table, &rows, &columns, nullptr), SQLITE_OK);
    // integrity_check returns one row, "ok", when the file is sound. table[0] is the column name
    // and table[1] is the first value.
    EXPECT_STREQ(table[1], "ok");
    sqlite3_free_table(table);
    sqlite3_close(check);
  }
  // A new server on the same database must give back every acknowledged run byte for byte.
  Server again(db, dir.path() + "/second.log", Unlimited());
  httplib::Client c = again.Client();
  for (const auto& [id, bytes] : sent.acknowledged) {
    EXPECT_EQ(Ask(c, "GET", "/api/runs/" + std::to_string(id) + ".vrp").body, bytes) << id;
  }
  // Nothing half-written: each stored run is whole and one that was sent.
  const std::set<std::string> all(runs.begin(), runs.end());
  int stored = 0;
  // Ids up to one past the number of runs are scanned, so a stored run with an id beyond the sent
  // count would still be found.
  for (long long id = 1; id <= static_cast<long long>(runs.size()) + 1; ++id) {
    const Answer a = Ask(c, "GET", "/api/runs/" + std::to_string(id) + ".vrp");
    if (a.status == 404) continue;
    ++stored;
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(all.count(a.body)) << id;
    EXPECT_EQ(Ask(c, "GET", "/api/runs/" + std::to_string(id)).status, 200);
  }
  // stored may be larger than acknowledged, because a run can be committed before its 201 reaches
  // the sender.
  EXPECT_GE(stored, static_cast<int>(sent.acknowledged.size()));
  // The rest can be sent again: those stored keep their id, the others are new.
  Sent rest;
  // All 300 runs are sent again. Stored ones come back 200, and the rest are stored as new.
  SendAll(again.port(), token, runs, 2, rest);
  EXPECT_EQ(rest.failed, 0);
  EXPECT_EQ(rest.repeated, stored);
  // One player sent every run, so stage 1 lists a single best entry.
  EXPECT_EQ(Ask(c, "GET", "/api/stages/1/runs").Json().size(), 1u);
}

class BoardPostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests run only when PostgreSQL is configured for them, since they need a database
    // shared by two servers or one that can be stopped.
    if (PostgresAdmin() == nullptr) GTEST_SKIP() << "needs PostgreSQL (tests/board/with_postgres.sh)";
  }
};

TEST_F(BoardPostgresTest, TwoServersOnOneDatabaseAcceptRunsAtOnce) {
  TempDir dir;
  const std::string db = FreshDatabase(dir);
  Server a(db, dir.path() + "/a.log", Unlimited()), b(db, dir.path() + "/b.log", Unlimited());
  httplib::Client ca = a.Client(), cb = b.Client();
  const std::string ada = NewPlayer(ca, "ada"), bob = NewPlayer(cb, "bob");
  // A player made on one is known to the other.
  EXPECT_EQ(Ask(cb, "POST", "/api/players", json{{"name", "ada"}}.dump()).status, 409);
  const std::vector<std::string> runs = Runs(80);
  // The 80 runs are split in half, so the two players never send the same run.
  const std::vector<std::string> first(runs.begin(), runs.begin() + 40), second(runs.begin() + 40, runs.end());
  Sent sa, sb;
  std::thread ta([&] { SendAll(a.port(), ada, first, 2, sa); });
  std::thread tb([&] { SendAll(b.port(), bob, second, 2, sb); });
  ta.join();
  tb.join();
  EXPECT_EQ(sa.answered, 40);
  EXPECT_EQ(sb.answered, 40);
  // Each lists both players, and a ticket of one holds on the other.
  for (httplib::Client* c : {&ca, &cb}) EXPECT_EQ(Ask(*c, "GET", "/api/stages/1/runs").Json().size(), 2u);
  const std::string ticket = Ask(ca, "POST", "/api/tickets", R"({"stage": 1})", Bearer(ada)).Json()["ticket"];
  EXPECT_FALSE(ticket.empty());
  const Answer sameRun = Ask(cb, "POST", "/api/runs", first[0], Bearer(bob));
  // A run already stored through one server is a conflict for another player on the other server.
  EXPECT_EQ(sameRun.status, 409);
}

TEST_F(BoardPostgresTest, AnswersUnavailableWhileTheDatabaseIsDownAndRecovers) {
  // The two environment variables hold shell commands that stop and start the database server.
  // Both are required.
  const char* stop = std::getenv("VELMORA_BOARD_TEST_PG_STOP");
  const char* start = std::getenv("VELMORA_BOARD_TEST_PG_START");
  ASSERT_TRUE(stop != nullptr && start != nullptr);
  TempDir dir;
  const std::string db = FreshDatabase(dir);
  Server server(db, dir.path() + "/board.log", Unlimited());
  httplib::Client c = server.Client();
  const std::string token = NewPlayer(c, "down");
  const std::vector<std::string> runs = Runs(400);
  std::atomic<bool> going{true};
  // next is shared by the three threads, and each run index is taken once.
  std::atomic<std::size_t> next{0};
  // createdAfter only counts runs created once restarted is set, to show the board recovers.
  std::atomic<int> created{0}, unavailable{0}, other{0}, createdAfter{0};
  std::atomic<bool> restarted{false};
  std::vector<std::thread> load;
  for (int t = 0; t < 3; ++t) {
    load.emplace_back([&] {
      httplib::Client lc("127.0.0.1", server.port());
      lc.set_read_timeout(15, 0);
      std::size_t i = next++;
      while (going && i < runs.size()) {
        const Answer a = Ask(lc, "POST", "/api/runs", runs[i], Bearer(token));
        if (a.status == 201) {
          ++created;
          if (restarted) ++createdAfter;
          i = next++;
        } else if (a.status == 503) {
          // Refused for now: the same run again shortly.
          ++unavailable;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else {
          ++other;
          i = next++;
        }
      }
    });
  }
  while (created < 20) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(std::system(stop), 0);
  const int before = unavailable;
  // The loop waits up to 5 s (500 × 10 ms) for the senders to see their first 503.
  for (int i = 0; i < 500 && unavailable == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(unavailable, before);
  const Answer down = Ask(c, "GET", "/api/stages/1/runs");
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.Json()["error"], "the database is not available; try again later");
  // The health check stays 200 while the database is down.
  EXPECT_EQ(Ask(c, "GET", "/healthz").status, 200);
  ASSERT_EQ(std::system(start), 0);
  restarted = true;
  // The loop waits up to 10 s for 10 runs created after the restart, or stops early once every run
  // has been taken.
  for (int i = 0; i < 1000 && createdAfter < 10 && next < runs.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Clearing going ends each thread's loop after its current request.
  going = false;
  for (std::thread& t : load) t.join();
  EXPECT_GE(createdAfter, 10);
  // During the outage only 201 and 503 may be answered. Any other status counts here.
  EXPECT_EQ(other, 0);
  EXPECT_EQ(Ask(c, "GET", "/api/stages/1/runs").status, 200);
}

}  // namespace
