/*
 * Plays a replay through Step for a viewer, turning display frames, keys and seeks into passes. A
 * cursor over the watch's own replay gives each pass's keys, and the state starts as a copy of
 * fresh_. Every keepEvery_-th pass is copied into kept_, sorted by pass, and Seek restores the
 * nearest copy before its target and runs forward from there. Speed is counted in quarter passes,
 * carried between frames.
 */
#include "replay/replay_watch.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vrp {
namespace {

struct Speed {
  const char* name;
  int quarters;  // quarter passes per frame
};
// Four quarters make one pass, so 1x runs one pass per frame and 8x eight; speed_ starts at index
// 2, 1x.
constexpr Speed kSpeeds[] = {{"1/4x", 1}, {"1/2x", 2}, {"1x", 4}, {"2x", 8}, {"4x", 16}, {"8x", 32}};
constexpr int kSpeedCount = static_cast<int>(sizeof kSpeeds / sizeof kSpeeds[0]);

// A state kept every four seconds of passes to start with.
constexpr long long kFirstKeepEvery = 4 * kPassesPerSecond;

}  // namespace

ReplayWatch::ReplayWatch(Replay replay, const GameState& fresh)
    : replay_(std::move(replay)), cursor_(replay_), fresh_(fresh), keepEvery_(kFirstKeepEvery) {
  // All the room at once (no more than the run can fill): keeping a state
  // while playing allocates nothing.
  kept_.reserve(static_cast<std::size_t>(std::min<long long>(kMaxKept + 1, Total() / keepEvery_ + 1)));
  Fresh();
}

void ReplayWatch::Keep() {
  kept_.push_back(Kept{cursor_.Here(), state_});
  // The push comes before the check, so the vector briefly holds kMaxKept + 1, the size reserved.
  if (kept_.size() <= kMaxKept) return;
  // Too many: every other one goes, and the spacing doubles.
  keepEvery_ *= 2;
  std::size_t out = 0;
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    // With spacing N doubled to 2N, states at N and 3N go and those at 2N and 4N stay, in order.
    if (kept_[i].place.done % keepEvery_ == 0) kept_[out++] = kept_[i];
  }
  kept_.resize(out);
}

void ReplayWatch::Fresh() {
  state_ = fresh_;
  cursor_.Restart();
  quarters_ = 0;
}

double ReplayWatch::Seconds() const {
  // Clamped at zero so the menu passes show 0 seconds.
  return static_cast<double>(std::max(0LL, Pass() - MenuPassCount())) / kPassesPerSecond;
}

const char* ReplayWatch::SpeedName() const { return kSpeeds[speed_].name; }
int ReplayWatch::QuarterPassesPerFrame() const { return kSpeeds[speed_].quarters; }
void ReplayWatch::Faster() { speed_ = std::min(speed_ + 1, kSpeedCount - 1); }
void ReplayWatch::Slower() { speed_ = std::max(speed_ - 1, 0); }

void ReplayWatch::RunOne() {
  // The start fields go in between the last menu pass and the first input pass, as in a straight
  // run; without them the play would differ.
  if (cursor_.AtRunStart()) ApplyStart(state_, replay_);
  shown_ = Step(state_, cursor_.Next());
  ++passesRun_;
  // The back test keeps kept_ sorted and free of repeats when passes already kept are played again
  // after a seek back; Seek's lower_bound needs that order.
  if (Pass() % keepEvery_ == 0 && (kept_.empty() || kept_.back().place.done < Pass())) Keep();
}

void ReplayWatch::RunPasses(long long count) {
  // Never past the end, where Next would give empty passes.
  count = std::min(count, Total() - Pass());
  for (long long i = 0; i < count; ++i) RunOne();
}

void ReplayWatch::Seek(long long target) {
  target = std::clamp(target, 0LL, Total());
  // The last kept state before the target (never at it: the pass that
  // reaches the target is run, so that it can be drawn).
  auto after = std::lower_bound(kept_.begin(), kept_.end(), target,
                                [](const Kept& k, long long pass) { return k.place.done < pass; });
  const Kept* from = after == kept_.begin() ? nullptr : &*(after - 1);
  // At pass 500, with states kept at 240 and 480, a target of 490 restores 480 and runs 10 passes;
  // a target of 700 plays on 200 from 500. After a seek back to 100, target 700 restores 480.
  if (from != nullptr && (from->place.done > Pass() || target < Pass())) {
    state_ = from->state;
    cursor_.GoTo(from->place);
    quarters_ = 0;
  } else if (target < Pass()) {
    // No kept state before the target and a step back: only a replay from the start reaches it.
    Fresh();
  }
  RunPasses(target - Pass());
}

void ReplayWatch::StepForward() {
  paused_ = true;
  Seek(Pass() + 1);
}

void ReplayWatch::StepBack() {
  paused_ = true;
  Seek(Pass() - 1);
}

bool ReplayWatch::Press(Key key) {
  switch (key) {
    case Key::Space: paused_ = !paused_; return true;
    case Key::Period: StepForward(); return true;
    case Key::Comma: StepBack(); return true;
    case Key::Minus:
    case Key::PadMinus: Slower(); return true;
    case Key::Equals:
    case Key::PadPlus: Faster(); return true;
    case Key::Left: Seek(Pass() - kPassesPerSecond); return true;
    case Key::Right: Seek(Pass() + kPassesPerSecond); return true;
    case Key::Home: Restart(); return true;
    default: return false;
  }
}

void ReplayWatch::ReadKeys(KeySet keys) {
  for (Key key : keys) {
    // Only keys not down last frame count, so a key held across frames acts once.
    if (!held_.Has(key)) Press(key);
  }
  held_ = keys;
}

int ReplayWatch::Frame() {
  if (paused_ || Ended()) {
    // Nothing owed carries over, so unpausing does not jump ahead.
    quarters_ = 0;
    return 0;
  }
  quarters_ += QuarterPassesPerFrame();
  // At 1/4x the owed quarters go 1, 2, 3, 4, so the fourth frame runs one pass and leaves 0.
  const long long due = std::min<long long>(quarters_ / 4, Total() - Pass());
  quarters_ %= 4;
  RunPasses(due);
  return static_cast<int>(due);
}

void ReplayWatch::Draw(const Look& look) const {
  // Before the first pass shown_ holds nothing a pass produced.
  if (Pass() == 0) return;
  ::Draw(state_, shown_, look);
}

std::vector<std::string> WatchLines(const ReplayWatch& watch, const std::string& verdict, std::size_t columns) {
  std::vector<std::string> lines;
  const GameState& s = watch.State();
  char text[160];
  std::snprintf(text, sizeof text, "pass %d/%d  %.2f s  %s%s", s.run.frameCount, watch.Watched().passes,
                s.run.frameCount / static_cast<double>(kPassesPerSecond), watch.SpeedName(),
                watch.Paused() ? "  paused" : "");
  lines.emplace_back(text);
  const long long menu = watch.MenuPassCount();
  // Input passes played minus the frames the game counted: 190 passes less 13 menu passes leaves
  // 177, less 175 timed gives 2.
  const long long untimed = std::max(0LL, watch.Pass() - menu) - s.run.frameCount;
  std::snprintf(text, sizeof text, "replay pass %lld/%lld: %lld title passes, %lld untimed", watch.Pass(),
                watch.Total(), std::min(menu, watch.Pass()), untimed);
  lines.emplace_back(text);
  if (!watch.Ended()) return lines;
  // At least one column, so the word-cutting loop always shortens a word.
  columns = std::max<std::size_t>(columns, 1);
  // The verdict whole: wrapped at spaces, a word longer than a line cut.
  std::string line;
  std::size_t at = 0;
  while (at < verdict.size()) {
    std::size_t end = verdict.find(' ', at);
    if (end == std::string::npos) end = verdict.size();
    std::string word = verdict.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      lines.push_back(line);
      line.clear();
    }
    // With 4 columns "MISMATCH" gives the line "MISM"; "ATCH" fits and starts the next line.
    while (word.size() > columns) {
      lines.push_back(word.substr(0, columns));
      word.erase(0, columns);
    }
    line += line.empty() ? word : " " + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace vrp
