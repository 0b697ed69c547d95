// The redraw tick on the test context: what it uploads, in which order
// relative to the reset of the bindings, and that it keeps itself going.
#include "app/frame_loop.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphic/render_state.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/engine_context.h"
#include "engine/window/free_camera.h"
#include "tests/support/gl_call_log.h"

namespace Qel {
namespace {

using Test::GLCallLog;

// Bumped by the display callback that SetUp registers; the first test pumps events until it is
// nonzero, which shows the requested redisplay was drawn.
int displayCount = 0;
void CountDisplay() { ++displayCount; }

// Gives the index of the first call with that name, or names.size() if there is none, so a missing
// call compares as later than any recorded one.
std::ptrdiff_t FirstIndexOf(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) - names.begin();
}

class RedrawTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Capturing stdout around Init discards whatever it prints.
    testing::internal::CaptureStdout();
    UniformManager::Init();
    testing::internal::GetCapturedStdout();
    // No block is dirty at the start, so any upload must come from the tick itself.
    for (int i = 0; i < UniformManager::BlockCount(); ++i) UniformManager::GetBlock(i)->dirty = false;
    RenderState::ResetBindings();
    glutDisplayFunc(CountDisplay);
    displayCount = 0;
  }

  void TearDown() override {
    camera.reset();
    RenderState::ResetBindings();
    UniformManager::Destroy();
  }

  std::unique_ptr<FreeCamera> camera;
};

TEST_F(RedrawTimerTest, CommitsTheCameraBeforeResettingTheBindingsAndRearms) {
  camera = std::make_unique<FreeCamera>();
  camera->position = Vec3(1.0f, 2.0f, 3.0f);
  UniformBlock& transformation = *UniformManager::GetBlock(kTransformationBlock);

  GLCallLog log;
  // The tick is called directly, with value 0, while the log is in scope.
  RedrawTimer(0);
  const std::vector<std::string> names = log.Names();
  const std::ptrdiff_t upload = FirstIndexOf(names, "glBufferSubData");
  // The first glBindVertexArray marks the reset of the bindings, and the upload must come before
  // it.
  const std::ptrdiff_t reset = FirstIndexOf(names, "glBindVertexArray");
  ASSERT_LT(upload, static_cast<std::ptrdiff_t>(names.size())) << testing::PrintToString(names);
  EXPECT_LT(upload, reset) << testing::PrintToString(names);
  EXPECT_FALSE(transformation.dirty);
  EXPECT_EQ(RenderState::Current().uniformBuffer, 0u) << "reset after the upload";

  float cameraPosition[3] = {};
  // Reads the committed bytes back at the vCameraPos offset to confirm that the position (1, 2, 3)
  // reached the buffer.
  glBindBuffer(GL_UNIFORM_BUFFER, transformation.BufferId());
  glGetBufferSubData(GL_UNIFORM_BUFFER, offsetof(TransformationBlock, vCameraPos), sizeof cameraPosition,
                     cameraPosition);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  EXPECT_EQ(cameraPosition[0], 1.0f);
  EXPECT_EQ(cameraPosition[1], 2.0f);
  EXPECT_EQ(cameraPosition[2], 3.0f);

  // The redisplay it asked for is drawn, and the tick it re-armed runs again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Each glutMainLoopEvent pass handles pending events and due timers, and a second
  // glBindVertexArray shows that the re-armed tick ran. The 5-second deadline keeps a broken
  // re-arm from hanging the test.
  while ((displayCount == 0 || log.Count("glBindVertexArray") < 2) && std::chrono::steady_clock::now() < deadline) {
    glutMainLoopEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(displayCount, 1);
  EXPECT_GE(log.Count("glBindVertexArray"), 2) << "a second tick";
}

TEST_F(RedrawTimerTest, WithoutACameraNothingIsCommittedAndTheBindingsAreStillReset) {
  ASSERT_EQ(Engine::context.activeCamera, nullptr);
  UniformBlock& transformation = *UniformManager::GetBlock(kTransformationBlock);
  // The flag is set by hand, so finding it still set afterwards shows the commit was skipped
  // rather than having nothing to do.
  transformation.dirty = true;

  GLCallLog log;
  RedrawTimer(0);
  EXPECT_EQ(log.Count("glBufferSubData"), 0) << testing::PrintToString(log.Names());
  EXPECT_TRUE(transformation.dirty);
  // The reset still runs exactly once when there is no camera.
  EXPECT_EQ(log.Count("glBindVertexArray"), 1);
}

}  // namespace
}  // namespace Qel
