// The 60 Hz deadline schedule, on a made-up clock.
#include "platform/sdl/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using sdl_platform::FramePacer;
constexpr std::int64_t kSecond = FramePacer::kNanosPerSecond;
constexpr std::int64_t kStart = 5 * kSecond + 123;

TEST(FramePacer, DeadlinesComeFromTheStartSoOversleepingNeverAddsUp) {
  FramePacer pacer;
  EXPECT_EQ(pacer.NextDeadline(kStart), kStart);  // the first frame shows at once
  std::int64_t now = kStart;
  std::int64_t deadline = kStart;
  for (int frame = 1; frame <= 3600; ++frame) {
    deadline = pacer.NextDeadline(now);
    // Every frame wakes 3 ms late and takes 2 ms of work.
    now = deadline + 3'000'000 + 2'000'000;
    if (frame == 1) {
      EXPECT_EQ(deadline, kStart + kSecond / 60);
    }
  }
  EXPECT_EQ(deadline, kStart + 60 * kSecond);  // 3600 frames: exactly 60 s
  EXPECT_EQ(pacer.FramesSinceStart(), 3600);
}

TEST(FramePacer, ASlightlyLateFrameKeepsTheSchedule) {
  FramePacer pacer;
  pacer.NextDeadline(kStart);
  // Two frames' worth late: the next frames come at once until the schedule is met.
  const std::int64_t late = kStart + 3 * kSecond / 60;
  EXPECT_EQ(pacer.NextDeadline(late), kStart + kSecond / 60);
  EXPECT_EQ(pacer.NextDeadline(late), kStart + 2 * kSecond / 60);
  EXPECT_EQ(pacer.NextDeadline(late), kStart + 3 * kSecond / 60);
  EXPECT_EQ(pacer.NextDeadline(late), kStart + 4 * kSecond / 60);
}

TEST(FramePacer, AfterAStallTheScheduleStartsAgainInsteadOfRacing) {
  FramePacer pacer;
  pacer.NextDeadline(kStart);
  pacer.NextDeadline(kStart);
  const std::int64_t resumed = kStart + 10 * kSecond;  // window dragged for 10 s
  EXPECT_EQ(pacer.NextDeadline(resumed), resumed);
  EXPECT_EQ(pacer.NextDeadline(resumed), resumed + kSecond / 60);
  EXPECT_EQ(pacer.NextDeadline(resumed + kSecond / 60), resumed + 2 * kSecond / 60);
}

TEST(FramePacer, LatenessUpToTheLimitIsCaughtUpBeyondItResyncs) {
  const std::int64_t limit = FramePacer::kMaxLateFrames * kSecond / 60;
  FramePacer keeps;
  keeps.NextDeadline(kStart);
  EXPECT_EQ(keeps.NextDeadline(kStart + kSecond / 60 + limit), kStart + kSecond / 60);
  FramePacer resyncs;
  resyncs.NextDeadline(kStart);
  EXPECT_EQ(resyncs.NextDeadline(kStart + kSecond / 60 + limit + 1), kStart + kSecond / 60 + limit + 1);
}

}  // namespace
