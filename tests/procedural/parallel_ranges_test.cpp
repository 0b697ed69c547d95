#include "demo/procedural/parallel_ranges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Qel {
namespace {

// Every element of [0, count) is visited exactly once, whatever the split.
TEST(ForEachRangeInParallel, CoversEveryElementOnce) {
  for (int count : {1, 2, 3, 7, 1100}) {
    std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
    const bool done = ForEachRangeInParallel(count, [&](int first, int end) {
      for (int i = first; i < end; ++i) ++visits[static_cast<std::size_t>(i)];
      return true;
    });
    EXPECT_TRUE(done) << count;
    for (int i = 0; i < count; ++i) EXPECT_EQ(visits[static_cast<std::size_t>(i)], 1) << i << " of " << count;
  }
}

// A range whose work fails (a scratch block that could not be allocated)
// makes the whole call fail, on the calling thread or on a helper, while the
// other ranges still run.
TEST(ForEachRangeInParallel, ReportsAFailedRange) {
  const int count = 64;
  const int parts = static_cast<int>(std::thread::hardware_concurrency());
  for (int failingFirst : {0, count - 1}) {
    std::atomic<int> visited{0};
    const bool done = ForEachRangeInParallel(count, [&](int first, int end) {
      visited += end - first;
      return !(first <= failingFirst && failingFirst < end);
    });
    EXPECT_FALSE(done) << "failing element " << failingFirst << ", " << parts << " threads";
    EXPECT_EQ(visited, count);
  }
}

TEST(ForEachRangeInParallel, NothingToDoSucceeds) {
  bool called = false;
  EXPECT_TRUE(ForEachRangeInParallel(0, [&](int, int) { return called = true; }));
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace Qel
