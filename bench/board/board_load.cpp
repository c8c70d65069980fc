// The board's load program (bench/board/run.sh drives it):
//   board_load seed PORT PLAYERS          PLAYERS players, each with one proven run of stage 01
//   board_load submit PORT COUNT THREADS  COUNT distinct proven 30-second runs sent by THREADS
//                                         clients; prints runs/s
//   board_load prove COUNT THREADS        the same runs proven in this process alone (no HTTP,
//                                         no database); prints proofs/s and CPU ms a proof
// The runs are made before the clock starts, so making them costs the server nothing.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "board/proof.h"
#include "tests/board/board_server.h"

namespace {

using boardtest::Answer;
using boardtest::Ask;
using boardtest::Bearer;

// Distinct runs of stage 01 slowed to about 30 s (1800 passes): the player
// stands still after the first input line.
std::vector<std::string> ThirtySecondRuns(int count) {
  const std::string base = boardtest::CommittedReplay(1);
  std::vector<std::string> runs(count);
  std::vector<std::thread> makers;
  const int threads = 2;
  for (int t = 0; t < threads; ++t) {
    makers.emplace_back([&, t] {
      for (int i = t; i < count; i += threads) runs[i] = boardtest::Variant(base, 1260 + i, vrp::Mode::SpeedRun);
    });
  }
  for (std::thread& m : makers) m.join();
  return runs;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Seed(int port, int players) {
  httplib::Client c("127.0.0.1", port);
  const std::string base = boardtest::CommittedReplay(1);
  for (int i = 0; i < players; ++i) {
    const std::string token = boardtest::NewPlayer(c, "seed" + std::to_string(i));
    const Answer a = Ask(c, "POST", "/api/runs", boardtest::Variant(base, i, vrp::Mode::SpeedRun), Bearer(token));
    if (a.status != 201) {
      std::fprintf(stderr, "board_load: seeding: %d %s\n", a.status, a.body.c_str());
      return 1;
    }
  }
  std::printf("seeded %d players with a run each on stage 01\n", players);
  return 0;
}

int Submit(int port, int count, int threads) {
  const std::vector<std::string> runs = ThirtySecondRuns(count);
  httplib::Client c("127.0.0.1", port);
  const std::string token = boardtest::NewPlayer(c, "load" + std::to_string(std::time(nullptr)));
  std::atomic<int> next{0}, created{0}, other{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&] {
      httplib::Client lc("127.0.0.1", port);
      lc.set_keep_alive(true);
      // As curl does: without it each request waits for the server's delayed ACK.
      lc.set_tcp_nodelay(true);
      for (int i; (i = next++) < count;) {
        const Answer a = Ask(lc, "POST", "/api/runs", runs[i], Bearer(token));
        if (a.status == 201) ++created;
        else ++other;
      }
    });
  }
  for (std::thread& s : senders) s.join();
  const double seconds = Seconds(start);
  std::printf("submit: %d distinct 30-second runs (%d answered 201, %d otherwise) in %.2f s: %.0f proven runs/s\n",
              count, created.load(), other.load(), seconds, created / seconds);
  return other == 0 ? 0 : 1;
}

int Prove(int count, int threads) {
  const std::vector<std::string> runs = ThirtySecondRuns(count);
  std::atomic<int> next{0}, proven{0};
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> provers;
  for (int t = 0; t < threads; ++t) {
    provers.emplace_back([&] {
      for (int i; (i = next++) < count;) proven += board::ProveRun(runs[i]).ok;
    });
  }
  for (std::thread& p : provers) p.join();
  const double seconds = Seconds(start), used = CpuSeconds() - cpu;
  std::printf("prove: %d runs (%d proven) in %.2f s on %d threads: %.0f proofs/s, %.3f CPU ms a proof\n", count,
              proven.load(), seconds, threads, count / seconds, used * 1000 / count);
  return proven == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "seed") return Seed(std::stoi(a[1]), std::stoi(a[2]));
  if (a.size() == 4 && a[0] == "submit") return Submit(std::stoi(a[1]), std::stoi(a[2]), std::stoi(a[3]));
  if (a.size() == 3 && a[0] == "prove") return Prove(std::stoi(a[1]), std::stoi(a[2]));
  std::fprintf(stderr, "usage: board_load seed PORT PLAYERS | submit PORT COUNT THREADS | prove COUNT THREADS\n");
  return 2;
}
