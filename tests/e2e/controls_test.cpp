// The controls of the running program, driven by real key events through
// the X server and checked on captures of its window: flying and turning,
// the time of day, and the wireframe view.
//
// A held key acts once per frame, and frames take about a second on a
// software rasterizer, so how far one hold moves the camera or the time of
// day depends on the machine: the tests hold a key until its effect shows.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>

#include "tests/e2e/image_analysis.h"
#include "tests/e2e/running_program.h"

namespace Qel::Test {
namespace {

// Captures are compared at an eighth of their size: the wind's slow drift
// of the clouds and single pixels matter less.
constexpr int kCompareScale = 8;
constexpr int kHoldTimeoutMs = 30000;

Image SmallCapture(RunningProgram& program) { return Downscale(program.Capture(), kCompareScale); }

// For HoldKeyUntil: the picture differs from `before`, a small capture, by
// more than `threshold` on average.
std::function<bool(const Image&)> DiffersFrom(const Image& before, double threshold) {
  return [before, threshold](const Image& now) {
    return MeanDifference(before, Downscale(now, kCompareScale), WholeImage(before)) > threshold;
  };
}

struct ViewKey {
  const char* name;
  KeySymbol key;
};

void PrintTo(const ViewKey& viewKey, std::ostream* stream) { *stream << viewKey.name; }

class ViewKeyTest : public ProgramTest, public testing::WithParamInterface<ViewKey> {};

// Far more than the wind changes between two captures of a still view.
constexpr double kViewChange = 6.0;

TEST_P(ViewKeyTest, HoldingTheKeyMovesTheView) {
  StartProgram();
  if (HasFatalFailure()) return;
  const Image before = SmallCapture(*program);
  const Region whole = WholeImage(before);
  const Image after = Downscale(
      program->HoldKeyUntil(GetParam().key, DiffersFrom(before, kViewChange), kHoldTimeoutMs),
      kCompareScale);
  ASSERT_FALSE(after.rgb.empty()) << "the key events did not reach the window";

  EXPECT_GT(MeanDifference(before, after, whole), kViewChange) << "the view did not change";
}

INSTANTIATE_TEST_SUITE_P(FlightKeys, ViewKeyTest,
                         testing::Values(ViewKey{"w", XK_w}, ViewKey{"Left", XK_Left},
                                         ViewKey{"Right", XK_Right}, ViewKey{"Up", XK_Up},
                                         ViewKey{"Down", XK_Down}),
                         NameField());

using TimeOfDayTest = ProgramTest;

// A clear change of the sky's colour...
constexpr double kColourShift = 12.0;
// ...and of its pattern once that change of colour is taken out.
constexpr double kPatternChange = 4.0;

double LargestColourShift(const Image& a, const Image& b, const Region& region) {
  const ColourStatistics meanA = MeasureColour(a, region);
  const ColourStatistics meanB = MeasureColour(b, region);
  double largest = 0.0;
  for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(meanA.mean[c] - meanB.mean[c]));
  return largest;
}

// The mean difference of two pictures after each has had its mean colour
// subtracted: what changed besides an overall tint.
double PatternDifference(const Image& a, const Image& b, const Region& region) {
  const ColourStatistics meanA = MeasureColour(a, region);
  const ColourStatistics meanB = MeasureColour(b, region);
  double sum = 0.0;
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        sum += std::abs((a.rgb[at + c] - meanA.mean[c]) - (b.rgb[at + c] - meanB.mean[c]));
      }
    }
  }
  return sum / (3.0 * (region.right - region.left) * (region.bottom - region.top));
}

// '+' moves the time of day on: the clouds change colour (a tint of the
// whole sky region) and coverage (their pattern).
TEST_F(TimeOfDayTest, HoldingPlusChangesCloudColoursAndCoverage) {
  StartProgram();
  if (HasFatalFailure()) return;
  const Image before = SmallCapture(*program);
  // In the first view the clouds fill the upper part of the picture.
  const Region clouds = RowBand(before, 0.0, 0.45);
  auto changed = [&](const Image& now) {
    const Image small = Downscale(now, kCompareScale);
    return LargestColourShift(before, small, clouds) >= kColourShift &&
           PatternDifference(before, small, clouds) >= kPatternChange;
  };
  const Image after =
      Downscale(program->HoldKeyUntil(XK_plus, changed, kHoldTimeoutMs), kCompareScale);
  ASSERT_FALSE(after.rgb.empty()) << "the key events did not reach the window";

  EXPECT_GE(LargestColourShift(before, after, clouds), kColourShift)
      << "the clouds' colour did not change";
  EXPECT_GE(PatternDifference(before, after, clouds), kPatternChange)
      << "the clouds' coverage did not change";
}

using WireframeTest = ProgramTest;

// In the first view the far terrain shows in the gaps between the clouds:
// holding 'f' turns its shaded surface into thin lines with the sky between
// them; letting go brings the surface back. The clock stands still, so the
// clouds stay where they are and the picture returns but for the clouds'
// average over frames, by which two frames of a still view differ (a mean
// difference of 0.1 to 0.3).
TEST_F(WireframeTest, HoldingFDrawsTheTerrainAsLines) {
  StartProgram(ProgramClock::Still);
  if (HasFatalFailure()) return;
  const Image solid = program->CaptureSettled();

  ASSERT_TRUE(program->PressKey(XK_f));
  program->WaitForFrames();
  const Image lines = program->CaptureSettled();
  ASSERT_TRUE(program->ReleaseKey(XK_f));
  program->WaitForFrames();
  const Image solidAgain = program->CaptureSettled();

  SCOPED_TRACE("pictures: " + KeepPicture(solid, "solid") + ", " + KeepPicture(lines, "lines") +
               ", " + KeepPicture(solidAgain, "solid_again"));
  const Region whole = WholeImage(solid);
  constexpr int kEdgeContrast = 24;
  const double solidEdges = EdgeDensity(solid, whole, kEdgeContrast);
  const double lineEdges = EdgeDensity(lines, whole, kEdgeContrast);
  EXPECT_GT(lineEdges, 3.0 * solidEdges) << "solid " << solidEdges << ", lines " << lineEdges;
  // Only the terrain between the clouds changes: a modest share of the picture.
  EXPECT_GT(FractionDifferent(solid, lines, whole, kEdgeContrast), 0.02);
  EXPECT_LT(MeanDifference(solid, solidAgain, whole), 0.5) << "the picture did not return after 'f' was released";
}

}  // namespace
}  // namespace Qel::Test
