// The ghost: a stage's record raced beside the player by the game's own pass,
// through the game's loop on the fake platform.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/game_files.h"
#include "app/ghost_race.h"
#include "app/loop.h"
#include "tests/play_pass.h"
#include "app/startup.h"
#include "player/player.h"
#include "replay/ghost.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"
#include "tests/fake_platform.h"
#include "tests/replay_fixture.h"
#include "tests/replay_routes.h"
#include "tools/replay/replay_file.h"

namespace {

namespace fs = std::filesystem;

// Where a run's character is in its stage, and what it shows.
struct Place {
  int mapX, y, sprite, frameCount;
  friend bool operator==(const Place&, const Place&) = default;
};
Place PlaceOf(const GameState& s) { return {s.player.playerX - s.player.scrollX, s.player.playerY, s.player.spriteIndex, s.run.frameCount}; }

// The game as the program runs it (RunLoopPass), its files in `folder`.
struct Game {
  std::unique_ptr<GameState> s = std::make_unique<GameState>();
  std::unique_ptr<vrp::RunRecorder> recorder = std::make_unique<vrp::RunRecorder>();
  GameFiles files;
  GhostRace race;
  std::vector<Place> places;          // the player's, after each pass
  std::vector<std::uint64_t> hashes;  // the player's, after each pass
  std::vector<Place> ghostPlaces;     // the ghost's, as the next pass draws it
  bool draw = true;
  Look look;

  explicit Game(const fs::path& folder, bool ghost = false)
      : files((folder / "save.dat").string()), race((folder / "records").string()) {
    StartUp(*s, look);
    files.ReadBestTimes(*s);
    race.SetShown(ghost);
  }
  void Pass(KeySet keys, int times = 1) {
    fake::SetKeys(keys);
    for (int i = 0; i < times; ++i) {
      RunLoopPass(*s, *recorder, files, race, draw ? &look : nullptr);
      places.push_back(PlaceOf(*s));
      hashes.push_back(vrp::StateHash(*s));
      const GameState* ghost = race.Drawn();
      if (ghost != nullptr) ghostPlaces.push_back(PlaceOf(*ghost));
    }
  }
  void Menu(int stage) {
    for (KeySet keys : vrp::MenuPasses(stage, vrp::Mode::SpeedRun)) Pass(keys);
  }
  void Input(const vrp::Replay& route) {
    for (const vrp::KeyRun& run : route.inputs) Pass(run.keys, run.passes);
  }
};

class GhostTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "velmora-ghost-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    ReplayTest::TearDown();
  }
  fs::path Record(int stage) const { return dir_ / "records" / vrp::RecordName(stage); }
  fs::path dir_;
};

// The ghost of a record moves exactly as the run that made it: the player's
// own run, pass for pass, on a still stage, one with a wall that advances, the
// wide stage with every kind of script, and a stage entered by the next-stage
// key after a clear (its start fields carry what that entry left).
TEST_F(GhostTest, GhostMovesAsTheRecordedRunDidPassForPass) {
  struct Case {
    const char* name;
    std::vector<int> stages;  // played one after another, each after the clear of the one before
  };
  const Case cases[] = {
      {"still stage", {1}},
      {"advancing wall", {7}},
      {"wide stage with walls, runners and lifting spikes", {20}},
      {"entered by the next-stage key", {7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "records");
    fs::remove(dir_ / "save.dat");
    Game game(dir_);
    game.Menu(c.stages.front());
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < c.stages.size(); ++i) {
      if (i > 0) {
        ASSERT_EQ(game.s->run.isCleared, 1);
        game.Pass({Key::R});
      }
      runStart = game.places.size();
      game.Input(Route(c.stages[i]));
    }
    const int stage = c.stages.back();
    ASSERT_EQ(game.s->menu.stageNumber, stage);
    ASSERT_EQ(game.s->run.isCleared, 1) << "the raced run clears and so keeps its record";

    vrp::Replay record;
    std::string error;
    ASSERT_TRUE(vrp::LoadReplayFile(Record(stage).string(), record, error)) << error;
    if (c.stages.size() > 1) {
      EXPECT_EQ(record.start.entry, RunEntry::Next);
    }

    auto ghost = std::make_unique<vrp::Ghost>();
    ASSERT_EQ(vrp::LoadGhost(*ghost, record, stage), "");
    ghost->Restart();
    const long long passes = record.TotalInputPasses();
    ASSERT_LE(runStart + passes, game.places.size());
    // It waits where its run first moved until its clock is started.
    const long long wait = ghost->WaitPasses();
    ASSERT_EQ(ghost->PassesDone(), wait);
    ASSERT_EQ(ghost->State().run.timerStarted, 0);
    if (wait > 0) {
      ASSERT_EQ(PlaceOf(ghost->State()), game.places[runStart + wait - 1]);
    }
    ghost->Step();
    ASSERT_EQ(ghost->PassesDone(), wait);
    ghost->StartClock();
    for (long long p = wait; p < passes; ++p) {
      ghost->Step();
      ASSERT_EQ(PlaceOf(ghost->State()), game.places[runStart + p]) << "input pass " << p + 1;
    }
    EXPECT_TRUE(ghost->Ended());
    EXPECT_EQ(ghost->State().run.isCleared, 1);
    // Past its end the ghost stays where its run ended.
    const std::uint64_t atEnd = vrp::StateHash(ghost->State());
    ghost->Step();
    EXPECT_EQ(vrp::StateHash(ghost->State()), atEnd);
  }
}

// Racing the ghost changes nothing of the player's run: the same keys give
// the same state after every pass, the same best time and the same files,
// with the ghost shown or not. The ghost is the first run, drawn translucent
// through the player's scroll before the player.
TEST_F(GhostTest, PlayersRunIsTheSameWithTheGhostOnOrOff) {
  const vrp::Replay route = Route(7);
  const std::size_t menuPasses = vrp::MenuPasses(7, vrp::Mode::SpeedRun).size();
  auto play = [&](const fs::path& folder, bool ghost) {
    fs::create_directories(folder);
    fake::Reset();  // the same picture handles in both games
    auto game = std::make_unique<Game>(folder, ghost);
    game->draw = false;
    game->Menu(7);
    game->Input(route);
    EXPECT_EQ(game->s->run.isCleared, 1);
    game->Pass({Key::F2});  // back to the title, where stage 7 and speed-run mode stay chosen
    game->Pass({});
    game->draw = true;
    fake::ClearCalls();
    game->Pass({Key::Enter});
    EXPECT_EQ(game->s->menu.stageNumber, 7);
    EXPECT_EQ(game->s->menu.speedRunMode, 1);
    // A run that waits before the same route: the ghost is ahead all the way.
    game->Pass({}, 30);
    game->Input(route);
    return game;
  };
  const auto off = play(dir_ / "off", false);
  const std::vector<DrawCall> offCalls = fake::Calls();
  const auto on = play(dir_ / "on", true);
  const std::vector<DrawCall> onCalls = fake::Calls();

  EXPECT_EQ(on->hashes, off->hashes);
  EXPECT_EQ(on->s->saved.BestTime[7], off->s->saved.BestTime[7]);
  EXPECT_EQ(on->s->saved.BestTime[7], route.passes / 60.0);
  auto text = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(text(dir_ / "on/save.dat"), text(dir_ / "off/save.dat"));
  EXPECT_EQ(text(dir_ / "on/records/stage07.vrp"), text(dir_ / "off/records/stage07.vrp"));

  // The ghost is the first run, from the pass after Enter: it shows its start
  // in that pass and waits there through the player's 30 still passes, then
  // shows each of its passes one pass later, on the player's clock.
  const vrp::Replay record = [&] {
    vrp::Replay r;
    std::string error;
    EXPECT_TRUE(vrp::LoadReplayFile((dir_ / "on/records/stage07.vrp").string(), r, error)) << error;
    return r;
  }();
  EXPECT_TRUE(off->ghostPlaces.empty());
  const long long passes = record.TotalInputPasses();
  ASSERT_EQ(on->ghostPlaces.size(), static_cast<std::size_t>(1 + 30 + route.TotalInputPasses()));
  for (int p = 0; p <= 30; ++p) {
    ASSERT_EQ(on->ghostPlaces[p], on->ghostPlaces.front()) << "waiting pass " << p;
  }
  EXPECT_EQ(on->ghostPlaces.front().mapX, kStartX);
  EXPECT_EQ(on->ghostPlaces.front().frameCount, 0);
  for (long long p = 0; p + 31 < static_cast<long long>(on->ghostPlaces.size()); ++p) {
    const Place& expected = on->places[menuPasses + std::min(p, passes - 1)];
    ASSERT_EQ(on->ghostPlaces[p + 31], expected) << "ghost pass " << p + 1;
  }

  // Drawn: the only difference in the draw calls is the ghost, each a
  // translucent character between the map and the player.
  ASSERT_GT(onCalls.size(), offCalls.size());
  std::vector<DrawCall> withoutGhost;
  int ghosts = 0;
  for (std::size_t i = 0; i < onCalls.size(); ++i) {
    const DrawCall& c = onCalls[i];
    if (c.kind == CallKind::SetBlendMode && c.mode == 1 && c.param == kGhostOpacity) {
      ASSERT_LT(i + 2, onCalls.size());
      EXPECT_EQ(onCalls[i + 1].kind, CallKind::DrawImage);
      EXPECT_EQ(onCalls[i + 2].kind, CallKind::SetBlendMode);
      EXPECT_EQ(onCalls[i + 2].mode, 0);
      ++ghosts;
      i += 2;
      continue;
    }
    withoutGhost.push_back(c);
  }
  EXPECT_GT(ghosts, 100);
  ASSERT_EQ(withoutGhost.size(), offCalls.size());
  for (std::size_t i = 0; i < offCalls.size(); ++i) {
    EXPECT_EQ(withoutGhost[i].kind, offCalls[i].kind) << i;
    EXPECT_EQ(withoutGhost[i].handle, offCalls[i].handle) << i;
    EXPECT_EQ(withoutGhost[i].x, offCalls[i].x) << i;
  }
}

// Records that do not check show no ghost, each with one line on stderr; a
// missing one shows none and says nothing. The race goes on without it.
TEST_F(GhostTest, RecordsThatDoNotCheckShowNoGhost) {
  const vrp::Replay route = Route(1);
  const std::string good = vrp::FormatReplay(route, {});
  std::string tampered = good;  // one key of the input changed: the run no longer ends as its header says
  const std::size_t at = tampered.find("\ninput\n");
  ASSERT_NE(at, std::string::npos);
  tampered.replace(tampered.find(" Right", at), 6, " Left ");
  std::string badHash = good;
  badHash.replace(badHash.find("hash ") + 5, 1, badHash[badHash.find("hash ") + 5] == '1' ? "2" : "1");
  const std::string otherStage = vrp::FormatReplay(Route(2), {});

  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* said;  // in the stderr line; nullptr: nothing said
  };
  const Case cases[] = {
      {"missing", nullptr, nullptr},
      {"of another stage", otherStage.c_str(), "the record is of stage 2"},
      {"input changed", tampered.c_str(), "MISMATCH"},
      {"hash changed", badHash.c_str(), "MISMATCH hash"},
      {"not a replay", "format 1\nstage 1\n", "line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "records");
    fs::create_directories(dir_ / "records");
    if (c.text != nullptr) std::ofstream(Record(1), std::ios::binary) << c.text;
    Game game(dir_, true);
    ::testing::internal::CaptureStderr();
    game.Menu(1);
    game.Pass({Key::Right}, 20);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(game.race.Drawn(), nullptr);
    EXPECT_EQ(game.s->menu.stageNumber, 1);
    if (c.said == nullptr) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }

  // The same holds for a record named on the command line; a good one races on its own stage only.
  std::ofstream(dir_ / "friend.vrp", std::ios::binary) << badHash;
  GhostRace race("");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(race.UseRecord((dir_ / "friend.vrp").string()));
  EXPECT_FALSE(race.UseRecord((dir_ / "none.vrp").string()));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  std::ofstream(dir_ / "friend.vrp", std::ios::binary) << good;
  EXPECT_TRUE(race.UseRecord((dir_ / "friend.vrp").string()));
  for (int stage : {2, 1}) {
    Game game(dir_, true);
    ASSERT_TRUE(game.race.UseRecord((dir_ / "friend.vrp").string()));
    game.Menu(stage);
    EXPECT_EQ(game.race.Drawn() != nullptr, stage == 1) << "stage " << stage;
  }
}

// A record of `stage` whose run stands still for `wait` passes before the
// committed route, its header made to match what that run does.
vrp::Replay WaitingRecord(int stage, int wait) {
  vrp::Replay record = Route(stage);
  if (wait > 0) record.inputs.insert(record.inputs.begin(), vrp::KeyRun{wait, {}});
  auto scratch = std::make_unique<GameState>();
  const vrp::RunSummary run = vrp::RunReplay(record, *scratch);
  record.passes = run.frameCount;
  record.hash = run.hash;
  record.outcome = run.outcome;
  return record;
}

// The ghost runs on the player's clock: however long the record's run or the
// player waited before the first move, both timers read the same at every
// pass once the player moves, and before that the ghost holds at its first
// move. A retry starts it over with the player.
TEST_F(GhostTest, GhostAndPlayerClocksAgreeWhateverEitherWaited) {
  const vrp::Replay route = Route(1);
  for (int recordWait : {0, 1, 120}) {
    const vrp::Replay record = WaitingRecord(1, recordWait);
    ASSERT_EQ(record.outcome, vrp::Outcome::Cleared);
    fs::remove_all(dir_ / "records");
    fs::create_directories(dir_ / "records");
    std::ofstream(Record(1), std::ios::binary) << vrp::FormatReplay(record, {});
    for (int playerWait : {0, 1, 120}) {
      SCOPED_TRACE("record waits " + std::to_string(recordWait) + ", player waits " + std::to_string(playerWait));
      fs::create_directories(dir_ / "elsewhere");
      Game game(dir_ / "elsewhere", true);  // its own records folder is not the one raced
      ASSERT_TRUE(game.race.UseRecord(Record(1).string()));
      game.draw = false;
      game.Menu(1);
      // Two tries: one given up half way with a retry, then one to the goal.
      for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "first try" : "after a retry");
        const GameState* ghost = game.race.Drawn();
        ASSERT_NE(ghost, nullptr);
        const Place held = PlaceOf(*ghost);
        EXPECT_EQ(held.frameCount, 0);
        for (int p = 0; p < playerWait; ++p) {
          game.Pass({});
          ASSERT_EQ(PlaceOf(*game.race.Drawn()), held) << "still pass " << p;
        }
        long long compared = 0;
        const long long stopAt = attempt == 0 ? route.TotalInputPasses() / 2 : route.TotalInputPasses();
        long long done = 0;
        for (const vrp::KeyRun& run : route.inputs) {
          for (int i = 0; i < run.passes && done < stopAt; ++i, ++done) {
            game.Pass(run.keys);
            const GameState& g = *game.race.Drawn();
            // Compared while both runs go on: an ended run's timer stops.
            if (game.s->run.isCleared + game.s->run.isDead + g.run.isCleared + g.run.isDead != 0) continue;
            ASSERT_EQ(g.run.frameCount, game.s->run.frameCount) << "input pass " << done + 1;
            // The same route after the same wait from the same entry: the same places too
            // (standing passes let the player settle; a retry's start differs).
            if (attempt == 0 && recordWait == playerWait) {
              ASSERT_EQ(PlaceOf(g), PlaceOf(*game.s)) << "input pass " << done + 1;
            }
            ++compared;
          }
        }
        EXPECT_GT(compared, stopAt / 2);
        if (attempt == 0) {
          game.Pass({Key::R});
          game.Pass({});
        }
      }
    }
  }
}

// A long record is checked in slices after the player's passes: the stage
// starts at once, and the ghost shows once its record is proven, joining in
// on the player's clock. The check plays no further than the run's end, nor
// past the timed passes the header gives.
TEST_F(GhostTest, RecordsAreCheckedInSlicesNoFurtherThanNeeded) {
  const vrp::Replay route = Route(1);
  {
    SCOPED_TRACE("a record that waits 100000 passes before its run");
    fs::create_directories(dir_ / "records");
    std::ofstream(Record(1), std::ios::binary) << vrp::FormatReplay(WaitingRecord(1, 100'000), {});
    Game game(dir_, true);
    game.draw = false;
    game.Menu(1);
    EXPECT_EQ(game.race.Drawn(), nullptr);
    EXPECT_TRUE(game.race.Ghost().Checking());
    EXPECT_LE(game.race.Ghost().CheckedPasses(), 2048);
    game.Pass({}, 10);
    int checkingPasses = 1 + 10;
    long long compared = 0;
    for (const vrp::KeyRun& run : route.inputs) {
      for (int i = 0; i < run.passes; ++i) {
        game.Pass(run.keys);
        const GameState* ghost = game.race.Drawn();
        if (ghost == nullptr) {
          ++checkingPasses;
          continue;
        }
        if (game.s->run.isCleared == 1 || ghost->run.isCleared == 1) continue;
        ASSERT_EQ(PlaceOf(*ghost), PlaceOf(*game.s)) << "on the player's clock and the same route";
        ++compared;
      }
    }
    EXPECT_GE(checkingPasses, 100'000 / 2048);
    EXPECT_LE(checkingPasses, 100'000 / 2048 + 2);
    EXPECT_GT(compared, 50);
  }

  struct Case {
    const char* name;
    void (*change)(vrp::Replay&);
    const char* said;
    bool toTheEnd;  // the check played every input pass
  };
  const Case cases[] = {
      {"passes after the run's end", [](vrp::Replay& r) { r.inputs.push_back(vrp::KeyRun{5000, {}}); },
       "goes on after its run's end", false},
      {"a header of fewer passes than the run", [](vrp::Replay& r) { r.passes -= 100; }, "MISMATCH passes", false},
      {"a header of more passes than the run", [](vrp::Replay& r) { r.passes += 100; }, "MISMATCH passes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vrp::Replay record = route;
    c.change(record);
    auto ghost = std::make_unique<vrp::Ghost>();
    const std::string why = vrp::LoadGhost(*ghost, record, 1);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_FALSE(ghost->Loaded());
    EXPECT_EQ(ghost->CheckedPasses() == record.TotalInputPasses(), c.toTheEnd) << ghost->CheckedPasses();
    EXPECT_LE(ghost->CheckedPasses(), route.TotalInputPasses());
  }
}

// G says what it did, for about a second, outside the picture: the note
// names the record's best time, or why there is no ghost; it then clears.
TEST_F(GhostTest, GSaysWhatItDidForAboutASecond) {
  const vrp::Replay route = Route(1);
  char best[32];
  std::snprintf(best, sizeof best, "Ghost: on — best %.1f", route.passes / 60.0);
  std::string badHash = vrp::FormatReplay(route, {});
  badHash.replace(badHash.find("hash ") + 5, 1, badHash[badHash.find("hash ") + 5] == '1' ? "2" : "1");
  struct Case {
    const char* name;
    std::string record;  // "" for none
    bool onStage;        // G pressed in the stage, else on the title with stage 1 chosen
    std::string note;
  };
  const Case cases[] = {
      {"a record, on the title", vrp::FormatReplay(route, {}), false, best},
      {"a record, in the stage", vrp::FormatReplay(route, {}), true, best},
      {"no record", "", false, "Ghost: no record for stage 01"},
      {"no record, in the stage", "", true, "Ghost: no record for stage 01"},
      {"a record that does not check", badHash, false, "Ghost: on — the record for stage 01 does not check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "records");
    fs::create_directories(dir_ / "records");
    if (!c.record.empty()) std::ofstream(Record(1), std::ios::binary) << c.record;
    Game game(dir_, false);
    game.draw = false;
    if (c.onStage) game.Menu(1);
    game.Pass({});
    EXPECT_FALSE(game.race.NoteChanged());
    EXPECT_STREQ(game.race.Note(), "");
    ::testing::internal::CaptureStderr();
    game.Pass({Key::G});
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(game.race.NoteChanged());
    EXPECT_EQ(game.race.Note(), c.note);
    EXPECT_EQ(WindowTitle(game.race.Note()), "Velmora - " + c.note);
    int shownFor = 0;
    do {
      game.Pass({});
      ++shownFor;
    } while (shownFor < 600 && !game.race.NoteChanged());
    EXPECT_EQ(shownFor, 60) << "about a second";
    EXPECT_STREQ(game.race.Note(), "");
    EXPECT_EQ(WindowTitle(game.race.Note()), "Velmora");

    game.Pass({Key::G});
    EXPECT_STREQ(game.race.Note(), "Ghost: off");
    // A second press within the second says the newer thing, for a whole second again.
    game.Pass({}, 30);
    game.Pass({Key::G});
    EXPECT_EQ(game.race.Note(), c.note);
    game.Pass({}, 59);
    EXPECT_EQ(game.race.Note(), c.note);
  }
}

}  // namespace

namespace {

// With a board, G cycles: no ghost, the own best's ghost, the board's best
// (from the file the board link fills), no ghost again. The board's run is
// checked as any record is; one fetched later shows from the next run on.
TEST_F(GhostTest, WithABoardGCyclesOwnBestThenBoardBestThenNone) {
  const vrp::Replay route = Route(1);
  const std::string good = vrp::FormatReplay(route, {});
  std::string tampered = good;
  tampered.replace(tampered.find(" Right", tampered.find("\ninput\n")), 6, " Left ");
  const fs::path boardRun = dir_ / "cache" / "stage01-speedrun.vrp";
  fs::create_directories(dir_ / "records");
  fs::create_directories(dir_ / "cache");
  std::ofstream(Record(1), std::ios::binary) << good;

  struct Case {
    const char* name;
    const char* board;  // the board's run; nullptr: not fetched yet
    bool shows;
    const char* note;  // after the press that chooses the board's best
  };
  char best[64];
  std::snprintf(best, sizeof best, "Ghost: the board's best — %.1f", route.passes / 60.0);
  const Case cases[] = {
      {"a board run that checks", good.c_str(), true, best},
      {"a board run that does not check", tampered.c_str(), false,
       "Ghost: the board's best for stage 01 does not check"},
      {"no board run yet", nullptr, false, "Ghost: the board's best for stage 01 is not here yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(boardRun);
    if (c.board != nullptr) std::ofstream(boardRun, std::ios::binary) << c.board;
    Game game(dir_);
    game.race.UseBoardRuns([&](int stage, bool speedRun) {
      return (dir_ / "cache" / ("stage0" + std::to_string(stage) + (speedRun ? "-speedrun.vrp" : "-practice.vrp")))
          .string();
    });
    game.draw = false;
    ::testing::internal::CaptureStderr();
    std::vector<bool> shown, board;
    std::vector<std::string> notes;
    game.Menu(1);
    for (int turn = 0; turn < 4; ++turn) {
      game.Pass({Key::F2});
      game.Pass({});
      game.Pass({Key::G});
      notes.push_back(game.race.Note());
      game.Pass({});
      board.push_back(game.race.ShowsBoard());
      game.Pass({Key::Enter});
      game.Pass({Key::Right}, 5);
      shown.push_back(game.race.Drawn() != nullptr);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(board, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(shown, (std::vector<bool>{true, c.shows, false, true}));
    EXPECT_EQ(notes[1], c.note);
    EXPECT_EQ(notes[2], "Ghost: off");
    EXPECT_EQ(said.find("MISMATCH") != std::string::npos, c.board == tampered.c_str()) << said;

    if (c.board == nullptr) {
      // The board link brings the run in: the next run of the stage races it.
      game.Pass({Key::F2});
      game.Pass({});
      game.Pass({Key::G});  // from the own best's ghost to the board's
      game.Pass({});
      ASSERT_TRUE(game.race.ShowsBoard());
      std::ofstream(boardRun, std::ios::binary) << good;
      game.race.BoardRunFetched(1);
      game.Pass({Key::Enter});
      game.Pass({Key::Right}, 5);
      EXPECT_NE(game.race.Drawn(), nullptr);
    }
  }
}

}  // namespace
