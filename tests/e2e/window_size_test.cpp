// The window is the user's to size: resized through the X server, and
// unmapped and mapped again as a window manager minimises and restores it,
// the program shows the whole scene at the new size, prints no error line
// and exits cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "tests/e2e/image_analysis.h"
#include "tests/e2e/running_program.h"

namespace Qel::Test {
namespace {

constexpr int kGridColumns = 24;
constexpr int kGridRows = 12;

// The mean colours of a grid of blocks that look in the same directions in
// pictures of any size. The camera's vertical field of view is fixed, so a
// wider window sees further to the sides: the grid spans the rows and the
// middle `commonAspect` x height of the picture, the part that pictures of
// both aspects show. Scene or stale content in a wrong place changes the
// blocks it falls in.
std::vector<double> ViewGrid(const Image& image, double commonAspect) {
  const double aspect = static_cast<double>(image.width) / image.height;
  const double spannedWidth = image.width * commonAspect / aspect;
  const double left = (image.width - spannedWidth) * 0.5;
  std::vector<double> means;
  for (int row = 0; row < kGridRows; ++row) {
    for (int column = 0; column < kGridColumns; ++column) {
      const Region block{static_cast<int>(left + spannedWidth * column / kGridColumns),
                         image.height * row / kGridRows,
                         static_cast<int>(left + spannedWidth * (column + 1) / kGridColumns),
                         image.height * (row + 1) / kGridRows};
      const ColourStatistics colour = MeasureColour(image, block);
      means.insert(means.end(), colour.mean, colour.mean + 3);
    }
  }
  return means;
}

// The mean and the largest difference between the view grids of two
// pictures, 0 to 255.
struct GridDifference {
  double mean = 0.0;
  double largest = 0.0;
};

GridDifference CompareViews(const Image& a, const Image& b) {
  const double commonAspect = std::min(static_cast<double>(a.width) / a.height, static_cast<double>(b.width) / b.height);
  const std::vector<double> gridA = ViewGrid(a, commonAspect);
  const std::vector<double> gridB = ViewGrid(b, commonAspect);
  GridDifference difference;
  for (size_t i = 0; i < gridA.size(); ++i) {
    const double d = std::abs(gridA[i] - gridB[i]);
    difference.mean += d / static_cast<double>(gridA.size());
    difference.largest = std::max(difference.largest, d);
  }
  return difference;
}

// The program's clock stands still, so the clouds stay where they are; the
// sizes round differently, so the grids of the same view differ a little. A
// part of the picture that is stale, black or the scene at the wrong scale
// differs by far more.
constexpr double kSameViewMeanDifference = 6.0;
constexpr double kSameViewLargestDifference = 90.0;

void ExpectSameView(const Image& reference, const Image& picture, const char* what) {
  const GridDifference difference = CompareViews(reference, picture);
  EXPECT_LT(difference.mean, kSameViewMeanDifference)
      << what << ": kept as " << KeepPicture(picture, "window_size") << ", reference "
      << KeepPicture(reference, "window_size_reference");
  EXPECT_LT(difference.largest, kSameViewLargestDifference) << what;
  EXPECT_LT(MeasureColour(picture, WholeImage(picture)).darkFraction, 0.05) << what << ": parts were not drawn";
}

struct SizeCase {
  const char* name;
  int width;
  int height;
};

void PrintTo(const SizeCase& sizeCase, std::ostream* stream) { *stream << sizeCase.name; }

class WindowSizeTest : public ProgramTest, public testing::WithParamInterface<SizeCase> {};

// The start view, then the window at another size: the same view across
// the whole window.
TEST_P(WindowSizeTest, ShowsTheWholeSceneAtTheNewSize) {
  StartProgram(ProgramClock::Still);
  if (HasFatalFailure()) return;
  const Image before = program->CaptureSettled();
  ASSERT_TRUE(program->Resize(GetParam().width, GetParam().height));
  program->WaitForFrames();
  const Image after = program->CaptureSettled();
  ASSERT_EQ(after.width, GetParam().width);
  ASSERT_EQ(after.height, GetParam().height);
  ExpectSameView(before, after, GetParam().name);
  // TearDown closes the window and expects a clean exit without error lines.
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizeTest,
                         testing::Values(SizeCase{"Smaller1280x720", 1280, 720},
                                         // as maximising on a 2560x1440 screen does
                                         SizeCase{"Larger2400x1400", 2400, 1400}),
                         NameField());

using MinimisedWindowTest = ProgramTest;

TEST_F(MinimisedWindowTest, ShowsTheSceneAgainOnceRestored) {
  StartProgram(ProgramClock::Still);
  if (HasFatalFailure()) return;
  const Image before = program->CaptureSettled();
  ASSERT_TRUE(program->SetMapped(false));
  EXPECT_TRUE(program->Capture().rgb.empty()) << "the window is still shown";
  program->WaitForFrames();  // nothing is shown: waits the frames' time
  ASSERT_TRUE(program->IsRunning()) << "ended while minimised" << program->Transcript();
  ASSERT_TRUE(program->SetMapped(true));
  program->WaitForFrames();
  ExpectSameView(before, program->CaptureSettled(), "restored");
}

}  // namespace
}  // namespace Qel::Test
