// A best time and the record that proves it, kept as one whatever stops the
// game: kills and stalls at each step of a real save (through the files
// module's step hook), copies that find another saving, and copies cleared,
// killed and stopped at random, after which --check-save proves every
// stored time and each is the best any copy saved.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_files.h"
#include "app/startup.h"
#include "files/files.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "tests/fake_platform.h"
#include "tests/files_player.h"
#include "tests/play_pass.h"
#include "tests/save_readback.h"
#include "tests/replay_routes.h"
#include "tools/replay/check_save.h"

namespace {

namespace fs = std::filesystem;

// The game with its files at `save`, and the runs these tests play.
struct Player : FilesPlayer {
  using FilesPlayer::FilesPlayer;
  // A speed-run clear of `stage`'s route, `slower` steps right and back first
  // (stage 1: 540 passes, and 2 more for each step); the passes it took, or 0.
  int Clear(int stage, int slower = 0) {
    for (KeySet keys : vrp::MenuPasses(stage, vrp::Mode::SpeedRun)) Pass(keys);
    for (int i = 0; i < slower; ++i) {
      Pass({Key::Right});
      Pass({Key::Left});
    }
    for (const vrp::KeyRun& run : Route(stage).inputs) Pass(run.keys, run.passes);
    const int passes = s->run.isCleared ? s->run.frameCount : 0;
    Pass({Key::F2});
    Pass({}, 3);
    return passes;
  }
  void Close() {
    recorder->Close(*s);
    files.KeepLastRun(*recorder);
    files.Flush(*s);
  }
};

// What the step hook of a child does: stop or die at one step.
int gStepCount = 0;
int gStepTarget = 0;       // kill at this step (1-based), 0: never
const char* gStallAfter = nullptr;  // stop (SIGSTOP) at the first step named gStallAt after this one
const char* gStallAt = nullptr;
int gStepPipe = -1;        // the step's name goes here before the kill

void StepHook(const char* step) {
  ++gStepCount;
  if (gStallAfter != nullptr && std::strcmp(step, gStallAfter) == 0) gStallAfter = nullptr;
  if (gStallAfter == nullptr && gStallAt != nullptr && std::strcmp(step, gStallAt) == 0) {
    gStallAt = nullptr;
    ::raise(SIGSTOP);
  }
  if (gStepCount == gStepTarget) {
    if (gStepPipe >= 0) {
      const ssize_t ignored = ::write(gStepPipe, step, std::strlen(step) + 1);
      (void)ignored;
    }
    ::raise(SIGKILL);
  }
}

class SaveSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    std::string pattern = (fs::temp_directory_path() / "velmora-steps-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // What is in `dir` and its records folder, other than the game's own files.
  static std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> out;
    const std::set<std::string> own = {"save.dat", "records", "records/stage01.vrp", "records/last.vrp"};
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const std::string name = fs::relative(entry.path(), dir).string();
      if (own.count(name) == 0) out.push_back(name);
    }
    return out;
  }
  fs::path dir_;
};

constexpr double k540 = 540.0 / 60, k542 = 542.0 / 60;

// A copy killed at each step of a save in turn, over a stored best of 542
// passes with its record, as it stores 540: the next start finds a stored
// best and the record that proves it; once the save is written down in the
// copy's own files (its first four steps), it is 540 and nothing is lost.
TEST_F(SaveSteps, AKillAtEveryStepLeavesTheStoredBestWithItsRecord) {
  std::vector<std::string> steps;
  for (int target = 1; target < 40; ++target) {
    const fs::path dir = dir_ / std::to_string(target);
    fs::create_directories(dir);
    const fs::path save = dir / "save.dat";
    testing::internal::CaptureStderr();
    {
      Player earlier(save);
      ASSERT_EQ(earlier.Clear(1, 1), 542);
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ends[0]);
      gStepPipe = ends[1];
      gStepTarget = target;
      SetSaveStepHook(StepHook);
      Player p(save);
      p.Clear(1);
      p.Close();
      ::_exit(0);
    }
    ::close(ends[1]);
    char step[64] = {};
    const ssize_t got = ::read(ends[0], step, sizeof step - 1);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool killed = WIFSIGNALED(status);
    Player next(save);  // the next start finishes what the kill left
    testing::internal::GetCapturedStderr();
    SCOPED_TRACE(killed ? "killed at step " + std::to_string(target) + " (" + step + ")" : "not killed");
    if (killed) {
      ASSERT_GT(got, 0);
      steps.push_back(step);
    }
    const double stored = StoredBest(save, 1);
    EXPECT_TRUE(stored == k540 || stored == k542) << stored;
    if (!killed || target > 4) {
      EXPECT_EQ(stored, k540);
    }
    EXPECT_EQ(next.s->saved.BestTime[1], stored);
    const auto [checked, lines] = CheckSaveOutput(dir);
    EXPECT_EQ(checked, 0) << lines;
    EXPECT_NE(lines.find("stage 01 best 9.0 record 9.0 proven"), std::string::npos) << lines;
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{}) << "nothing of the save is left over";
    if (!killed) break;
  }
  // The save's steps, each killed at once: its own files, the lock, save.dat, the record, the clean-up.
  for (const char* step : {"waiting record", "waiting table", "lock", "save.dat", "rename", "record", "clean up"}) {
    EXPECT_NE(std::find(steps.begin(), steps.end(), std::string(step)), steps.end()) << step;
  }
}

// A copy stops (SIGSTOP, a stalled disk) in the middle of its save, holding
// the lock, with the slower 542; another clears 540 meanwhile: that one waits
// without writing, the stopped copy's save lands when it goes on, and then
// the faster time goes in with its own record. Stopped before save.dat's
// rename or before the record's: the same end.
TEST_F(SaveSteps, ACopyStoppedInItsSaveNeverLosesAnothersBetterTime) {
  const std::pair<const char*, const char*> stalls[] = {
      {"lock", "save.dat"}, {"save.dat", "rename"}, {"save.dat", "record"}};
  for (const auto& [after, stall] : stalls) {
    SCOPED_TRACE(std::string(stall) + " after " + after);
    const fs::path dir = dir_ / (std::string(after) + "-" + stall);
    fs::create_directories(dir);
    const fs::path save = dir / "save.dat";
    const pid_t slow = ::fork();
    if (slow == 0) {
      gStallAfter = after;
      gStallAt = stall;
      SetSaveStepHook(StepHook);
      testing::internal::CaptureStderr();
      Player a(save);
      const int passes = a.Clear(1, 1);
      a.Close();
      ::_exit(passes == 542 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(slow, &status, WUNTRACED), slow);
    ASSERT_TRUE(WIFSTOPPED(status));

    testing::internal::CaptureStderr();
    Player b(save);
    ASSERT_EQ(b.Clear(1), 540);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("is locked by another copy of the game"), std::string::npos) << said;
    EXPECT_NE(StoredBest(save, 1), k540) << "nothing written past the lock";

    ::kill(slow, SIGCONT);
    ASSERT_EQ(::waitpid(slow, &status, 0), slow);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    b.Pass({}, 30);  // tried again
    b.Close();
    EXPECT_EQ(StoredBest(save, 1), k540);
    const auto [checked, lines] = CheckSaveOutput(dir);
    EXPECT_EQ(checked, 0) << lines;
    EXPECT_NE(lines.find("stage 01 best 9.0 record 9.0 proven"), std::string::npos) << lines;
  }
}

// Copies of the game clearing stages at once, killed and stopped at random:
// afterwards (and the next start) each stored time is the best any copy
// saved or better, never better than any copy cleared, and --check-save
// proves them all. Each copy is killed at least once, a moment after a save
// it told of drawn up front, besides the kills and stops at random. Bounded
// in time; says how many saves, kills and stops it tried.
TEST_F(SaveSteps, CopiesClearedKilledAndStoppedAtRandomKeepTheBestTimesProven) {
  constexpr int kCopies = 3, kClears = 6;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  const fs::path save = dir_ / "save.dat";
  std::mt19937 random(20261217);
  // Each copy's clears, drawn up front: (stage, steps right and back first).
  std::vector<std::vector<std::pair<int, int>>> plan(kCopies);
  for (auto& clears : plan)
    for (int n = 0; n < kClears; ++n) clears.emplace_back(1 + random() % 3, random() % 3);
  // Each copy's sure kill: this many ms after it tells of this clear's save,
  // early in its plan so that the kill still finds it at work.
  struct SureKill {
    int after = 0;
    int ms = 0;
    std::chrono::steady_clock::time_point at{};
    bool armed = false, done = false;
  };
  std::vector<SureKill> sure(kCopies);
  for (SureKill& k : sure) {
    k.after = static_cast<int>(random() % 3);
    k.ms = static_cast<int>(random() % 60);
  }

  struct Copy {
    pid_t pid = -1;
    int pipe = -1;
    int next = 0;  // the first clear not yet told as saved
  };
  // A child clears from `from` on and tells (clear, passes) after each save;
  // passes 0: the run did not clear.
  const auto start = [&](int who, Copy& c) {
    int ends[2];
    if (::pipe(ends) != 0) return false;
    c.pid = ::fork();
    if (c.pid == 0) {
      ::close(ends[0]);
      std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
      (void)quiet;
      // Each clear from a fresh start of the game, which also finishes what killed copies left.
      for (int n = c.next; n < kClears; ++n) {
        Player p(save);
        const int passes = p.Clear(plan[who][n].first, plan[who][n].second);
        // Told once the save is written down: stored, or waiting in this copy's files.
        const int told[2] = {n, passes};
        if (::write(ends[1], told, sizeof told) != sizeof told) ::_exit(1);
        p.Close();
      }
      ::_exit(0);
    }
    ::close(ends[1]);
    c.pipe = ends[0];
    return c.pid > 0;
  };

  double told[kBestTimeCount] = {};  // the best each stage was told saved
  const auto better = [](double& best, double t) {
    if (t > 0.0 && (best == 0.0 || t < best)) best = t;
  };
  std::vector<Copy> copies(kCopies);
  for (int who = 0; who < kCopies; ++who) ASSERT_TRUE(start(who, copies[who]));
  int saves = 0, kills = 0, stops = 0, running = kCopies;
  while (running > 0) {
    std::vector<pollfd> watched;
    for (const Copy& c : copies) watched.push_back({c.pipe, POLLIN, 0});
    const int ready = ::poll(watched.data(), watched.size(), 20);
    ASSERT_GE(ready, 0);
    for (int who = 0; who < kCopies; ++who) {
      Copy& c = copies[who];
      if (c.pipe < 0 || watched[who].revents == 0) continue;
      int got[2];
      if (::read(c.pipe, got, sizeof got) == sizeof got) {
        ++saves;
        const double time = got[1] / 60.0;
        better(told[plan[who][got[0]].first], time);
        c.next = got[0] + 1;
        if (!sure[who].done && got[0] == sure[who].after) {
          sure[who].armed = true;
          sure[who].at = std::chrono::steady_clock::now() + std::chrono::milliseconds(sure[who].ms);
        }
        continue;
      }
      int status = 0;
      ::waitpid(c.pid, &status, 0);
      ::close(c.pipe);
      c.pipe = -1;
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "copy " << who;
        --running;
      } else {
        ASSERT_TRUE(start(who, c));
      }
    }
    // The sure kills are one a copy, so they are bounded without the deadline.
    for (int who = 0; who < kCopies; ++who) {
      SureKill& k = sure[who];
      if (!k.armed || copies[who].pipe < 0 || std::chrono::steady_clock::now() < k.at) continue;
      ::kill(copies[who].pid, SIGKILL);
      k.armed = false;
      k.done = true;
      ++kills;
    }
    if (std::chrono::steady_clock::now() > deadline) continue;  // the copies finish in peace
    const int dice = static_cast<int>(random() % 100);
    Copy& c = copies[random() % kCopies];
    if (c.pipe < 0) continue;
    if (dice < 3) {
      ::kill(c.pid, SIGKILL);
      ++kills;
    } else if (dice < 10) {
      ::kill(c.pid, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
      ::kill(c.pid, SIGCONT);
      ++stops;
    }
  }
  std::printf("random copies: %d saves told, %d kills, %d stops\n", saves, kills, stops);
  Player next(save);  // the next start finishes what kills left
  next.Close();
  for (int stage = 1; stage <= 3; ++stage) {
    SCOPED_TRACE(stage);
    const double stored = StoredBest(save, stage);
    if (told[stage] > 0.0) {
      EXPECT_GT(stored, 0.0);
      EXPECT_LE(stored, told[stage]);
    }
  }
  const auto [checked, lines] = CheckSaveOutput(dir_);
  EXPECT_EQ(checked, 0) << lines;
  EXPECT_EQ(lines.find("waiting"), std::string::npos) << lines;
  EXPECT_GT(saves, 0);
  EXPECT_GE(kills, kCopies);
}

}  // namespace
