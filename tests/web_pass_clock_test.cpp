// The browser's pass clock: 60 passes per second whatever the refresh rate,
// only one pass per frame where the display allows, and no racing after a stall.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/web/pass_clock.h"

namespace {

using web_platform::PassClock;

// Frame timestamps of a display at `hertz`, with a repeatable jitter of up to
// +-jitterMs, as browsers hand to animation frames.
std::vector<double> Frames(double hertz, double seconds, double jitterMs, double startMs = 1234.5) {
  std::vector<double> times;
  std::uint32_t seed = 12345;
  const int count = static_cast<int>(hertz * seconds);
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double jitter = (static_cast<double>(seed >> 8) / (1 << 24) * 2.0 - 1.0) * jitterMs;
    times.push_back(startMs + i * 1000.0 / hertz + jitter);
  }
  return times;
}

TEST(PassClock, SixtyPassesPerSecondAtCommonRefreshRates) {
  struct Case {
    double hertz;
    int mostPerFrame;
  };
  for (const Case& c : {Case{60, 1}, Case{120, 1}, Case{144, 1}, Case{75, 1}, Case{30, 2}, Case{50, 2}}) {
    PassClock clock;
    int total = 0;
    int most = 0;
    for (double t : Frames(c.hertz, 10.0, 0.4)) {
      const int n = clock.PassesAt(t);
      total += n;
      most = n > most ? n : most;
    }
    EXPECT_NEAR(total, 600, 1) << c.hertz << " Hz";
    EXPECT_EQ(most, c.mostPerFrame) << c.hertz << " Hz";
  }
}

TEST(PassClock, EveryFrameOfASixtyHertzDisplayRunsExactlyOnePass) {
  PassClock clock;
  for (double t : Frames(60, 5.0, 0.8)) ASSERT_EQ(clock.PassesAt(t), 1) << t;
}

TEST(PassClock, AfterAStallOrAResetTheGameGoesOnWithoutCatchingUp) {
  PassClock clock;
  double t = 0;
  for (int i = 0; i < 60; ++i, t += 1000.0 / 60) clock.PassesAt(t);
  EXPECT_EQ(clock.PassesAt(t + 500), 1);  // half a second late: one pass, not thirty
  int next = 0;
  for (int i = 1; i <= 60; ++i) next += clock.PassesAt(t + 500 + i * 1000.0 / 60);
  EXPECT_EQ(next, 60);

  clock.Reset();
  EXPECT_EQ(clock.PassesAt(t + 5000), 1);
  EXPECT_EQ(clock.PassesAt(t + 5000 + 1000.0 / 60), 1);
}

TEST(PassClock, SlowFramesWithinTheLimitKeepTheCountAndEarlyOnesRunNothing) {
  PassClock clock;
  EXPECT_EQ(clock.PassesAt(100.0), 1);
  EXPECT_EQ(clock.PassesAt(100.0 + 4 * 1000.0 / 60), 4);  // 15 Hz: four passes in one frame
  EXPECT_EQ(clock.PassesAt(100.0 + 4 * 1000.0 / 60 + 1), 0);
  EXPECT_EQ(clock.PassesAt(90.0), 0);  // a timestamp from the past
}

}  // namespace
