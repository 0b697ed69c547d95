#include "engine/window/window_metrics.h"

#include <gtest/gtest.h>

namespace Qel {
namespace {

// The process-wide metrics are a default-constructed WindowMetrics, so the
// defaults are checked on a fresh value: the global may have been reshaped
// by a test that ran earlier in the same process.
TEST(WindowMetrics, StartAtTheLoadTimeDefaults) {
  const WindowMetrics defaults;
  EXPECT_EQ(defaults.windowWidth, 800);
  EXPECT_EQ(defaults.windowHeight, 600);
  EXPECT_EQ(defaults.windowAspect, 4.0f / 3.0f);
  EXPECT_EQ(defaults.windowId, 0);
}

// Reshaping changes the process-wide metrics; each test puts them back.
class ReshapeTest : public testing::Test {
 protected:
  void TearDown() override { windowMetrics = saved; }
  const WindowMetrics saved = windowMetrics;
};

TEST_F(ReshapeTest, StoresSizeAndSinglePrecisionAspect) {
  OnReshape(1280, 720);
  EXPECT_EQ(windowMetrics.windowWidth, 1280);
  EXPECT_EQ(windowMetrics.windowHeight, 720);
  EXPECT_EQ(windowMetrics.windowAspect, 16.0f / 9.0f);
}

TEST_F(ReshapeTest, ZeroHeightKeepsThePreviousAspect) {
  OnReshape(1000, 500);
  OnReshape(1000, 0);
  EXPECT_EQ(windowMetrics.windowWidth, 1000);
  EXPECT_EQ(windowMetrics.windowHeight, 0);
  EXPECT_EQ(windowMetrics.windowAspect, 2.0f);
}

}  // namespace
}  // namespace Qel
