// Compares views of the running program that come out the same on every
// run with reference pictures kept in tests/e2e/reference/ (binary PPM at an
// eighth of the window size). The program's clock stands still, so the wind
// leaves the clouds where they start; holding keys would move the camera by
// a number of frames that depends on the machine, so only views reached
// without moving are compared. The evening is reached by holding '+' for an
// exact number of frames through the still clock's library (the time of day
// moves a fixed step per frame).
//
// With VAPORVALE_UPDATE_REFERENCES=1 in the environment the tests write the
// pictures instead (tools/update-reference-images.sh).

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/image_analysis.h"
#include "tests/e2e/running_program.h"

namespace Qel::Test {
namespace {

constexpr int kReferenceScale = 8;
// With the clock standing still, two runs on one machine give the same
// picture but for the clouds' average over frames, which the capture may
// catch a frame earlier or later (mean differences of 0 to 0.05). The
// tolerance leaves room only for that and for rounding that may differ on
// another processor; a real change of the look exceeds it by far (4 % more
// air light in the sky shader: a mean difference of 1.3).
constexpr double kMeanTolerance = 0.25;
constexpr int kPixelTolerance = 40;
constexpr double kOutlierFraction = 0.001;

struct ReferenceView {
  const char* name;   // file name under tests/e2e/reference/, without ".ppm"
  KeySymbol heldKey;  // held while capturing; 0 for none
  const char* heldFromStart = "";  // the still clock's VAPORVALE_HELD_KEY; "" for none
};

void PrintTo(const ReferenceView& view, std::ostream* stream) { *stream << view.name; }

bool UpdatingReferences() {
  const char* update = std::getenv("VAPORVALE_UPDATE_REFERENCES");
  return update != nullptr && std::strcmp(update, "1") == 0;
}

class ReferenceImageTest : public ProgramTest, public testing::WithParamInterface<ReferenceView> {};

TEST_P(ReferenceImageTest, MatchesTheReferencePicture) {
  const ReferenceView view = GetParam();
  const std::string path =
      std::string(VAPORVALE_SOURCE_DIR) + "/tests/e2e/reference/" + view.name + ".ppm";
  Image reference;
  if (!UpdatingReferences() && !ReadPpm(path, reference)) {
    GTEST_SKIP() << "no reference picture " << path
                 << "; make it with tools/update-reference-images.sh";
  }

  std::vector<std::string> environment;
  if (*view.heldFromStart != '\0') environment.push_back(std::string("VAPORVALE_HELD_KEY=") + view.heldFromStart);
  StartProgram(ProgramClock::Still, environment);
  if (HasFatalFailure()) return;
  if (view.heldKey != 0) {
    ASSERT_TRUE(program->PressKey(view.heldKey));
    program->WaitForFrames();
  }
  const Image picture = Downscale(program->CaptureSettled(), kReferenceScale);
  if (view.heldKey != 0) {
    ASSERT_TRUE(program->ReleaseKey(view.heldKey));
  }

  if (UpdatingReferences()) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(WritePpm(picture, path)) << "cannot write " << path;
    std::printf("wrote %s\n", path.c_str());
    return;
  }
  ASSERT_EQ(picture.width, reference.width);
  ASSERT_EQ(picture.height, reference.height);
  const Region whole = WholeImage(picture);
  const double mean = MeanDifference(picture, reference, whole);
  const double outliers = FractionDifferent(picture, reference, whole, kPixelTolerance);
  if (mean >= kMeanTolerance || outliers > kOutlierFraction) {
    ADD_FAILURE() << "differs from " << path << " (mean difference " << mean << ", "
                  << outliers * 100.0 << " % of the pixels by more than " << kPixelTolerance
                  << "); the picture now is in " << KeepPicture(picture, view.name);
  }
}

INSTANTIATE_TEST_SUITE_P(FixedViews, ReferenceImageTest,
                         testing::Values(ReferenceView{"first_view", 0},
                                         ReferenceView{"first_view_wireframe", XK_f},
                                         // 15 steps of 0.01 from the start at 0.65.
                                         ReferenceView{"first_view_evening", 0, "+:15"}),
                         NameField());

}  // namespace
}  // namespace Qel::Test
