#include "engine/window/window_metrics.h"

#include <gtest/gtest.h>

namespace Qel {
namespace {

TEST(WindowMetrics, StartAtTheLoadTimeDefaults) {
  EXPECT_EQ(windowMetrics.windowWidth, 800);
  EXPECT_EQ(windowMetrics.windowHeight, 600);
  EXPECT_EQ(windowMetrics.windowAspect, 4.0f / 3.0f);
}

TEST(WindowMetrics, ReshapeStoresSizeAndSinglePrecisionAspect) {
  OnReshape(1280, 720);
  EXPECT_EQ(windowMetrics.windowWidth, 1280);
  EXPECT_EQ(windowMetrics.windowHeight, 720);
  EXPECT_EQ(windowMetrics.windowAspect, 16.0f / 9.0f);
}

TEST(WindowMetrics, ZeroHeightKeepsThePreviousAspect) {
  OnReshape(1000, 500);
  OnReshape(1000, 0);
  EXPECT_EQ(windowMetrics.windowWidth, 1000);
  EXPECT_EQ(windowMetrics.windowHeight, 0);
  EXPECT_EQ(windowMetrics.windowAspect, 2.0f);
}

}  // namespace
}  // namespace Qel
