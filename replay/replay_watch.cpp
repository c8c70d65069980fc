#include "replay/replay_watch.h"

#include <algorithm>
#include <utility>

namespace vrp {
namespace {

struct Speed {
  const char* name;
  int quarters;  // quarter passes per frame
};
constexpr Speed kSpeeds[] = {{"1/4x", 1}, {"1/2x", 2}, {"1x", 4}, {"2x", 8}, {"4x", 16}, {"8x", 32}};
constexpr int kSpeedCount = static_cast<int>(sizeof kSpeeds / sizeof kSpeeds[0]);

}  // namespace

ReplayWatch::ReplayWatch(Replay replay, const GameState& fresh)
    : replay_(std::move(replay)), cursor_(replay_), fresh_(fresh) {
  Fresh();
}

void ReplayWatch::Fresh() {
  state_ = fresh_;
  cursor_.Restart();
  quarters_ = 0;
}

double ReplayWatch::Seconds() const {
  return static_cast<double>(std::max(0LL, Pass() - MenuPassCount())) / kPassesPerSecond;
}

const char* ReplayWatch::SpeedName() const { return kSpeeds[speed_].name; }
int ReplayWatch::QuarterPassesPerFrame() const { return kSpeeds[speed_].quarters; }
void ReplayWatch::Faster() { speed_ = std::min(speed_ + 1, kSpeedCount - 1); }
void ReplayWatch::Slower() { speed_ = std::max(speed_ - 1, 0); }

void ReplayWatch::RunOne() {
  if (cursor_.AtRunStart()) ApplyStart(state_, replay_);
  shown_ = Step(state_, cursor_.Next());
}

void ReplayWatch::RunPasses(long long count) {
  count = std::min(count, Total() - Pass());
  for (long long i = 0; i < count; ++i) RunOne();
}

void ReplayWatch::Seek(long long target) {
  target = std::clamp(target, 0LL, Total());
  if (target < Pass()) Fresh();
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
    if (!held_.Has(key)) Press(key);
  }
  held_ = keys;
}

int ReplayWatch::Frame() {
  if (paused_ || Ended()) {
    quarters_ = 0;
    return 0;
  }
  quarters_ += QuarterPassesPerFrame();
  const long long due = std::min<long long>(quarters_ / 4, Total() - Pass());
  quarters_ %= 4;
  RunPasses(due);
  return static_cast<int>(due);
}

void ReplayWatch::Draw(const Look& look) const {
  if (Pass() == 0) return;
  ::Draw(state_, shown_, look);
}

}  // namespace vrp
