// What the game keeps, played through real passes on the fake platform: the
// best-time file, the records that prove it, and what velmora-replay
// --check-save then says, for every way a clear and a save can go.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_files.h"
#include "tests/play_pass.h"
#include "tests/save_readback.h"
#include "app/startup.h"
#include "files/best_time_file.h"
#include "files/files.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "tests/fake_platform.h"
#include "tests/files_player.h"
#include "tests/replay_routes.h"
#include "tests/root_override.h"
#include "tools/replay/check_save.h"
#include "tools/replay/replay_file.h"

namespace {

namespace fs = std::filesystem;

vrp::Replay Load(const fs::path& path) {
  vrp::Replay replay;
  std::string error;
  EXPECT_TRUE(vrp::LoadReplayFile(path.string(), replay, error)) << path << ": " << error;
  return replay;
}

// Stage 1's committed route clears in 540 passes; a step right and back first makes it 542.
const vrp::Replay& Route540() {
  static const vrp::Replay route = Load(VELMORA_REPLAY_DIR "/stage01.vrp");
  return route;
}

// The game with its files at `saveFile`, and the runs these tests play.
struct Player : FilesPlayer {
  using FilesPlayer::FilesPlayer;
  void Menu(int stage, vrp::Mode mode) {
    for (KeySet keys : vrp::MenuPasses(stage, mode)) Pass(keys);
  }
  // Stage 1's route from its first pass; `slower` walks a step right and back first.
  void Clear(bool slower = false) {
    if (slower) {
      Pass({Key::Right});
      Pass({Key::Left});
    }
    Play(Route540());
  }
  void Play(const vrp::Replay& route) {
    for (const vrp::KeyRun& run : route.inputs) Pass(run.keys, run.passes);
  }
  void Close() {
    recorder->Close(*s);
    files.KeepLastRun(*recorder);
    files.Flush(*s, 0);
  }
};

struct Checked {
  std::string stage1;  // the line of stage 1
  int status = 0;
};

Checked CheckSave(const fs::path& dir) {
  Checked c;
  const auto [status, text] = CheckSaveOutput(dir);
  c.status = status;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("stage 01 ", 0) == 0) c.stage1 = line;
  return c;
}

class Persistence : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    std::string pattern = (fs::temp_directory_path() / "velmora-keep-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

constexpr double k540 = 540.0 / 60, k542 = 542.0 / 60;

// A stored best of `passes` with the record of the run that set it, as an
// earlier game left them: stage 1 played in that mode.
void EarlierBest(const fs::path& save, bool slower) {
  Player earlier(save);
  earlier.Menu(1, vrp::Mode::SpeedRun);
  earlier.Clear(slower);
  ASSERT_EQ(earlier.s->run.isCleared, 1);
}

TEST_F(Persistence, EveryStoredBestTimeKeepsARecordThatProvesIt) {
  struct Case {
    const char* name;
    int earlier;  // passes of an earlier speed-run best with its record (0: none)
    std::function<void(const fs::path& dir)> prepare;  // after the earlier game, before this one
    std::string save = "save.dat";                    // where this game keeps its times, under dir
    std::function<void(Player&)> play;
    std::function<void(const fs::path& dir)> restore;  // before the files are looked at
    double stored;          // stage 1's best in the file afterwards
    int recordPasses;       // records/stage01.vrp holds a clear of this many passes (0: none)
    vrp::Mode recordMode;
    const char* verdict;    // the end of --check-save's line for stage 1
    bool lastRecord = false;  // records/last.vrp is kept
  };
  const auto speedRun = [](bool slower) {
    return [slower](Player& p) {
      p.Menu(1, vrp::Mode::SpeedRun);
      p.Clear(slower);
      ASSERT_EQ(p.s->run.isCleared, 1);
    };
  };
  const auto practice = [](bool slower) {
    return [slower](Player& p) {
      p.Menu(1, vrp::Mode::Practice);
      p.Clear(slower);
      ASSERT_EQ(p.s->run.isCleared, 1);
    };
  };
  const auto none = [](const fs::path&) {};
  const Case cases[] = {
      {"speed run, first clear", 0, none, "save.dat", speedRun(false), none, k540, 540, vrp::Mode::SpeedRun, " proven"},
      {"speed run, faster", 542, none, "save.dat", speedRun(false), none, k540, 540, vrp::Mode::SpeedRun, " proven"},
      {"speed run, slower", 540, none, "save.dat", speedRun(true), none, k540, 540, vrp::Mode::SpeedRun, " proven"},
      {"speed run, equal", 540, none, "save.dat", speedRun(false), none, k540, 540, vrp::Mode::SpeedRun, " proven"},
      {"practice, first clear", 0, none, "save.dat", practice(false), none, 0.0, 0, vrp::Mode::Practice, " no record"},
      {"practice, faster", 542, none, "save.dat", practice(false), none, k540, 540, vrp::Mode::Practice, " proven"},
      {"practice, slower", 540, none, "save.dat", practice(true), none, k540, 540, vrp::Mode::SpeedRun, " proven"},
      {"practice, equal", 540, none, "save.dat", practice(false), none, k540, 540, vrp::Mode::SpeedRun, " proven"},
      {"retry, then a faster clear", 542, none, "save.dat",
       [](Player& p) {
         p.Menu(1, vrp::Mode::SpeedRun);
         p.Pass({Key::Right}, 30);
         p.Pass({Key::R});
         p.Clear();
         ASSERT_EQ(p.s->run.isCleared, 1);
       },
       none, k540, 540, vrp::Mode::SpeedRun, " proven"},
      {"a clear, then the next stage, the title and close", 0, none, "save.dat",
       [](Player& p) {
         p.Menu(1, vrp::Mode::SpeedRun);
         p.Clear();
         p.Pass({Key::Delete});
         p.Pass({Key::Right}, 20);
         p.Pass({Key::F2});
         p.Pass({}, 3);
       },
       none, k540, 540, vrp::Mode::SpeedRun, " proven", true},
      {"save.dat cannot be read", 540,
       [](const fs::path& dir) { fs::permissions(dir / "save.dat", fs::perms::owner_write); }, "save.dat",
       speedRun(true), [](const fs::path& dir) { fs::permissions(dir / "save.dat", fs::perms(0600)); }, k540, 540,
       vrp::Mode::SpeedRun, " proven"},
      {"a fresh install: no folder yet", 0, none, "data/velmora/save.dat",
       [](Player& p) {
         p.Menu(1, vrp::Mode::Practice);
         p.Pass({Key::Right}, 3);
         p.Pass({Key::Esc});
         p.Close();
       },
       none, 0.0, 0, vrp::Mode::Practice, " no record", true},
      {"save.dat cannot be written", 542,
       [](const fs::path& dir) {
         fs::create_directory(dir / "ro");
         fs::rename(dir / "save.dat", dir / "ro" / "save.dat");
         fs::create_symlink(dir / "ro" / "save.dat", dir / "save.dat");
         fs::permissions(dir / "ro", fs::perms(0555));
       },
       "save.dat", speedRun(false), none, k542, 542, vrp::Mode::SpeedRun, " proven"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = dir_ / c.name;
    fs::create_directories(dir);
    if (c.earlier != 0) EarlierBest(dir / "save.dat", c.earlier == 542);
    c.prepare(dir);
    const fs::path save = dir / c.save;
    const fs::path home = save.parent_path();
    testing::internal::CaptureStderr();
    {
      WithoutRootOverride asPlayer;
      Player p(save);
      c.play(p);
      p.Close();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    c.restore(dir);
    EXPECT_EQ(said.find("records folder"), std::string::npos) << said;
    EXPECT_EQ(StoredBest(save, 1), c.stored);
    const fs::path record = home / "records" / "stage01.vrp";
    if (c.recordPasses == 0) {
      EXPECT_FALSE(fs::exists(record));
    } else {
      const vrp::Replay r = Load(record);
      EXPECT_EQ(r.passes, c.recordPasses);
      EXPECT_EQ(r.mode, c.recordMode);
    }
    if (c.lastRecord) {
      EXPECT_TRUE(fs::exists(home / "records" / "last.vrp"));
    }
    const Checked checked = CheckSave(home);
    EXPECT_TRUE(checked.stage1.ends_with(c.verdict)) << checked.stage1;
    EXPECT_EQ(checked.status, 0) << checked.stage1;
  }
}

// Copies of the game started side by side, each with the times it read then:
// none undoes what another saved, and the record beside each time is the run
// that set it.
TEST_F(Persistence, CopiesSavingInTurnKeepEachOthersTimes) {
  const fs::path save = dir_ / "save.dat";
  Player a(save), b(save), c(save);
  a.Menu(1, vrp::Mode::SpeedRun);
  a.Clear();
  b.Menu(2, vrp::Mode::SpeedRun);
  b.Play(Route(2));
  ASSERT_EQ(b.s->run.isCleared, 1);
  EXPECT_EQ(StoredBest(save, 1), k540);
  EXPECT_EQ(StoredBest(save, 2), 755.0 / 60);
  EXPECT_EQ(b.s->saved.BestTime[1], k540) << "the time another copy saved is shown";

  // C stores its own, slower clear of stage 1; the file's better time stays, with its record.
  testing::internal::CaptureStderr();
  c.Menu(1, vrp::Mode::SpeedRun);
  c.Clear(true);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(StoredBest(save, 1), k540);
  EXPECT_EQ(StoredBest(save, 2), 755.0 / 60);
  EXPECT_EQ(c.s->saved.BestTime[1], k540);
  EXPECT_NE(said.find("stage 01: \"" + save.string() + "\" holds a better time (9.00 s) than this one (9.03 s)"),
            std::string::npos)
      << said;
  EXPECT_EQ(Load(dir_ / "records" / "stage01.vrp").passes, 540);
  EXPECT_EQ(Load(dir_ / "records" / "stage02.vrp").passes, 755);
  EXPECT_EQ(CheckSave(dir_).status, 0);
  EXPECT_TRUE(CheckSave(dir_).stage1.ends_with(" proven"));
}

// Copies saving at once, each improving stages of its own and saying on a pipe
// which time each save stored, killed at any moment and started again: every
// time a copy was told is saved stays in the file, or a better one.
TEST_F(Persistence, CopiesSavingAtOnceAndKilledLoseNoSavedTime) {
  constexpr int kCopies = 2, kSaves = 150, kKillEvery = 23;
  const fs::path save = dir_ / "save.dat";
  const auto timeOf = [](int n) { return (10 * kSaves - n) / 60.0; };  // each save beats the last
  const auto stageOf = [](int who, int n) { return 1 + who + kCopies * (n % (kStageCount / kCopies)); };
  const auto start = [&](int who, int from, int& out) {
    int ends[2];
    if (::pipe(ends) != 0) return pid_t(-1);
    const pid_t pid = ::fork();
    if (pid != 0) {
      ::close(ends[1]);
      out = ends[0];
      return pid;
    }
    ::close(ends[0]);
    GameFiles files(save.string());
    auto s = std::make_unique<GameState>();
    auto recorder = std::make_unique<vrp::RunRecorder>();
    files.ReadBestTimes(*s);
    for (int n = from; n < kSaves; ++n) {
      const int stage = stageOf(who, n);
      s->saved.BestTime[stage] = timeOf(n);
      s->events.bestStage = stage;
      // A save is done once the file holds this time or a better one. Nothing
      // is written when it already does: a copy started again redoes the saves
      // its killed forerunner made after the last one the parent had read. A
      // save that found the other copy saving waits and is tried again.
      files.KeepPass(*s, *recorder);
      while (files.Pending()) files.Flush(*s);
      const double stored = StoredBest(save, stage);
      if (!(stored > 0.0 && stored <= timeOf(n))) {
        std::fprintf(stderr, "copy %d, save %d: stage %02d holds %.6f, not %.6f or better\n", who, n, stage,
                     stored, timeOf(n));
        ::_exit(1);
      }
      if (::write(ends[1], &n, sizeof n) != sizeof n) ::_exit(1);
    }
    ::_exit(0);
  };

  double told[kBestTimeCount] = {};
  pid_t pids[kCopies];
  int pipes[kCopies];
  int next[kCopies] = {};
  for (int who = 0; who < kCopies; ++who) ASSERT_GT(pids[who] = start(who, 0, pipes[who]), 0);
  int acks = 0, kills = 0, running = kCopies;
  while (running > 0) {
    pollfd watched[kCopies];
    for (int who = 0; who < kCopies; ++who) watched[who] = {pipes[who], POLLIN, 0};
    ASSERT_GT(::poll(watched, kCopies, 60000), 0) << "the copies stopped saving";
    for (int who = 0; who < kCopies; ++who) {
      if (pipes[who] < 0 || watched[who].revents == 0) continue;
      int n = 0;
      if (::read(pipes[who], &n, sizeof n) == sizeof n) {
        told[stageOf(who, n)] = timeOf(n);
        next[who] = n + 1;
        if (++acks % kKillEvery != 0) continue;
        ::kill(pids[who], SIGKILL);  // most likely in its next save
        ++kills;
      }
      int status = 0;
      ::waitpid(pids[who], &status, 0);
      ::close(pipes[who]);
      pipes[who] = -1;
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "copy " << who << " failed a save (why: its lines above)";
        --running;
      } else {
        ASSERT_GT(pids[who] = start(who, next[who], pipes[who]), 0);
      }
    }
  }
  EXPECT_GT(kills, 5);
  EXPECT_EQ(fs::file_size(save), 168u);
  for (int stage = 1; stage < kBestTimeCount; ++stage) {
    SCOPED_TRACE(stage);
    EXPECT_GT(told[stage], 0.0);
    EXPECT_LE(StoredBest(save, stage), told[stage]);
    EXPECT_GT(StoredBest(save, stage), 0.0);
  }
}

// Another copy in the middle of a save holds the lock on the folder (stopped
// there, or on a slow disk): a save never writes past it. It waits, in memory
// and in a file of its own, without holding up the game; it is tried again
// every half second and stored with what that copy stored meanwhile once the
// lock is free; at the end it waits a little longer, then stays in its file
// for the next start, which stores it.
TEST_F(Persistence, ASaveFindingAnotherCopySavingWaitsAndNeverWritesPastIt) {
  const fs::path save = dir_ / "save.dat";
  const fs::path waiting = dir_ / ("save.dat." + std::to_string(::getpid()) + ".pending");
  GameFiles files(save.string());
  auto s = std::make_unique<GameState>();
  auto recorder = std::make_unique<vrp::RunRecorder>();
  files.ReadBestTimes(*s);
  const auto hold = [&] {
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
  };
  const auto keep = [&](int stage, double time) {
    s->saved.BestTime[stage] = time;
    s->events.bestStage = stage;
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const bool stored = files.KeepPass(*s, *recorder).bestTimes;
    const auto took = std::chrono::steady_clock::now() - start;
    s->events.bestStage = 0;
    EXPECT_LT(took, std::chrono::milliseconds(2000)) << "a save never waits out the lock (it used to wait 5 s)";
    return std::make_pair(stored, testing::internal::GetCapturedStderr());
  };
  const auto passes = [&](int n) {
    bool stored = false;
    for (int i = 0; i < n; ++i) stored = files.KeepPass(*s, *recorder).bestTimes || stored;
    return stored;
  };

  int held = hold();
  const auto [stored, said] = keep(3, 10.0);
  EXPECT_FALSE(stored);
  EXPECT_FALSE(fs::exists(save)) << "nothing written past the lock";
  EXPECT_TRUE(fs::exists(waiting));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("\"" + dir_.string() + "\" is locked by another copy of the game"), std::string::npos) << said;
  EXPECT_TRUE(files.Pending());
  // The other copy's save lands meanwhile.
  BestTimeTable theirs{};
  theirs[5] = 20.0;
  std::string error;
  ASSERT_TRUE(WriteBestTimeFile(save.c_str(), theirs, error)) << error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(passes(60)) << "still locked";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
  ::close(held);
  EXPECT_TRUE(passes(30));
  EXPECT_FALSE(files.Pending());
  EXPECT_EQ(StoredBest(save, 3), 10.0);
  EXPECT_EQ(StoredBest(save, 5), 20.0);
  EXPECT_EQ(s->saved.BestTime[5], 20.0);
  EXPECT_FALSE(fs::exists(waiting));

  // Locked to the end: the save waits in its file, and the next start stores it.
  held = hold();
  keep(4, 15.0);
  testing::internal::CaptureStderr();
  files.Flush(*s, 50);
  const std::string atEnd = testing::internal::GetCapturedStderr();
  EXPECT_NE(atEnd.find("the next start of the game stores it"), std::string::npos) << atEnd;
  EXPECT_EQ(StoredBest(save, 4), 0.0);
  ::close(held);
  auto next = std::make_unique<GameState>();
  GameFiles(save.string()).ReadBestTimes(*next);
  EXPECT_EQ(next->saved.BestTime[4], 15.0);
  EXPECT_EQ(StoredBest(save, 4), 15.0);
  EXPECT_EQ(StoredBest(save, 3), 10.0);
  EXPECT_FALSE(fs::exists(waiting));
}

}  // namespace
