// How the cloud pass blends the previous frames: the history's share, the
// frame's ray phase and the wind since then.
#include "demo/scene/cloud_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Qel {
namespace {

Matrix ViewAt(float x) {
  Matrix m;
  m.m[12] = x;
  return m;
}

struct Frame {
  const char* what;
  float cameraX;
  float parameterY;
  bool drawn;
  float keptShare;  // expected for this frame
};

// Each frame is blended as expected, then remembered as the next one's history.
void BlendFrames(const std::vector<Frame>& frames) {
  CloudHistory history;
  for (const Frame& frame : frames) {
    const CloudHistoryBlend blend = BlendWithHistory(history, ViewAt(frame.cameraX), Vec3(), frame.parameterY);
    EXPECT_FLOAT_EQ(blend.keptShare, frame.keptShare) << frame.what;
    RememberCloudFrame(history, frame.drawn, ViewAt(frame.cameraX), Vec3(), frame.parameterY);
  }
}

TEST(CloudHistory, AStillViewAveragesUpToItsLimitAndMovementKeepsAFewFrames) {
  std::vector<Frame> frames = {{"first: nothing to blend", 0.0f, 0.3f, true, 0.0f}};
  for (int kept = 1; kept <= kCloudHistoryStillFrames + 2; ++kept) {
    const int expected = std::min(kept, kCloudHistoryStillFrames);
    frames.push_back({"still", 0.0f, 0.3f, true, float(expected) / float(expected + 1)});
  }
  const float moving = float(kCloudHistoryMovingFrames) / float(kCloudHistoryMovingFrames + 1);
  frames.push_back({"the camera moved", 1.0f, 0.3f, true, moving});
  frames.push_back({"and moves on", 2.0f, 0.3f, true, moving});
  frames.push_back({"stops: grows from there", 2.0f, 0.3f, true,
                    float(kCloudHistoryMovingFrames + 1) / float(kCloudHistoryMovingFrames + 2)});
  frames.push_back({"the time of day moved", 2.0f, 0.31f, true, moving});
  frames.push_back({"a frame without the cloud pass", 2.0f, 0.31f, false, 3.0f / 4.0f});
  frames.push_back({"after it: nothing to blend", 2.0f, 0.31f, true, 0.0f});
  frames.push_back({"then it grows again", 2.0f, 0.31f, true, 0.5f});
  BlendFrames(frames);
}

TEST(CloudHistory, TheWindShiftTakesTheNearWayAroundTheWrap) {
  CloudHistory history;
  RememberCloudFrame(history, true, Matrix(), Vec3(0.98f, 0.5f, 0.01f), 0.0f);
  const CloudHistoryBlend blend = BlendWithHistory(history, Matrix(), Vec3(0.01f, 0.52f, 0.99f), 0.0f);
  EXPECT_NEAR(blend.windShift.x, 0.03f, 1e-6f);
  EXPECT_NEAR(blend.windShift.y, 0.02f, 1e-6f);
  EXPECT_NEAR(blend.windShift.z, -0.02f, 1e-6f);
}

// Any run of frames spreads its phases over [0, 1): no two of the first
// eight closer than a sixteenth.
TEST(CloudHistory, FramePhasesSpreadOverTheUnitRange) {
  CloudHistory history;
  std::vector<float> phases;
  for (int frame = 0; frame < 8; ++frame) {
    const float phase = BlendWithHistory(history, Matrix(), Vec3(), 0.0f).phase;
    EXPECT_GE(phase, 0.0f);
    EXPECT_LT(phase, 1.0f);
    phases.push_back(phase);
    RememberCloudFrame(history, true, Matrix(), Vec3(), 0.0f);
  }
  std::sort(phases.begin(), phases.end());
  for (std::size_t i = 1; i < phases.size(); ++i) EXPECT_GT(phases[i] - phases[i - 1], 1.0f / 16.0f) << i;
}

// Every texel of a 2 x 2 block marches once in every four frames, and the
// march phases of one texel (every fourth frame) spread over [0, 1) as the
// frames' own phases do: phases that repeat for a texel leave their bias in
// its average, which showed as stripes across the clouds.
TEST(CloudHistory, EachTexelOfABlockMarchesOnceInFourFramesAtSpreadPhases) {
  CloudHistory history;
  std::vector<float> phasesOfPlace[4];
  for (int cycle = 0; cycle < 8; ++cycle) {
    bool marched[2][2] = {};
    for (int frame = 0; frame < 4; ++frame) {
      const CloudHistoryBlend blend = BlendWithHistory(history, Matrix(), Vec3(), 0.0f);
      ASSERT_GE(blend.marchColumn, 0);
      ASSERT_LE(blend.marchColumn, 1);
      ASSERT_GE(blend.marchRow, 0);
      ASSERT_LE(blend.marchRow, 1);
      EXPECT_FALSE(marched[blend.marchRow][blend.marchColumn]) << "cycle " << cycle << ", frame " << frame;
      marched[blend.marchRow][blend.marchColumn] = true;
      EXPECT_GE(blend.marchPhase, 0.0f);
      EXPECT_LT(blend.marchPhase, 1.0f);
      phasesOfPlace[blend.marchRow * 2 + blend.marchColumn].push_back(blend.marchPhase);
      RememberCloudFrame(history, true, Matrix(), Vec3(), 0.0f);
    }
  }
  for (std::vector<float>& phases : phasesOfPlace) {
    ASSERT_EQ(phases.size(), 8u);
    std::sort(phases.begin(), phases.end());
    for (std::size_t i = 1; i < phases.size(); ++i) EXPECT_GT(phases[i] - phases[i - 1], 1.0f / 16.0f) << i;
  }
}

}  // namespace
}  // namespace Qel
