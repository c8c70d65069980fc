#include "replay/replay_run.h"

#include <cstdio>

#include "stage/layouts.h"

namespace vrp {

std::vector<KeySet> MenuPasses(int stage, Mode mode) {
  std::vector<KeySet> passes;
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
  passes.push_back({Key::Enter});
  return passes;
}

long long ForEachPass(const Replay& replay, const std::function<bool(KeySet)>& pass,
                      const std::function<void()>& atStart) {
  long long count = 0;
  for (KeySet keys : MenuPasses(replay.stage, replay.mode)) {
    ++count;
    if (!pass(keys)) return count;
  }
  if (atStart) atStart();
  for (const KeyRun& run : replay.inputs) {
    for (int i = 0; i < run.passes; ++i) {
      ++count;
      if (!pass(run.keys)) return count;
    }
  }
  return count;
}

RunSummary RunReplay(const Replay& replay, GameState& s, PassWithKeys pass) {
  s = GameState{};
  SetUpStageMaps();
  RunSummary summary;
  const long long menu = static_cast<long long>(MenuPasses(replay.stage, replay.mode).size());
  long long done = 0;
  summary.passes = ForEachPass(replay, [&](KeySet keys) {
    pass(s, keys, nullptr);
    ++done;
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
  std::snprintf(text, sizeof text, "%.1f", frameCount / static_cast<double>(kPassesPerSecond));
  return text;
}

std::string Verdict(const Replay& replay, const RunSummary& run) {
  auto ended = [&]() {
    if (run.firstEndPass < 0) return std::string();
    return " (the run ended in input pass " + std::to_string(run.firstEndPass) + ")";
  };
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
