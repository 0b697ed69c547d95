// What the running program shows without any input: a full picture with
// the sky at the top.

#include <gtest/gtest.h>

#include "tests/e2e/image_analysis.h"
#include "tests/e2e/running_program.h"

namespace Qel::Test {
namespace {

using SceneViewTest = ProgramTest;

// Sky and clouds: fairly bright, and blue at least as strong as red (a blue
// sky or grey-white clouds, not ground).
double SkyLikeFraction(const Image& image, const Region& region) {
  double sky = 0.0;
  for (int y = region.top; y < region.bottom; ++y) {
    for (int x = region.left; x < region.right; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      const double luminance = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      if (luminance > 90.0 && p[2] + 8 >= p[0]) sky += 1.0;
    }
  }
  return sky / (static_cast<double>(region.right - region.left) * (region.bottom - region.top));
}

TEST_F(SceneViewTest, FirstViewIsAFullPictureWithSkyAtTheTop) {
  StartProgram();
  if (HasFatalFailure()) return;
  const Image picture = program->Capture();
  ASSERT_EQ(picture.width, 1920);
  ASSERT_EQ(picture.height, 1080);

  const ColourStatistics whole = MeasureColour(picture, WholeImage(picture));
  EXPECT_LT(whole.darkFraction, 0.05) << "parts of the window were not drawn";
  EXPECT_GT(whole.luminanceDeviation, 8.0) << "the picture has no structure";
  EXPECT_GT(SkyLikeFraction(picture, RowBand(picture, 0.0, 0.1)), 0.6)
      << "the top rows are not sky";
}

}  // namespace
}  // namespace Qel::Test
