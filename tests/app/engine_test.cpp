#include "app/engine.h"
#include "app/update_thread.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "demo/scene/plane_triangle.h"
#include "demo/scene/scene.h"
#include "engine/graphic/draw_2d.h"
#include "engine/graphic/render_buffer.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/resource.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/engine_context.h"

namespace Qel {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

std::atomic<bool> tickSawShutdown{false};

// A tick that lasts 50 ms and then runs again at once (the pause is 0), so
// the update thread is almost always inside it; it notes whether shutdown
// had begun (the camera detached) while it ran.
void LongTick() {
  for (int millisecond = 0; millisecond < 50; ++millisecond) {
    if (Engine::context.activeCamera == nullptr) tickSawShutdown = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The whole start-up as the program runs it, without the main loop, then
// the close callback called directly (the context is still current). A
// running tick must be stopped before the first release.
TEST(Engine, ShutdownStopsTheTickThenReleasesEverythingOnce) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";

  CaptureStdout();
  SceneSetUp(Engine::Init);
  GetCapturedStdout();
  ASSERT_NE(Engine::context.activeCamera, nullptr);
  SceneFrame();  // one frame, so the shared framebuffer and the plane triangle exist
  ASSERT_NE(PlaneTriangle(), nullptr);
  ASSERT_NE(RenderBuffer::Shared().framebuffer.Id(), 0u);
  StartUpdateThread(LongTick);

  CaptureStdout();
  Engine::Shutdown();
  const std::string shutdownLog = GetCapturedStdout();
  EXPECT_FALSE(tickSawShutdown) << "a tick still ran once shutdown had begun";
  EXPECT_EQ(Engine::context.activeCamera, nullptr);
  EXPECT_EQ(PlaneTriangle(), nullptr);
  EXPECT_EQ(helpers2D.textureAlphaProgram, nullptr);
  EXPECT_EQ(helpers2D.constantColorProgram, nullptr);
  EXPECT_EQ(RenderBuffer::Shared().framebuffer.Id(), 0u);
  for (const SamplerName& sampler : RenderState::Current().samplers) EXPECT_EQ(sampler.Id(), 0u);
  EXPECT_EQ(UniformManager::BlockCount(), 0);
  EXPECT_EQ(DirectiveTree().root, nullptr);
  EXPECT_EQ(ResourceManager::Registry().Count(), 0u) << "every shader stage was released";
  EXPECT_NE(shutdownLog.find("Deleted resource"), std::string::npos);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  CaptureStdout();
  CaptureStderr();
  Engine::Shutdown();
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace Qel
