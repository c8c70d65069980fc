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

ReplayWatch::ReplayWatch(Replay replay, const GameState& fresh, PassWithKeys pass)
    : passFn_(pass), replay_(std::move(replay)), menu_(MenuPasses(replay_.stage, replay_.mode)), fresh_(fresh) {
  total_ = static_cast<long long>(menu_.size()) + replay_.TotalInputPasses();
  Fresh();
}

void ReplayWatch::Fresh() {
  state_ = fresh_;
  pass_ = 0;
  run_ = 0;
  doneInRun_ = 0;
  quarters_ = 0;
}

double ReplayWatch::Seconds() const {
  return static_cast<double>(std::max(0LL, pass_ - MenuPassCount())) / kPassesPerSecond;
}

const char* ReplayWatch::SpeedName() const { return kSpeeds[speed_].name; }
int ReplayWatch::QuarterPassesPerFrame() const { return kSpeeds[speed_].quarters; }
void ReplayWatch::Faster() { speed_ = std::min(speed_ + 1, kSpeedCount - 1); }
void ReplayWatch::Slower() { speed_ = std::max(speed_ - 1, 0); }

void ReplayWatch::RunOne(bool keepBefore) {
  KeySet keys;
  const long long menu = MenuPassCount();
  if (pass_ < menu) {
    keys = menu_[static_cast<std::size_t>(pass_)];
  } else {
    if (pass_ == menu) ApplyStart(state_, replay_);
    while (doneInRun_ >= replay_.inputs[run_].passes) {
      ++run_;
      doneInRun_ = 0;
    }
    keys = replay_.inputs[run_].keys;
    ++doneInRun_;
  }
  if (keepBefore) {
    before_ = state_;
    lastKeys_ = keys;
  }
  passFn_(state_, keys, nullptr);
  ++pass_;
}

void ReplayWatch::RunPasses(long long count) {
  count = std::min(count, total_ - pass_);
  // Only the last pass is drawn, so only it needs the state before it.
  for (long long i = 0; i < count; ++i) RunOne(i + 1 == count);
}

void ReplayWatch::Seek(long long target) {
  target = std::clamp(target, 0LL, total_);
  if (target < pass_) Fresh();
  RunPasses(target - pass_);
}

void ReplayWatch::StepForward() {
  paused_ = true;
  Seek(pass_ + 1);
}

void ReplayWatch::StepBack() {
  paused_ = true;
  Seek(pass_ - 1);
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
    case Key::Left: Seek(pass_ - kPassesPerSecond); return true;
    case Key::Right: Seek(pass_ + kPassesPerSecond); return true;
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
  const long long due = std::min<long long>(quarters_ / 4, total_ - pass_);
  quarters_ %= 4;
  RunPasses(due);
  return static_cast<int>(due);
}

void ReplayWatch::Draw(const Look& look) const {
  if (pass_ == 0) return;
  scratch_ = before_;
  passFn_(scratch_, lastKeys_, &look);
}

}  // namespace vrp
