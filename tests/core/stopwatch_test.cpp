#include "engine/core/stopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Qel {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The laps are bracketed by readings of the monotonic clock: a lap lies
// between the time from the reading just after the lap that started it to
// the one just before it ends, and the time from the reading just before the
// start to the one just after the end. However long the machine takes, those
// bounds hold; the small relative slack allows for a stopwatch on another
// monotonic counter than the one read here.
TEST(Stopwatch, LapReturnsTheSecondsSinceThePreviousLap) {
  constexpr double kSlack = 1e-3;
  Stopwatch stopwatch;
  const Clock::time_point beforeStart = Clock::now();
  stopwatch.Lap();
  const Clock::time_point afterStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Clock::time_point beforeLap = Clock::now();
  const double interval = stopwatch.Lap();
  const Clock::time_point afterLap = Clock::now();
  const double next = stopwatch.Lap();
  const Clock::time_point afterNext = Clock::now();

  EXPECT_GE(interval, 0.020 * (1.0 - kSlack));
  EXPECT_GE(interval, Seconds(beforeLap - afterStart) * (1.0 - kSlack));
  EXPECT_LE(interval, Seconds(afterLap - beforeStart) * (1.0 + kSlack));
  // The second lap measures from the first one's end, not from the start.
  EXPECT_GE(next, 0.0);
  EXPECT_LE(next, Seconds(afterNext - beforeLap) * (1.0 + kSlack));
}

}  // namespace
}  // namespace Qel
