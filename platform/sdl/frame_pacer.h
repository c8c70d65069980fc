// Deadlines for a fixed 60 passes per second. Each deadline is computed from
// the start (start + n / 60 s), so rounding and oversleeping never add up.
// The game's clock counts passes, so passes delayed by a busy machine are
// caught up at once: the clock stays right. A frame later than
// kMaxLateFrames restarts the count from now: after a real stall (the
// machine suspended, a debugger) the game goes on at normal speed instead of
// racing to catch up.
#pragma once

#include <cstdint>

namespace sdl_platform {

class FramePacer {
 public:
  static constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  static constexpr std::int64_t kFramesPerSecond = 60;
  static constexpr std::int64_t kMaxLateFrames = 30;  // half a second

  // Given the time now, the time until which to sleep before showing the next
  // frame (now or earlier means show at once).
  std::int64_t NextDeadline(std::int64_t nowNs) {
    if (!started_) {
      Restart(nowNs);
      return nowNs;
    }
    ++frame_;
    const std::int64_t deadline = DeadlineOf(frame_);
    if (nowNs - deadline > kMaxLateFrames * kNanosPerSecond / kFramesPerSecond) {
      Restart(nowNs);
      return nowNs;
    }
    return deadline;
  }

  // Forget the schedule; the next frame starts a new one.
  void Reset() { started_ = false; }

  std::int64_t FramesSinceStart() const { return frame_; }

 private:
  void Restart(std::int64_t nowNs) {
    started_ = true;
    startNs_ = nowNs;
    frame_ = 0;
  }
  std::int64_t DeadlineOf(std::int64_t frame) const {
    return startNs_ + frame * kNanosPerSecond / kFramesPerSecond;
  }

  bool started_ = false;
  std::int64_t startNs_ = 0;
  std::int64_t frame_ = 0;
};

}  // namespace sdl_platform
