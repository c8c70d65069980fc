// Records: the game's recorder through real passes on the fake platform, the
// files it keeps beside the best-time file, and velmora-replay --check-save.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/game_files.h"
#include "tests/play_pass.h"
#include "tests/save_readback.h"
#include "app/startup.h"
#include "files/best_time_file.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"
#include "tests/fake_platform.h"
#include "tests/replay_fixture.h"
#include "tests/replay_routes.h"
#include "tools/replay/check_save.h"
#include "tools/replay/replay_file.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game as the program runs it: the recorded pass, keys from the fake
// keyboard, and what each pass did kept beside the best-time file `save`.
struct Game {
  std::unique_ptr<GameState> s = std::make_unique<GameState>();
  std::unique_ptr<vrp::RunRecorder> recorder;
  GameFiles files;
  Look look;

  explicit Game(const fs::path& save, std::size_t capacity = vrp::RunRecorder::kDefaultCapacity)
      : recorder(std::make_unique<vrp::RunRecorder>(capacity)), files(save.string()) {
    StartUp(*s, look);
    files.ReadBestTimes(*s);
  }
  void Pass(KeySet keys, int times = 1) {
    fake::SetKeys(keys);
    for (int i = 0; i < times; ++i) {
      PlayRecordedPass(*s, *recorder, &look);
      files.KeepPass(*s, *recorder);
    }
  }
  // Chooses the stage and mode with real key presses from a fresh menu, Enter last.
  void Menu(int stage, vrp::Mode mode) {
    for (KeySet keys : vrp::MenuPasses(stage, mode)) Pass(keys);
  }
  void Input(const vrp::Replay& route) {
    for (const vrp::KeyRun& run : route.inputs) Pass(run.keys, run.passes);
  }
  void Close() {
    recorder->Close(*s);
    files.KeepLastRun(*recorder);
  }
};

class Records : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "velmora-records-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    save_ = dir_ / kBestTimeFile;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    ReplayTest::TearDown();
  }
  fs::path At(const char* name) const { return dir_ / name; }

  // The verdict of velmora-replay on a record.
  static std::string Check(const fs::path& path) {
    vrp::Replay replay;
    std::string error;
    if (!vrp::LoadReplayFile(path.string(), replay, error)) return "error: " + error;
    auto s = std::make_unique<GameState>();
    return vrp::Verdict(replay, vrp::RunReplay(replay, *s));
  }
  static vrp::Replay Load(const fs::path& path) {
    vrp::Replay replay;
    std::string error;
    EXPECT_TRUE(vrp::LoadReplayFile(path.string(), replay, error)) << error;
    return replay;
  }
  // --check-save on the test's folder: its output and exit status.
  std::pair<std::string, int> CheckSave() const {
    auto [status, text] = CheckSaveOutput(dir_);
    return {text, status};
  }
  fs::path dir_;
  fs::path save_;

  static std::string LineOf(const std::string& text, int stage) {
    char head[16];
    std::snprintf(head, sizeof head, "stage %02d ", stage);
    const std::size_t at = text.find(head);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
  }
};

// A speed-run clear that sets the best time keeps its run, and the run is the
// route itself: same input, same header, checked by velmora-replay and proven
// by --check-save.
TEST_F(Records, BestTimeClearWritesARecordThatChecksAndProvesTheTime) {
  const vrp::Replay route = Route(1);
  Game game(save_);
  game.Menu(1, vrp::Mode::SpeedRun);
  game.Input(route);
  ASSERT_EQ(game.s->run.isCleared, 1);

  const vrp::Replay record = Load(At("records/stage01.vrp"));
  EXPECT_EQ(record.stage, 1);
  EXPECT_EQ(record.mode, vrp::Mode::SpeedRun);
  EXPECT_EQ(record.outcome, vrp::Outcome::Cleared);
  EXPECT_EQ(record.passes, route.passes);
  EXPECT_EQ(record.hash, route.hash);
  EXPECT_EQ(record.TotalInputPasses(), route.TotalInputPasses());
  EXPECT_EQ(Check(At("records/stage01.vrp")), "OK");
  EXPECT_EQ(fs::status(At("records")).permissions() & fs::perms::all, fs::perms::owner_all);

  const auto [text, status] = CheckSave();
  EXPECT_EQ(LineOf(text, 1), "stage 01 best 9.0 record 9.0 proven");
  EXPECT_EQ(LineOf(text, 2), "stage 02 best -.- record -.- no record");
  EXPECT_EQ(status, 0) << text;
}

// The records folder follows the best-time file, wherever that is kept.
TEST_F(Records, RecordsGoBesideTheBestTimeFile) {
  Game game(At("data/velmora/save.dat"));
  game.Menu(1, vrp::Mode::SpeedRun);
  game.Input(Route(1));
  game.Close();
  EXPECT_TRUE(fs::exists(At("data/velmora/save.dat")));
  EXPECT_TRUE(fs::exists(At("data/velmora/records/stage01.vrp")));
  EXPECT_TRUE(fs::exists(At("data/velmora/records/last.vrp")));
  EXPECT_FALSE(fs::exists(At("records")));
}

// Which clears keep a record, and what the best time and the old record do.
TEST_F(Records, OnlyAClearThatStoresABestTimeWritesItsRecord) {
  struct Case {
    const char* name;
    vrp::Mode mode;
    double storedBest;  // before the clear of 540 passes
    bool written;
    bool leaveAtClear = false;  // a key that leaves the stage pressed in the pass of the clear
    Key leaveKey = Key::R;
  };
  const Case cases[] = {
      {"first speed-run clear", vrp::Mode::SpeedRun, 0.0, true},
      {"faster than the stored time", vrp::Mode::SpeedRun, 541.0 / 60, true},
      {"slower than the stored time", vrp::Mode::SpeedRun, 539.0 / 60, false},
      {"equal to the stored time", vrp::Mode::SpeedRun, 540.0 / 60, false},
      {"practice clear that stores a time", vrp::Mode::Practice, 600.0 / 60, true},
      {"practice clear slower than the stored time", vrp::Mode::Practice, 539.0 / 60, false},
      {"R pressed in the pass of the clear", vrp::Mode::SpeedRun, 0.0, true, true},
      {"F2 pressed in the pass of a practice clear", vrp::Mode::Practice, 600.0 / 60, true, true, Key::F2},
  };
  const vrp::Replay route = Route(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(At("records"));
    fs::create_directory(At("records"));
    { std::ofstream(At("records/stage01.vrp")) << "old record\n"; }
    Game game(save_);
    game.s->saved.BestTime[1] = c.storedBest;
    game.Menu(1, c.mode);
    if (c.leaveAtClear) {
      // The run ended before that pass; its record is the run with the clear played again.
      vrp::Replay cut = route;
      vrp::KeyRun last = cut.inputs.back();
      cut.inputs.back().passes -= 1;
      last.passes = 1;
      last.keys.Add(c.leaveKey);
      testing::internal::CaptureStderr();
      game.Input(cut);
      game.Pass(last.keys);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(said, "");
      EXPECT_EQ(game.s->menu.stageNumber, c.leaveKey == Key::R ? 2 : 0) << "the clear moved on";
    } else {
      game.Input(route);
      ASSERT_EQ(game.s->run.isCleared, 1);
    }
    const std::string now = ReadFile(At("records/stage01.vrp"));
    if (c.written) {
      EXPECT_EQ(game.s->saved.BestTime[1], 540.0 / 60);
      EXPECT_EQ(Check(At("records/stage01.vrp")), "OK");
      EXPECT_EQ(Load(At("records/stage01.vrp")).mode, c.mode);
      const auto [text, status] = CheckSave();
      EXPECT_EQ(LineOf(text, 1), "stage 01 best 9.0 record 9.0 proven");
    } else {
      EXPECT_EQ(now, "old record\n");
    }
  }
}

// A run entered by retry or by the next-stage key starts where the title menu
// does not leave a game; its record says how it started and still checks.
TEST_F(Records, RunsEnteredByRetryOrNextStageKeepRecordsThatCheck) {
  const vrp::Replay one = Route(1), two = Route(2);
  Game game(save_);
  game.Menu(1, vrp::Mode::SpeedRun);
  game.Pass({Key::Right}, 30);
  game.Pass({Key::LShift, Key::Right});  // a slow step: its drift is pending at the retry
  game.Pass({Key::R, Key::Right});
  game.Input(one);
  ASSERT_EQ(game.s->run.isCleared, 1);
  vrp::Replay record = Load(At("records/stage01.vrp"));
  EXPECT_EQ(record.start.entry, RunEntry::Retry);
  EXPECT_EQ(record.start.visit.retryCount, 1);
  EXPECT_TRUE(record.start.heldGiven);
  EXPECT_EQ(record.passes, 540);
  EXPECT_EQ(Check(At("records/stage01.vrp")), "OK");

  game.Pass({Key::Delete});  // next stage
  game.Input(two);
  ASSERT_EQ(game.s->run.isCleared, 1);
  ASSERT_EQ(game.s->menu.stageNumber, 2);
  record = Load(At("records/stage02.vrp"));
  EXPECT_EQ(record.start.entry, RunEntry::Next);
  EXPECT_EQ(record.start.menu.menuStage, 1);
  EXPECT_EQ(Check(At("records/stage02.vrp")), "OK");

  const auto [text, status] = CheckSave();
  EXPECT_EQ(LineOf(text, 1), "stage 01 best 9.0 record 9.0 proven");
  EXPECT_EQ(LineOf(text, 2), "stage 02 best 12.6 record 12.6 proven");
  EXPECT_EQ(status, 0) << text;
}

// A replay played as the player's own keys (as the web page's check plays it)
// is recorded as the player's runs are, drawing off: its start fields go in
// before the recorder takes the run's start, so a record of a run entered by
// retry, played again, keeps a record that still checks.
TEST_F(Records, ReplayPlayedAsThePlayersKeysKeepsARecordThatChecks) {
  {
    Game first(save_);
    first.Menu(1, vrp::Mode::SpeedRun);
    first.Pass({Key::Right}, 30);
    first.Pass({Key::LShift, Key::Right});
    first.Pass({Key::R, Key::Right});
    first.Input(Route(1));
  }
  const vrp::Replay retried = Load(At("records/stage01.vrp"));
  ASSERT_EQ(retried.start.visit.retryCount, 1);
  ASSERT_TRUE(retried.start.heldGiven);
  fs::remove_all(At("records"));
  fs::remove(save_);

  Game player(save_);
  auto play = [&](KeySet keys, const vrp::Replay* start) {
    vrp::RecordedStep(*player.s, *player.recorder, keys, start);
    player.files.KeepPass(*player.s, *player.recorder);
  };
  const auto menu = vrp::MenuPasses(1, vrp::Mode::SpeedRun);
  for (std::size_t i = 0; i < menu.size(); ++i) {
    play(menu[i], i + 1 == menu.size() ? &retried : nullptr);
  }
  for (const vrp::KeyRun& run : retried.inputs) {
    for (long long i = 0; i < run.passes; ++i) play(run.keys, nullptr);
  }
  ASSERT_EQ(player.s->run.isCleared, 1);
  const vrp::Replay record = Load(At("records/stage01.vrp"));
  EXPECT_EQ(record.start.visit.retryCount, 1);
  EXPECT_TRUE(record.start.heldGiven);
  EXPECT_EQ(record.hash, retried.hash);
  EXPECT_EQ(Check(At("records/stage01.vrp")), "OK");
}

// The last finished run, whatever its end, is kept when the game closes; the
// state carried in from earlier runs (the map a wide stage left, a low jump,
// a slow step, the cursor, a key held through the menu) goes into its start.
TEST_F(Records, LastRunOfAnyEndIsKeptAndCarriedStateChecks) {
  struct Case {
    const char* name;
    KeySet endKeys;  // pressed after some walking; none = the window closes
    vrp::Outcome outcome;
  };
  const Case cases[] = {
      {"given up", {Key::Esc}, vrp::Outcome::Dead},
      {"back to the title", {Key::F2}, vrp::Outcome::Running},
      {"window closed", {}, vrp::Outcome::Running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(At("records"));
    Game game(save_);
    // Stage 10 in practice: its columns past stage 3's width stay in the map.
    game.Menu(10, vrp::Mode::Practice);
    game.Pass({});
    game.Pass({Key::LCtrl, Key::Z});
    game.Pass({Key::LShift, Key::Left});
    ASSERT_EQ(game.s->run.isDead, 0);
    ASSERT_EQ(game.s->move.jumpHeight, 45);
    ASSERT_EQ(game.s->move.walkSpeed, 1);
    game.Pass({Key::End});
    game.Pass({});
    // Stage 3 with the cursor left on the mode line and Z held through Enter.
    for (int i = 0; i < 7; ++i) {
      game.Pass({Key::Left});
      game.Pass({});
    }
    game.Pass({Key::Down});
    game.Pass({Key::Z}, 20);
    game.Pass({Key::Z, Key::Enter});
    game.Pass({Key::Right}, 3);  // short of the spike at column 4
    game.Pass({Key::Z}, 2);
    if (!c.endKeys.empty()) {
      game.Pass(c.endKeys);
      game.Pass({}, 5);
    }
    game.Close();

    const vrp::Replay last = Load(At("records/last.vrp"));
    EXPECT_EQ(last.stage, 3);
    EXPECT_EQ(last.outcome, c.outcome);
    EXPECT_EQ(last.start.menu.menuRow, 1);
    EXPECT_TRUE(last.start.heldGiven);
    EXPECT_EQ(last.start.move.jumpHeight, 45);
    bool leftover = false;
    for (const auto& row : last.start.leftover)
      for (int col = 48; col < kMapStorageCols; ++col) leftover = leftover || row[col] != 0;
    EXPECT_TRUE(leftover) << "stage 10's columns past stage 3's width";
    EXPECT_EQ(Check(At("records/last.vrp")), "OK");
  }
}

// A link planted in the records folder is replaced by the record, never
// written through: save.dat and any other file it names stay as they are.
TEST_F(Records, ALinkInTheRecordsFolderIsReplacedNotWrittenThrough) {
  fs::create_directory(At("records"));
  { std::ofstream(At("other")) << "not the game's\n"; }
  fs::create_symlink("../save.dat", At("records/stage01.vrp"));
  fs::create_symlink("../other", At("records/last.vrp"));
  Game game(save_);
  game.Menu(1, vrp::Mode::SpeedRun);
  game.Input(Route(1));
  ASSERT_EQ(game.s->run.isCleared, 1);
  game.Close();

  EXPECT_EQ(fs::file_size(save_), kBestTimeFileBytes);
  auto reread = std::make_unique<GameState>();
  GameFiles(save_.string()).ReadBestTimes(*reread);
  EXPECT_EQ(reread->saved.BestTime[1], 540.0 / 60);
  EXPECT_EQ(ReadFile(At("other")), "not the game's\n");
  for (const char* name : {"records/stage01.vrp", "records/last.vrp"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::is_symlink(At(name)));
    EXPECT_EQ(Load(At(name)).passes, 540);
  }
  EXPECT_EQ(CheckSave().second, 0) << CheckSave().first;
}

// A record that cannot be written costs nothing else: the best time is stored,
// the old record (which proves another time) goes, one line says why, and the
// game plays on.
TEST_F(Records, FailedRecordWriteKeepsTheBestTimeAndNotTheOldRecord) {
  fs::create_directory(At("records"));
  { std::ofstream(At("records/stage01.vrp")) << "old record\n"; }
  Game game(save_);
  game.s->saved.BestTime[1] = 600.0 / 60;
  game.Menu(1, vrp::Mode::SpeedRun);
  const vrp::Replay route = Route(1);
  vrp::Replay allButLast = route;
  allButLast.inputs.back().passes -= 1;
  game.Input(allButLast);
  ASSERT_EQ(game.s->run.isCleared, 0);

  // Files may grow only to the size of the best-time file: the record's write fails as on a full disk.
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  small.rlim_cur = 200;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  testing::internal::CaptureStderr();
  const vrp::KeyRun& last = route.inputs.back();
  game.Pass(last.keys);
  const std::string said = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(game.s->run.isCleared, 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("records/stage01.vrp"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(At("records/stage01.vrp"))) << "never an old record beside a new time";
  EXPECT_EQ(fs::file_size(save_), kBestTimeFileBytes);
  auto reread = std::make_unique<GameState>();
  GameFiles(save_.string()).ReadBestTimes(*reread);
  EXPECT_EQ(reread->saved.BestTime[1], 540.0 / 60);
  EXPECT_TRUE(fs::is_empty(At("records"))) << "no temporary file is left";
  EXPECT_EQ(CheckSave().second, 1) << "a stored time with no record";
  game.Pass({Key::R});
  game.Pass({Key::Right}, 10);
  EXPECT_EQ(game.s->menu.stageNumber, 2) << "the game plays on";
}

// A run with more key changes than the buffer holds is not kept (one line on
// stderr); the runs before and after it are.
TEST_F(Records, RunLongerThanTheBufferIsNotKept) {
  Game game(save_, 8);
  game.Menu(4, vrp::Mode::Practice);
  game.Pass({Key::Right}, 3);
  game.Pass({Key::Esc});
  ASSERT_TRUE(game.recorder->HasFinished());
  const vrp::RecordedRun kept = game.recorder->Finished();
  EXPECT_EQ(kept.count, 2u);

  game.Pass({Key::R});
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i) {
    game.Pass({Key::Right});
    game.Pass({});
  }
  game.Pass({Key::Esc});
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("longer than the recording buffer"), std::string::npos) << said;
  EXPECT_EQ(game.recorder->Finished().header.start.entry, RunEntry::Title) << "the earlier run stays the last kept";

  game.Pass({Key::R});
  game.Pass({Key::Left}, 4);
  game.Close();
  const vrp::Replay last = Load(At("records/last.vrp"));
  EXPECT_EQ(last.start.entry, RunEntry::Retry);
  EXPECT_EQ(last.start.visit.retryCount, 4) << "two give-ups, each followed by R";
  EXPECT_EQ(Check(At("records/last.vrp")), "OK");
}

// --check-save judges every stage: proven, no record, and each kind of mismatch.
TEST_F(Records, CheckSaveProvesOrRejectsEachStoredTime) {
  auto copy = [this](int from, int to, const std::function<void(std::string&)>& edit = {}) {
    const fs::path at = dir_ / "records" / vrp::RecordName(to);
    std::string text = ReadFile((fs::path(VELMORA_REPLAY_DIR) / vrp::RecordName(from)).string());
    if (edit) edit(text);
    std::ofstream(at, std::ios::binary) << text;
  };
  auto replaceOnce = [](std::string from, std::string to) {
    return [from, to](std::string& text) {
      const std::size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, from.size(), to);
    };
  };
  fs::create_directory(At("records"));
  auto s = std::make_unique<GameState>();
  s->saved.BestTime[1] = 540.0 / 60;
  s->saved.BestTime[2] = 755.0 / 60;
  s->saved.BestTime[3] = 1116.0 / 60;
  s->saved.BestTime[4] = 1000.0 / 60;
  s->saved.BestTime[5] = 700.0 / 60;
  s->saved.BestTime[7] = 542.0 / 60;
  std::string error;
  ASSERT_TRUE(WriteBestTimeFile(save_.c_str(), s->saved.BestTime, error)) << error;
  copy(1, 1);                                                        // proven
  copy(2, 2, replaceOnce("\n40 Right", "\n39 Right"));               // input tampered
  copy(1, 3);                                                        // a record of another stage
  copy(4, 4, replaceOnce("passes 1129", "passes 1000"));            // header made faster
  copy(5, 5);                                                        // slower than the stored time
  copy(6, 6);                                                        // no stored time
  // stage 7: a stored time with no record

  const auto [text, status] = CheckSave();
  const std::pair<int, std::string> expected[] = {
      {1, "stage 01 best 9.0 record 9.0 proven"},
      {2, "stage 02 best 12.6 record 12.6 MISMATCH replay "},
      {3, "stage 03 best 18.6 record 9.0 MISMATCH the record is of stage 1"},
      {4, "stage 04 best 16.7 record 16.7 MISMATCH replay passes: expected 1000, got 1129"},
      {5, "stage 05 best 11.7 record 12.7 MISMATCH time differs"},
      {6, "stage 06 best -.- record 25.7 MISMATCH time differs"},
      {7, "stage 07 best 9.0 record -.- no record"},
      {8, "stage 08 best -.- record -.- no record"},
  };
  for (const auto& [stage, line] : expected) {
    EXPECT_EQ(LineOf(text, stage).substr(0, line.size()), line) << text;
  }
  EXPECT_EQ(status, 1);
}

// A stored time that no record proves fails --check-save, unless the caller
// asks for the old, lenient answer.
TEST_F(Records, CheckSaveFailsOnAStoredTimeWithNoRecordUnlessAllowed) {
  fs::create_directory(At("records"));
  BestTimeTable times{};
  times[1] = 540.0 / 60;
  times[7] = 542.0 / 60;
  std::string error;
  ASSERT_TRUE(WriteBestTimeFile(save_.c_str(), times, error)) << error;
  std::ofstream(At("records/stage01.vrp"), std::ios::binary) << ReadFile(VELMORA_REPLAY_DIR "/stage01.vrp");
  const auto [text, status] = CheckSave();
  EXPECT_EQ(LineOf(text, 7), "stage 07 best 9.0 record -.- no record");
  EXPECT_EQ(status, 1);
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(vrp::CheckSave(dir_.string(), out, vrp::MissingRecord::Allowed), 0);
  std::fclose(out);
}

}  // namespace
