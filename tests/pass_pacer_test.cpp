// The one 60 passes per second schedule, on a made-up clock: as the game and
// the replay watcher wait on it (deadlines) and as the web page counts on it
// (passes due at each animation frame).
#include "platform/pass_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform_clock::PassPacer;
constexpr std::int64_t kSecond = PassPacer::kNanosPerSecond;
constexpr std::int64_t kMs = kSecond / 1000;
constexpr std::int64_t kStart = 5 * kSecond + 123;
constexpr std::int64_t kLimit = PassPacer::kMaxLatePasses * kSecond / 60;

std::int64_t Pass(std::int64_t n) { return kStart + n * kSecond / 60; }

TEST(PassPacerDeadlines, ComeFromTheStartSoOversleepingNeverAddsUp) {
  PassPacer pacer;
  EXPECT_EQ(pacer.NextDeadline(kStart), kStart);  // the first pass runs at once
  std::int64_t now = kStart;
  std::int64_t deadline = kStart;
  for (int pass = 1; pass <= 3600; ++pass) {
    deadline = pacer.NextDeadline(now);
    if (pass == 1) {
      EXPECT_EQ(deadline, Pass(1));
    }
    now = deadline + 3 * kMs + 2 * kMs;  // every pass wakes 3 ms late and takes 2 ms
  }
  EXPECT_EQ(deadline, kStart + 60 * kSecond);  // 3600 passes: exactly 60 s
  EXPECT_EQ(pacer.PassesSinceStart(), 3600);
}

TEST(PassPacerDeadlines, LatePassesAreCaughtUpUpToTheLimitBeyondItTheScheduleStartsAgain) {
  PassPacer pacer;
  pacer.NextDeadline(kStart);
  // Three passes' worth late: the next passes run at once until the schedule is met.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(pacer.NextDeadline(Pass(3)), Pass(n));

  PassPacer keeps;
  keeps.NextDeadline(kStart);
  EXPECT_EQ(keeps.NextDeadline(Pass(1) + kLimit), Pass(1));
  PassPacer resyncs;
  resyncs.NextDeadline(kStart);
  const std::int64_t resumed = Pass(1) + kLimit + 1;  // the window was dragged, the machine slept
  EXPECT_EQ(resyncs.NextDeadline(resumed), resumed);
  EXPECT_EQ(resyncs.NextDeadline(resumed), resumed + kSecond / 60);

  pacer.Reset();
  EXPECT_EQ(pacer.NextDeadline(kStart + 100 * kSecond), kStart + 100 * kSecond);
}

// Frame timestamps of a display at `hertz`, with a repeatable jitter of up to
// +-jitterMs, as browsers hand to animation frames.
std::vector<std::int64_t> Frames(double hertz, double seconds, double jitterMs) {
  std::vector<std::int64_t> times;
  std::uint32_t seed = 12345;
  const int count = static_cast<int>(hertz * seconds);
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double jitter = (static_cast<double>(seed >> 8) / (1 << 24) * 2.0 - 1.0) * jitterMs;
    times.push_back(kStart + static_cast<std::int64_t>((i * 1000.0 / hertz + jitter) * 1e6));
  }
  return times;
}

TEST(PassPacerFrames, SixtyPassesPerSecondAtCommonRefreshRates) {
  struct Case {
    double hertz;
    int mostPerFrame;
  };
  for (const Case& c : {Case{60, 1}, Case{120, 1}, Case{144, 1}, Case{75, 1}, Case{30, 2}, Case{50, 2}}) {
    PassPacer pacer;
    int total = 0;
    int most = 0;
    for (std::int64_t t : Frames(c.hertz, 10.0, 0.4)) {
      const int n = pacer.PassesDue(t);
      total += n;
      most = n > most ? n : most;
    }
    EXPECT_NEAR(total, 600, 1) << c.hertz << " Hz";
    EXPECT_EQ(most, c.mostPerFrame) << c.hertz << " Hz";
  }
}

TEST(PassPacerFrames, EveryFrameOfASixtyHertzDisplayRunsExactlyOnePass) {
  PassPacer pacer;
  for (std::int64_t t : Frames(60, 5.0, 0.8)) ASSERT_EQ(pacer.PassesDue(t), 1) << t;
}

TEST(PassPacerFrames, SlowFramesCatchUpAsTheGameDoesEarlyOnesRunNothing) {
  PassPacer pacer;
  EXPECT_EQ(pacer.PassesDue(kStart), 1);
  EXPECT_EQ(pacer.PassesDue(Pass(4)), 4);  // 15 Hz: four passes in one frame
  EXPECT_EQ(pacer.PassesDue(Pass(4) + kMs), 0);
  EXPECT_EQ(pacer.PassesDue(kStart - 10 * kMs), 0);  // a timestamp from the past
  // Up to the limit late, every pass due runs; the clock keeps wall time.
  EXPECT_EQ(pacer.PassesDue(Pass(4) + kLimit), PassPacer::kMaxLatePasses);
}

TEST(PassPacerFrames, AfterAStallOrAResetTheGameGoesOnWithoutCatchingUp) {
  PassPacer pacer;
  for (int i = 0; i < 60; ++i) pacer.PassesDue(Pass(i));
  const std::int64_t back = Pass(60) + kLimit + 10 * kMs;  // a hidden tab came back
  EXPECT_EQ(pacer.PassesDue(back), 1);
  int next = 0;
  for (int i = 1; i <= 60; ++i) next += pacer.PassesDue(back + i * kSecond / 60);
  EXPECT_EQ(next, 60);

  pacer.Reset();
  EXPECT_EQ(pacer.PassesDue(back + 5 * kSecond), 1);
  EXPECT_EQ(pacer.PassesDue(back + 5 * kSecond + kSecond / 60), 1);
}

}  // namespace
