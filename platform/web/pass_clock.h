// How many passes to run at each animation frame so that the game makes
// exactly 60 passes per second whatever the display's refresh rate. Passes are
// counted from the start of a schedule (start + n / 60 s), so timestamp jitter
// and rounding never add up. The schedule starts a quarter pass early: vsync
// timestamps of 60 and 120 Hz displays then never fall on a pass boundary,
// where jitter would give 0 passes in one frame and 2 in the next.
// A frame more than kMaxPassesPerFrame passes late (a stall, a hidden tab)
// starts a new schedule: the game goes on at normal speed, it never races to
// catch up.
#pragma once

#include <cmath>
#include <cstdint>

namespace web_platform {

class PassClock {
 public:
  static constexpr double kPassMs = 1000.0 / 60.0;
  static constexpr int kMaxPassesPerFrame = 4;

  // Passes due at an animation frame with timestamp nowMs.
  int PassesAt(double nowMs) {
    if (!started_) return Restart(nowMs);
    const double due = std::floor((nowMs - startMs_) / kPassMs) + 1.0;
    if (due - static_cast<double>(done_) > kMaxPassesPerFrame) return Restart(nowMs);
    const std::int64_t passes = static_cast<std::int64_t>(due) - done_;
    if (passes <= 0) return 0;  // early frame, or a timestamp that went back
    done_ += passes;
    return static_cast<int>(passes);
  }

  // Forget the schedule (the game stood still); the next frame starts a new one.
  void Reset() { started_ = false; }

 private:
  int Restart(double nowMs) {
    started_ = true;
    startMs_ = nowMs - kPassMs / 4.0;
    done_ = 1;
    return 1;
  }

  bool started_ = false;
  double startMs_ = 0.0;
  std::int64_t done_ = 0;
};

}  // namespace web_platform
