/*
 * Replays a recorded run through the game: MenuPasses builds the title-menu key passes that come
 * before a replay's input, and ReplayCursor walks those passes and then the replay's run-length
 * input one pass at a time. ForEachPass drives a cursor, calling atStart once where the input
 * begins. RunReplay uses it to reset a GameState, Step it, apply the replay's start state and
 * summarize the end. Verdict and ResultLine compare that summary with the replay's header, and the
 * record helpers refuse a stage record unless its header and its full replay both match.
 */
#include "replay/replay_run.h"

#include <algorithm>
#include <cstdio>

#include "game/frame.h"

namespace vrp {

std::vector<KeySet> MenuPasses(int stage, Mode mode) {
  std::vector<KeySet> passes;
  // Each press takes two passes: one with the key held, one with no keys.
  auto press = [&](Key key) {
    passes.push_back({key});
    passes.push_back({});
  };
  // The stage line wraps, so the shorter way round is taken.
  if (stage - 1 <= 20 - (stage - 1)) {
    for (int i = 1; i < stage; ++i) press(Key::Right);
  } else {
    for (int i = stage; i <= 20; ++i) press(Key::Left);
  }
  if (mode == Mode::SpeedRun) {
    press(Key::Down);
    press(Key::Right);
    press(Key::Up);  // leaves the cursor where a player finds it on the way back
  }
  // Enter is held in the last pass, with no release pass after it.
  passes.push_back({Key::Enter});
  return passes;
}

ReplayCursor::ReplayCursor(const Replay& replay)
    : replay_(&replay),
      menu_(MenuPasses(replay.stage, replay.mode)),
      total_(MenuPassCount() + replay.TotalInputPasses()) {}

KeySet ReplayCursor::Next() {
  if (Ended()) return {};
  KeySet keys;
  if (done_ < MenuPassCount()) {
    keys = menu_[static_cast<std::size_t>(done_)];
  } else {
    // Skips runs whose passes are used up, including any of 0 passes, before taking this pass.
    while (doneInRun_ >= replay_->inputs[run_].passes) {
      ++run_;
      doneInRun_ = 0;
    }
    keys = replay_->inputs[run_].keys;
    ++doneInRun_;
  }
  ++done_;
  return keys;
}

void ReplayCursor::Restart() {
  done_ = 0;
  run_ = 0;
  doneInRun_ = 0;
}

void ReplayCursor::SkipMenu() {
  Restart();
  // Clamped to total_ so skipping cannot pass the end.
  done_ = std::min(MenuPassCount(), total_);
}

long long ForEachPass(const Replay& replay, const std::function<bool(KeySet)>& pass,
                      const std::function<void()>& atStart) {
  ReplayCursor cursor(replay);
  bool started = false;
  while (!cursor.Ended()) {
    if (cursor.AtRunStart() && !started) {
      started = true;
      if (atStart) atStart();
    }
    // Stops early when pass returns false; the count returned includes that last pass.
    if (!pass(cursor.Next())) return cursor.Done();
  }
  // A replay of no input: its start still goes in after the menu.
  if (!started && atStart) atStart();
  return cursor.Done();
}

RunSummary RunReplay(const Replay& replay, GameState& s) {
  s = GameState{};
  RunSummary summary;
  const long long menu = static_cast<long long>(MenuPasses(replay.stage, replay.mode).size());
  long long done = 0;
  summary.passes = ForEachPass(replay, [&](KeySet keys) {
    Step(s, keys);
    ++done;
    // Records the first input pass, counted from 1 after the menu, in which a stage is entered and
    // cleared or dead: with 5 menu passes, an end seen at the 105th step gives 100.
    if (summary.firstEndPass < 0 && s.menu.stageNumber != 0 && (s.run.isCleared == 1 || s.run.isDead == 1)) {
      summary.firstEndPass = done - menu;
    }
    return true;
  }, [&]() { ApplyStart(s, replay); });
  summary.outcome = OutcomeOf(s);
  summary.frameCount = s.run.frameCount;
  summary.hash = StateHash(s);
  summary.stageAtEnd = s.menu.stageNumber;
  return summary;
}

std::string ShownTime(int frameCount) {
  char text[32];
  // Passes converted to seconds, shown with one decimal.
  std::snprintf(text, sizeof text, "%.1f", frameCount / static_cast<double>(kPassesPerSecond));
  return text;
}

std::string Verdict(const Replay& replay, const RunSummary& run) {
  auto ended = [&]() {
    if (run.firstEndPass < 0) return std::string();
    return " (the run ended in input pass " + std::to_string(run.firstEndPass) + ")";
  };
  // Checks run in the order outcome, passes, hash; only the first mismatch is reported.
  if (run.outcome != replay.outcome) {
    return std::string("MISMATCH outcome: expected ") + OutcomeName(replay.outcome) + ", got " +
           OutcomeName(run.outcome) + ended();
  }
  if (run.frameCount != replay.passes) {
    return "MISMATCH passes: expected " + std::to_string(replay.passes) + ", got " +
           std::to_string(run.frameCount) + ended();
  }
  if (run.hash != replay.hash) {
    char text[80];
    std::snprintf(text, sizeof text, "MISMATCH hash: expected %016llx, got %016llx",
                  static_cast<unsigned long long>(replay.hash),
                  static_cast<unsigned long long>(run.hash));
    return text;
  }
  return "OK";
}

std::string ResultLine(const std::string& path, const Replay& replay, const RunSummary& run) {
  char head[96];
  std::snprintf(head, sizeof head, ": stage %02d %s %s passes %d time ", replay.stage, ModeName(replay.mode),
                OutcomeName(run.outcome), run.frameCount);
  return path + head + ShownTime(run.frameCount) + " " + Verdict(replay, run);
}

}  // namespace vrp

namespace vrp {

std::string RecordName(int stage) {
  char name[16];
  // Stage 3 gives 'stage03.vrp'.
  std::snprintf(name, sizeof name, "stage%02d.vrp", stage);
  return name;
}

std::string RecordHeaderRefusal(const Replay& replay, int stage) {
  if (replay.stage != stage) return "the record is of stage " + std::to_string(replay.stage);
  if (replay.outcome != Outcome::Cleared)
    return std::string("the record does not clear (outcome ") + OutcomeName(replay.outcome) + ")";
  // An empty string means the header is acceptable.
  return "";
}

std::string CheckRecord(const Replay& replay, int stage, GameState& scratch) {
  if (std::string why = RecordHeaderRefusal(replay, stage); !why.empty()) return why;
  std::string verdict = Verdict(replay, RunReplay(replay, scratch));
  return verdict == "OK" ? "" : verdict;
}

}  // namespace vrp
