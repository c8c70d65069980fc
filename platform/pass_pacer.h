// The one schedule of 60 passes per second, for every program that shows
// passes as they happen: the game and the replay watcher (waiting for the
// next pass's deadline) and the web page (counting the passes due at each
// animation frame). Pass n of a schedule is due at start + n / 60 s, so
// rounding, oversleeping and timestamp jitter never add up. The game's clock
// counts passes, so passes delayed by a busy machine are caught up at once
// and the clock stays right. A pass more than kMaxLatePasses late starts a
// new schedule from now: after a real stall (the machine suspended, a
// debugger, a hidden tab) the game goes on at normal speed instead of racing
// to catch up.
#pragma once

#include <cstdint>

namespace platform_clock {

class PassPacer {
 public:
  static constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  static constexpr std::int64_t kPassesPerSecond = 60;
  static constexpr std::int64_t kMaxLatePasses = 30;  // half a second

  // Given the time now, the time until which to wait before the next pass
  // reads its keys (now or earlier means run it at once). The first pass of a
  // schedule runs at once.
  std::int64_t NextDeadline(std::int64_t nowNs) {
    if (!started_) return Restart(nowNs, nowNs);
    ++due_;
    const std::int64_t deadline = DeadlineOf(due_);
    if (nowNs - deadline > kMaxLate) return Restart(nowNs, nowNs);
    return deadline;
  }

  // How many passes are due at an animation frame with timestamp nowNs: 0 or
  // more, one where the display runs at 60 Hz. The schedule starts a quarter
  // pass before the first frame, so the timestamps of 60 and 120 Hz displays
  // never fall on a pass boundary, where jitter would give 0 passes in one
  // frame and 2 in the next.
  int PassesDue(std::int64_t nowNs) {
    if (!started_) {
      Restart(nowNs - kPassNs / 4, nowNs);
      return 1;
    }
    if (nowNs < startNs_) return 0;  // a timestamp from before the schedule
    const std::int64_t due = (nowNs - startNs_) * kPassesPerSecond / kNanosPerSecond;  // the last pass due
    if (nowNs - DeadlineOf(due_ + 1) > kMaxLate) {
      Restart(nowNs - kPassNs / 4, nowNs);
      return 1;
    }
    if (due <= due_) return 0;  // an early frame
    const std::int64_t passes = due - due_;
    due_ = due;
    return static_cast<int>(passes);
  }

  // Forget the schedule (the game stood still); the next pass starts a new one.
  void Reset() { started_ = false; }

  // Passes of this schedule after its first.
  std::int64_t PassesSinceStart() const { return due_; }

 private:
  static constexpr std::int64_t kPassNs = kNanosPerSecond / kPassesPerSecond;
  static constexpr std::int64_t kMaxLate = kMaxLatePasses * kNanosPerSecond / kPassesPerSecond;

  std::int64_t Restart(std::int64_t startNs, std::int64_t nowNs) {
    started_ = true;
    startNs_ = startNs;
    due_ = 0;
    return nowNs;
  }
  std::int64_t DeadlineOf(std::int64_t pass) const { return startNs_ + pass * kNanosPerSecond / kPassesPerSecond; }

  bool started_ = false;
  std::int64_t startNs_ = 0;
  std::int64_t due_ = 0;  // the last pass run (0: the schedule's first)
};

}  // namespace platform_clock
