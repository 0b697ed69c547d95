// Entry point of the test binaries that need an OpenGL context.
#include <gtest/gtest.h>

#include "tests/support/gl_test_context.h"

namespace {

class GLContextEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (!Qel::Test::OpenGLTestContext()) GTEST_SKIP() << "no X display with OpenGL 3.3 (set DISPLAY or run under Xvfb)";
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new GLContextEnvironment);
  return RUN_ALL_TESTS();
}
