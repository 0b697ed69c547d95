#pragma once
// How the cloud pass blends the previous frame's clouds into its own: every
// frame marches its rays at other phases, and the average over frames
// stands for many phases per texel. A still view averages up to
// kCloudHistoryStillFrames frames; while the camera or the time of day moves
// the history keeps at most kCloudHistoryMovingFrames, so that what the
// reprojection gets wrong (clouds uncovered by a moving ridge, light of
// another hour) fades within a few frames.
#include "engine/core/matrix.h"
#include "engine/core/vector.h"

namespace Qel {

inline constexpr int kCloudHistoryStillFrames = 16;
inline constexpr int kCloudHistoryMovingFrames = 2;

// What the frame in the history buffer was drawn with.
struct CloudHistory {
  bool valid = false;     // the buffer holds that frame's clouds
  int frames = 0;         // the frames averaged in it
  Matrix viewProjection;  // that frame's camera
  Vec3 wind;              // the base noise's wind offset then
  float parameterY = 0.0f;  // and the time of day (1 - time)
  unsigned frameNumber = 0;  // frames drawn since the layer was made
};

// How this frame blends with the history.
struct CloudHistoryBlend {
  float keptShare = 0.0f;  // the history's share of the result; 0 without one
  float phase = 0.0f;      // the frame's phase offset for the ground's shadow and the dither, in [0, 1)
  float marchPhase = 0.0f; // the frame's phase offset for the march's steps, in [0, 1)
  Vec3 windShift;          // how far the base noise moved since the history, each component in [-0.5, 0.5]
  int marchColumn = 0;     // the texel of each 2 x 2 block of the cloud buffer that marches in this frame
  int marchRow = 0;
};

CloudHistoryBlend BlendWithHistory(const CloudHistory& history, const Matrix& viewProjection, const Vec3& wind,
                                   float parameterY);

// Records the frame just drawn as the history of the next (`drawn` false:
// the pass did not draw, or there is no second buffer to keep it in).
void RememberCloudFrame(CloudHistory& history, bool drawn, const Matrix& viewProjection, const Vec3& wind,
                        float parameterY);

}  // namespace Qel
