/*
 * Checks the two frame-timing helpers against tables of elapsed seconds and whole-millisecond
 * results, including overruns that must come out as 0.
 */
#include "app/frame_timing.h"

#include <gtest/gtest.h>

namespace Qel {
namespace {

// The subtraction comes before the truncation here: 0.0055 s leaves 11.27 ms of the period, which
// truncates to 11.
TEST(FrameTiming, RedrawDelayIsTheRestOfThePeriodInWholeMilliseconds) {
  const struct {
    double elapsedSeconds;
    int delayMs;
  } cases[] = {
      {0.0, 16},      // 16.766666 truncated
      {0.0055, 11},   // 11.266666
      {0.016, 0},     // 0.766666 truncates to 0
      {0.0167, 0},
      {0.020, 0},     // overrun: due at once
      {5.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RedrawDelayMs(c.elapsedSeconds), c.delayMs) << c.elapsedSeconds;
}

// The pause is 12 ms minus the work time in whole milliseconds: 0.0119 s truncates to 11, which
// leaves 1.
TEST(FrameTiming, UpdatePauseTruncatesTheWorkTimeFirst) {
  const struct {
    double elapsedSeconds;
    int pauseMs;
  } cases[] = {
      {0.0, 12},
      {0.0039, 9},  // 12 - 3, not 12 - 3.9 truncated
      {0.0119, 1},
      {0.012, 0},
      {0.015, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdatePauseMs(c.elapsedSeconds), c.pauseMs) << c.elapsedSeconds;
}

}  // namespace
}  // namespace Qel
