#include "engine/core/stopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Qel {
namespace {

TEST(Stopwatch, LapMeasuresTheIntervalSinceThePreviousLap) {
  Stopwatch stopwatch;
  stopwatch.Lap();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double interval = stopwatch.Lap();
  EXPECT_GE(interval, 0.020);
  EXPECT_LT(interval, 0.5);  // generous: only guards against wrong units
  EXPECT_LT(stopwatch.Lap(), 0.01);
}

}  // namespace
}  // namespace Qel
