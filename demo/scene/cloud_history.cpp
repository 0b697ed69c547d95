#include "demo/scene/cloud_history.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Qel {
namespace {

bool SameView(const CloudHistory& history, const Matrix& viewProjection, float parameterY) {
  return std::memcmp(history.viewProjection.m, viewProjection.m, sizeof viewProjection.m) == 0 &&
         history.parameterY == parameterY;
}

// The frames of the history that this frame keeps.
int KeptFrames(const CloudHistory& history, const Matrix& viewProjection, float parameterY) {
  if (!history.valid) return 0;
  const int most = SameView(history, viewProjection, parameterY) ? kCloudHistoryStillFrames
                                                                 : kCloudHistoryMovingFrames;
  return std::min(history.frames, most);
}

// The nearest way round: offsets wrap at 1.
float Shift(float now, float then) {
  const float d = now - then;
  return d - std::round(d);
}

}  // namespace

CloudHistoryBlend BlendWithHistory(const CloudHistory& history, const Matrix& viewProjection, const Vec3& wind,
                                   float parameterY) {
  CloudHistoryBlend blend;
  const int kept = KeptFrames(history, viewProjection, parameterY);
  blend.keptShare = static_cast<float>(kept) / static_cast<float>(kept + 1);
  // Steps of the golden ratio spread any run of frames evenly over [0, 1).
  const double phase = static_cast<double>(history.frameNumber) * 0.6180339887498949;
  blend.phase = static_cast<float>(phase - std::floor(phase));
  // Each texel of a block marches in every fourth frame: its march phases
  // take steps of the golden ratio from one of those frames to the next, and
  // the four frames between are a quarter apart.
  const unsigned cycle = history.frameNumber / 4;
  const unsigned place = history.frameNumber % 4;
  const double marchPhase = static_cast<double>(cycle) * 0.6180339887498949 + static_cast<double>(place) * 0.25;
  blend.marchPhase = static_cast<float>(marchPhase - std::floor(marchPhase));
  blend.windShift =
      Vec3(Shift(wind.x, history.wind.x), Shift(wind.y, history.wind.y), Shift(wind.z, history.wind.z));
  // Every texel of a block marches once in four frames, one diagonal's two
  // texels in a row, then the other's.
  constexpr int kMarchOrder[4][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
  blend.marchColumn = kMarchOrder[place][0];
  blend.marchRow = kMarchOrder[place][1];
  return blend;
}

void RememberCloudFrame(CloudHistory& history, bool drawn, const Matrix& viewProjection, const Vec3& wind,
                        float parameterY) {
  const int kept = KeptFrames(history, viewProjection, parameterY);
  history.valid = drawn;
  history.frames = drawn ? kept + 1 : 0;
  history.viewProjection = viewProjection;
  history.wind = wind;
  history.parameterY = parameterY;
  ++history.frameNumber;
}

}  // namespace Qel
