// The scene and its cloud layer on a real context, started as the engine
// starts them: directives, uniform blocks and samplers first.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "demo/scene/cloud_layer.h"
#include "demo/scene/plane_triangle.h"
#include "demo/scene/scene.h"
#include "engine/graphic/camera_transformation.h"
#include "engine/graphic/render_buffer.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/shader.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/texture.h"
#include "engine/graphic/texture_format.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/engine_context.h"
#include "engine/window/free_camera.h"
#include "engine/window/input.h"
#include "engine/window/window_metrics.h"
#include "tests/support/failing_nothrow_new.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/gl_query.h"

namespace Qel {
namespace {

using Graphic::Material::Texture;
using Test::CancelPendingNothrowNewFailure;
using Test::FailNothrowNew;
using Test::GLCall;
using Test::GLCallLog;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

constexpr int kColour = Graphic::Material::kFormatRgbUnsignedNormalised;

void StartEngineParts() {
  RegisterShaderDirectives();
  UniformManager::Init();
  RenderState::InitTextureUnits();
}

using Test::GetInteger;

// Each test runs with the given window size on the engine's start-up state
// and ends with everything released in the order of the engine's shutdown.
class SceneGLTest : public testing::Test {
 protected:
  void SetUp() override {
    savedMetrics = windowMetrics;
    glGetIntegerv(GL_VIEWPORT, savedViewport);
  }

  void TearDown() override {
    CaptureStdout();
    RenderState::ResetBindings();
    SceneTearDown();
    clouds.reset();
    camera.reset();
    ReleasePlaneTriangle();
    RenderBuffer::DeleteSharedFramebuffer();
    RenderState::DeleteSamplers();
    UniformManager::Destroy();
    ReleaseShaderDirectives();
    GetCapturedStdout();
    windowMetrics = savedMetrics;
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  }

  // Builds a cloud layer with its own camera for a window of the given size.
  void MakeCloudLayer(int windowWidth, int windowHeight) {
    windowMetrics.windowWidth = windowWidth;
    windowMetrics.windowHeight = windowHeight;
    CaptureStdout();
    StartEngineParts();
    RegisterFileDirective("#header shared", "shader/shared.glsl");  // as the scene's set-up does
    camera = std::make_unique<FreeCamera>();
    camera->nearPlane = 0.5f;
    clouds = std::make_unique<CloudLayer>();
    setUpOutput = GetCapturedStdout();
  }

  // Sets the scene up as the engine's start-up does, for a window of the
  // given size, with its output captured.
  static void SetUpScene(int windowWidth, int windowHeight) {
    windowMetrics.windowWidth = windowWidth;
    windowMetrics.windowHeight = windowHeight;
    CaptureStdout();
    SceneSetUp(StartEngineParts);
    GetCapturedStdout();
  }

  // Start-up output: OpenGL limits, shader names, the loaded textures.
  std::string setUpOutput;

  WindowMetrics savedMetrics;
  GLint savedViewport[4] = {};
  std::unique_ptr<FreeCamera> camera;
  std::unique_ptr<CloudLayer> clouds;
};

TEST_F(SceneGLTest, CloudBufferIsAQuarterOfTheWindowRoundedDown) {
  MakeCloudLayer(801, 601);
  ASSERT_NE(clouds->cloudTarget->GetTexture(), nullptr);
  EXPECT_EQ(clouds->cloudTarget->GetTexture()->width, 200);
  EXPECT_EQ(clouds->cloudTarget->GetTexture()->height, 150);

  ASSERT_NE(clouds->skyProgram, nullptr);
  const GLuint program = clouds->skyProgram->ProgramId();
  GLfloat resolution[2] = {};
  glGetUniformfv(program, glGetUniformLocation(program, "u_vCloudRes"), resolution);
  EXPECT_EQ(resolution[0], 200.0f);
  EXPECT_EQ(resolution[1], 150.0f);
}

TEST_F(SceneGLTest, CloudBoxFollowsTheCameraAndKeepsItsHeights) {
  MakeCloudLayer(320, 240);
  struct Case {
    Vec3 position;
    float farPlane;
  };
  const Case cases[] = {{{100.0f, 50.0f, -30.0f}, 200.0f}, {{-7.5f, 500.0f, 12.25f}, 100.0f}};
  for (const Case& c : cases) {
    clouds->CentreBoxOn(c.position, c.farPlane);
    const float width = c.farPlane * 2.2f;
    EXPECT_EQ(clouds->boxSize.x, width);
    EXPECT_EQ(clouds->boxSize.z, width);
    EXPECT_FLOAT_EQ((clouds->boxMin.x + clouds->boxMax.x) * 0.5f, c.position.x);
    EXPECT_FLOAT_EQ((clouds->boxMin.z + clouds->boxMax.z) * 0.5f, c.position.z);
    EXPECT_FLOAT_EQ(clouds->boxMax.x - clouds->boxMin.x, width);
    EXPECT_EQ(clouds->boxMin.y, 20.0f);
    EXPECT_EQ(clouds->boxMax.y, 80.0f);
    EXPECT_EQ(clouds->boxSize.y, 60.0f);
  }
}

TEST_F(SceneGLTest, CloudPassGetsTheWindOffsetsWithTheFirstTwoSwappedInTheSecondWind) {
  MakeCloudLayer(320, 240);
  ASSERT_NE(clouds->cloudProgram, nullptr);
  clouds->windVelocity = Vec3(0.0f, 0.0f, 0.0f);  // the offsets stay as set
  clouds->windOffset = Vec3(0.25f, 0.5f, 0.75f);
  const GLuint program = clouds->cloudProgram->ProgramId();
  const double wind1 = glGetUniformLocation(program, "u_vWind1");
  const double wind2 = glGetUniformLocation(program, "u_vWind2");

  GLCallLog log;
  clouds->Render(nullptr, nullptr);
  const std::vector<GLCall> winds = log.Named("glUniform3f");
  ASSERT_EQ(winds.size(), 2u);
  EXPECT_EQ(winds[0].args, (std::vector<double>{wind1, 0.25, 0.5, 0.0}));
  EXPECT_EQ(winds[1].args, (std::vector<double>{wind2, 0.5, 0.25, 0.75}));
}

// Stands in for a cloud buffer whose texture could not be allocated.
std::unique_ptr<RenderBuffer> RenderBufferWithoutTexture() {
  FailNothrowNew(sizeof(Texture));
  CaptureStderr();
  auto buffer = std::make_unique<RenderBuffer>(8, 8, kColour, 0);
  EXPECT_EQ(GetCapturedStderr(), "Error: [RenderBuffer] Cannot create texture for render buffer.\n");
  if (CancelPendingNothrowNewFailure()) return nullptr;
  return buffer;
}

TEST_F(SceneGLTest, CloudPassWithoutItsTargetLeavesTheWindowToTheSkyPass) {
  MakeCloudLayer(320, 240);
  clouds->cloudTarget = RenderBufferWithoutTexture();
  if (clouds->cloudTarget == nullptr) GTEST_SKIP() << "the allocator is replaced: no failure can be injected";
  const GLint viewportBefore = GetInteger(GL_VIEWPORT);

  GLCallLog log;
  CaptureStderr();
  clouds->Render(nullptr, nullptr);
  EXPECT_EQ(GetCapturedStderr(), "Error: [RenderBuffer::UseAsRenderTarget] The render buffer has no texture.\n");
  EXPECT_EQ(log.Count("glClear"), 0) << testing::PrintToString(log.Names());
  EXPECT_EQ(log.Count("glViewport"), 0);
  ASSERT_EQ(log.Count("glDrawArrays"), 1) << "the sky pass only";
  EXPECT_NE(GetInteger(GL_VERTEX_ARRAY_BINDING), 0) << "the triangle the sky pass draws with";
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(GetInteger(GL_VIEWPORT), viewportBefore);
  EXPECT_EQ(Engine::context.activeCamera, camera.get());
}

// Without a history buffer that can take the cloud buffer's place, the
// cloud pass draws into its own buffer every frame and blends nothing in.
TEST_F(SceneGLTest, CloudPassWithoutAHistoryKeepsItsBuffer) {
  MakeCloudLayer(320, 240);
  clouds->historyTarget = RenderBufferWithoutTexture();
  if (clouds->historyTarget == nullptr) GTEST_SKIP() << "the allocator is replaced: no failure can be injected";
  UpdateTransformation();
  const RenderBuffer* drawnInto = clouds->cloudTarget.get();
  for (int frame = 0; frame < 3; ++frame) {
    GLCallLog log;
    CaptureStderr();
    clouds->Render(nullptr, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "") << frame;
    EXPECT_EQ(log.Count("glDrawArrays"), 3) << frame << ": the cloud march, blend and sky passes";
    ASSERT_EQ(log.Count("glUniform2f"), 1) << frame << ": u_vHistory";
    EXPECT_EQ(log.Named("glUniform2f")[0].args[1], 0.0) << frame << ": nothing blended";
    EXPECT_EQ(clouds->cloudTarget.get(), drawnInto) << frame;
  }
}

// The set-up's nothrow allocations of a Texture's size, in order: the three
// uniform blocks (of the same size), the cloud noise texture, the march
// buffer's, the cloud buffer's and the cloud history's textures, then the
// depth target's, then the colour target's.
TEST_F(SceneGLTest, TerrainPassWithoutOneOfItsTargetsIsSkipped) {
  static_assert(sizeof(UniformBlock) == sizeof(Texture), "the uniform blocks are counted with the textures");
  struct Case {
    const char* missing;
    int textureAllocation;
  };
  for (const Case& c : {Case{"depth", 8}, Case{"colour", 9}}) {
    windowMetrics.windowWidth = 320;
    windowMetrics.windowHeight = 240;
    FailNothrowNew(sizeof(Texture), c.textureAllocation);
    CaptureStdout();
    CaptureStderr();
    SceneSetUp(StartEngineParts);
    GetCapturedStdout();
    EXPECT_EQ(GetCapturedStderr(), "Error: [RenderBuffer] Cannot create texture for render buffer.\n") << c.missing;
    if (CancelPendingNothrowNewFailure()) GTEST_SKIP() << "the allocator is replaced: no failure can be injected";

    GLCallLog log;
    CaptureStderr();
    SceneFrame();
    EXPECT_EQ(GetCapturedStderr(), "Error: [RenderBuffer::UseAsRenderTarget] The render buffer has no texture.\n")
        << c.missing;
    EXPECT_EQ(log.Count("glDrawElements"), 0) << c.missing;
    // The window's depth and the cloud buffer's colour are cleared, never both at once.
    for (const GLCall& clear : log.Named("glClear")) {
      EXPECT_NE(clear.args, std::vector<double>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}) << c.missing;
    }
    EXPECT_EQ(RenderBuffer::Shared().drawBufferCount, 0) << c.missing;
    EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0) << c.missing;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320) << c.missing;
    EXPECT_EQ(viewport[3], 240) << c.missing;

    TearDown();
  }
}

// The sizes of the textures a frame made (glTexImage2D's width and height).
std::vector<std::vector<double>> TextureSizesMade(const GLCallLog& log) {
  std::vector<std::vector<double>> sizes;
  for (const GLCall& call : log.Named("glTexImage2D")) sizes.push_back({call.args[3], call.args[4]});
  return sizes;
}

// The targets and the cloud buffer follow the window: made again in the
// first frame after a change of size, at the new size, and never otherwise.
// The frame after that makes the same calls as one before the change.
TEST_F(SceneGLTest, TargetsFollowTheWindowSizeFromTheFirstFrameAfterAChange) {
  windowMetrics.windowWidth = 320;
  windowMetrics.windowHeight = 240;
  CaptureStdout();
  SceneSetUp(StartEngineParts);
  SceneFrame();  // makes the plane triangle
  GetCapturedStdout();
  std::vector<std::string> steadyFrame;
  int steadyUniform2f = 0;  // the cloud pass's u_vHistory
  {
    GLCallLog log;
    SceneFrame();
    steadyFrame = log.Names();
    steadyUniform2f = log.Count("glUniform2f");
  }
  ASSERT_EQ(std::count(steadyFrame.begin(), steadyFrame.end(), "glTexImage2D"), 0);

  struct Case {
    const char* name;
    int width;
    int height;
    // Sizes made by the first frame: depth target, colour target, march
    // buffer, cloud buffer and cloud history; none when nothing changes.
    std::vector<std::vector<double>> made;
  };
  const Case cases[] = {
      {"larger", 640, 360, {{640, 360}, {640, 360}, {80, 45}, {160, 90}, {160, 90}}},
      {"minimised: height 0 keeps the targets", 640, 0, {}},
      {"restored to the size before", 640, 360, {}},
      {"narrower than four pixels: the cloud buffer keeps one", 3, 2, {{3, 2}, {3, 2}, {1, 1}, {1, 1}, {1, 1}}},
      {"back to the set-up size", 320, 240, {{320, 240}, {320, 240}, {40, 30}, {80, 60}, {80, 60}}},
  };
  for (const Case& c : cases) {
    windowMetrics.windowWidth = c.width;
    windowMetrics.windowHeight = c.height;
    {
      GLCallLog log;
      CaptureStderr();
      SceneFrame();
      EXPECT_EQ(GetCapturedStderr(), "") << c.name;
      EXPECT_EQ(TextureSizesMade(log), c.made) << c.name;
      if (!c.made.empty()) {
        ASSERT_EQ(log.Count("glUniform2f"), steadyUniform2f + 1) << c.name << ": u_vCloudRes, first";
        EXPECT_EQ(log.Named("glUniform2f")[0].args[1], c.made[3][0]) << c.name;
        EXPECT_EQ(log.Named("glUniform2f")[0].args[2], c.made[3][1]) << c.name;
      }
    }
    GLCallLog log;
    SceneFrame();
    EXPECT_EQ(log.Names(), steadyFrame) << c.name;
    EXPECT_EQ(RenderBuffer::Shared().drawBufferCount, 0) << c.name;
    if (c.height == 0) continue;
    // The terrain pass covers the new window, the cloud pass a quarter of it.
    const std::vector<GLCall> viewports = log.Named("glViewport");
    ASSERT_FALSE(viewports.empty()) << c.name;
    EXPECT_EQ(viewports.front().args, (std::vector<double>{0, 0, double(c.width), double(c.height)})) << c.name;
  }
}

// The texture on the clouds' unit when the cloud pass has drawn.
GLint cloudUnitTexture = 0;

void ReadCloudUnit(FramePhase phase) {
  if (phase != FramePhase::CloudsDone) return;
  const GLint unit = GetInteger(GL_ACTIVE_TEXTURE);
  glActiveTexture(GL_TEXTURE0);
  cloudUnitTexture = GetInteger(GL_TEXTURE_BINDING_2D);
  glActiveTexture(static_cast<GLenum>(unit));
}

GLint TextureOf(const std::unique_ptr<RenderBuffer>& target) {
  return static_cast<GLint>(target->GetTexture()->TextureId());
}

// The cloud pass reads the buffer the previous frame drew, never the one it
// draws into (a feedback loop), and the two swap after the sky pass read
// the new one; it blends nothing in the first frame and after a change of
// size, when there is no previous frame of that size.
TEST_F(SceneGLTest, CloudPassBlendsThePreviousFrameAndNeverReadsWhatItDraws) {
  MakeCloudLayer(320, 240);
  ASSERT_NE(clouds->cloudTarget, nullptr);
  ASSERT_NE(clouds->historyTarget, nullptr);
  UpdateTransformation();
  struct Frame {
    const char* what;
    int windowWidth;
    bool blends;
  };
  const Frame frames[] = {{"first", 320, false}, {"second", 320, true}, {"third", 320, true},
                          {"after a change of size", 640, false}, {"next", 640, true}};
  framePhaseListener = ReadCloudUnit;
  for (const Frame& frame : frames) {
    if (frame.windowWidth != windowMetrics.windowWidth) {
      windowMetrics.windowWidth = frame.windowWidth;
      CaptureStdout();
      clouds->MatchWindowSize(frame.windowWidth, windowMetrics.windowHeight);
      GetCapturedStdout();
    }
    const GLint drawn = TextureOf(clouds->cloudTarget);
    const GLint previous = TextureOf(clouds->historyTarget);
    GLCallLog log;
    clouds->Render(nullptr, nullptr);
    EXPECT_EQ(cloudUnitTexture, previous) << frame.what;
    ASSERT_EQ(log.Count("glUniform2f"), 1) << frame.what << ": u_vHistory";
    const double keptShare = log.Named("glUniform2f")[0].args[1];
    EXPECT_EQ(keptShare > 0.0, frame.blends) << frame.what << ": kept " << keptShare;
    EXPECT_EQ(TextureOf(clouds->historyTarget), drawn) << frame.what << ": swapped";
    EXPECT_EQ(TextureOf(clouds->cloudTarget), previous) << frame.what;
  }
  framePhaseListener = nullptr;
}

// A target that cannot be made again is reported once, by its allocation,
// and the frame goes on without the pass that needs it, as at set-up.
TEST_F(SceneGLTest, TargetThatCannotBeMadeAgainSkipsItsPass) {
  windowMetrics.windowWidth = 320;
  windowMetrics.windowHeight = 240;
  CaptureStdout();
  SceneSetUp(StartEngineParts);
  SceneFrame();
  GetCapturedStdout();

  windowMetrics.windowWidth = 640;
  windowMetrics.windowHeight = 360;
  FailNothrowNew(sizeof(RenderBuffer));  // the depth target, the first made again
  GLCallLog log;
  CaptureStderr();
  SceneFrame();
  const std::string errors = GetCapturedStderr();
  if (CancelPendingNothrowNewFailure()) GTEST_SKIP() << "the allocator is replaced: no failure can be injected";
  EXPECT_EQ(errors, "Error: Out of Memory. Could not allocate " + std::to_string(sizeof(RenderBuffer)) + " byte.\n");
  EXPECT_EQ(log.Count("glDrawElements"), 0);
  for (const GLCall& clear : log.Named("glClear")) {
    EXPECT_NE(clear.args, std::vector<double>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}) << "the terrain pass ran";
  }
  EXPECT_EQ(log.Count("glDrawArrays"), 3) << "the cloud march, blend and sky passes go on";
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);

  log.Clear();
  CaptureStderr();
  SceneFrame();
  EXPECT_EQ(GetCapturedStderr(), "") << "reported once";
  EXPECT_EQ(log.Count("glTexImage2D"), 0) << "not made again while the size stays";
}

// The Lightening block is the only one of its size, so its uploads can be
// told apart in the call log.
int LighteningUploads(const GLCallLog& log) {
  int uploads = 0;
  for (const GLCall& call : log.Named("glBufferSubData")) {
    if (call.args.size() >= 3 && call.args[2] == static_cast<double>(sizeof(LighteningBlock))) ++uploads;
  }
  return uploads;
}

TEST_F(SceneGLTest, TheLightIsUploadedAtStartAndWhenTheTimeOfDayChangesOnly) {
  SetUpScene(320, 240);
  const LighteningBlock* light = UniformManager::LighteningImage();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->iNumLights, 1);
  const Vec3 sunAtStart = light->L[0].vPosition;

  struct Frame {
    const char* what;
    unsigned char plusKey;
    int uploads;
  };
  const Frame frames[] = {{"first frame", 0, 1}, {"steady frame", 0, 0}, {"'+' held", 1, 1}, {"released", 0, 0}};
  for (const Frame& frame : frames) {
    inputState.keyState['+'] = frame.plusKey;
    GLCallLog log;
    SceneFrame();
    EXPECT_EQ(LighteningUploads(log), frame.uploads) << frame.what;
  }
  inputState.keyState['+'] = 0;
  EXPECT_NE(light->L[0].vPosition.x, sunAtStart.x) << "the sun moved with the time of day";
}

// The terrain pass's depth, read while the cloud pass has it bound to its
// depth unit (the texture unit the frame's listener finds it on).
std::vector<float> terrainDepth;
GLint terrainDepthSize[2] = {};

void ReadTerrainDepth(FramePhase phase) {
  if (phase != FramePhase::CloudsDone) return;
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glActiveTexture(GL_TEXTURE2);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &terrainDepthSize[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &terrainDepthSize[1]);
  terrainDepth.assign(static_cast<std::size_t>(terrainDepthSize[0]) * terrainDepthSize[1], 1.0f);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, terrainDepth.data());
  glActiveTexture(static_cast<GLenum>(unit));
}

// Share of the pixels in rows [from, to) (fractions of the height, from the
// top) where the terrain pass drew land.
double LandShare(double from, double to) {
  const int width = terrainDepthSize[0];
  const int height = terrainDepthSize[1];
  int land = 0;
  int pixels = 0;
  for (int row = static_cast<int>(from * height); row < static_cast<int>(to * height); ++row) {
    const int y = height - 1 - row;  // textures start at the bottom
    for (int x = 0; x < width; ++x, ++pixels) land += terrainDepth[static_cast<std::size_t>(y) * width + x] < 1.0f;
  }
  return pixels > 0 ? static_cast<double>(land) / pixels : 0.0;
}

// The start view looks level over the land: land all across the bottom of
// the frame, none in its top (land seen from below would hang there).
TEST_F(SceneGLTest, TheStartViewSeesTheLandBelowTheHorizonAndNoneAboveIt) {
  SetUpScene(320, 180);
  ASSERT_NE(Engine::context.activeCamera, nullptr);
  UpdateTransformation();
  UniformManager::CommitChanges();
  framePhaseListener = ReadTerrainDepth;
  SceneFrame();
  framePhaseListener = nullptr;
  ASSERT_EQ(terrainDepthSize[0], 320);
  EXPECT_LT(LandShare(0.0, 0.4), 0.02) << "land above the horizon";
  EXPECT_GT(LandShare(0.7, 1.0), 0.99) << "the land below the eye has holes";
}

}  // namespace
}  // namespace Qel
