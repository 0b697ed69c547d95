#include "demo/scene/cloud_layer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "demo/procedural/cloud_noise_texture.h"
#include "demo/procedural/cloud_noise_volume.h"
#include "demo/procedural/random_generator.h"
#include "demo/scene/plane_triangle.h"
#include "demo/scene/scene.h"
#include "demo/scene/time_of_day.h"
#include "engine/core/make_unique_or_null.h"
#include "engine/graphic/builtin_shaders.h"
#include "engine/graphic/render_buffer.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/shader.h"
#include "engine/graphic/texture.h"
#include "engine/graphic/texture_format.h"
#include "engine/graphic/transformation_block.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/graphic/vertex_buffer.h"
#include "engine/window/engine_context.h"
#include "engine/window/free_camera.h"
#include "engine/window/window_metrics.h"

namespace Qel {
namespace {

// Texture units of the three passes.
constexpr unsigned kCloudUnit = 0;         // the quarter-size clouds: the previous frame's, then this frame's
constexpr unsigned kNoiseOrSceneUnit = 1;  // the noise (march), the march (blend), the scene (sky)
constexpr unsigned kDepthUnit = 2;

// Uniform slots, in the order of the GetUniformLocations lists below.
enum MarchSlot { kParameter, kPlanes, kHighToVolume, kColorBright, kColorDark, kWind1, kWind2, kMarch };
enum BlendSlot { kHistory, kMarchPlace, kPreviousViewProjection, kWindSinceHistory, kBlendParameter };
enum SkySlot { kCloudResolution, kColorCloudBright, kColorCloudDark };

constexpr const char* kCloudFragmentShader = "shader/cloud2.frag";
constexpr const char* kCloudBlendFragmentShader = "shader/cloud_blend.frag";
constexpr const char* kSkyFragmentShader = "shader/sky.frag";

// Makes the program current and points its two samplers at their units.
void AssignSamplerUnits(Shader& program, const char* firstSampler, const char* depthSampler) {
  RenderState::UseShader(&program);
  program.SetUniform1i(program.GetUniformLocation(firstSampler), kNoiseOrSceneUnit);
  program.SetUniform1i(program.GetUniformLocation(depthSampler), kDepthUnit);
}

// A pass runs only with a program that linked; without one it draws
// nothing rather than raising OpenGL errors every frame.
bool Usable(const std::unique_ptr<Shader>& program) { return program != nullptr && program->IsUsable(); }

constexpr float kBoxWidthPerFarPlane = 2.2f;

}  // namespace

int CloudBufferSize(int windowSize) { return std::max(1, windowSize / 4); }

int MarchBufferSize(int windowSize) { return (CloudBufferSize(windowSize) + 1) / 2; }

float WrapWindOffset(float v) {
  if (v < 0.0f) v = v + 1.0f;
  if (v > 1.0f) v = v - 1.0f;
  return v;
}

Vec4 CloudPlaneInFrontOf(const Vec3& position, const Vec3& direction, float nearPlane) {
  const float distance = nearPlane * 4.0f;
  const Vec3 point(position.x + direction.x * distance, position.y + direction.y * distance,
                   position.z + direction.z * distance);
  const Vec3 back = Negate(direction);
  const float squares = back.y * back.y + back.x * back.x + back.z * back.z;
  const auto scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(squares)));
  const Vec3 n(back.x * scale, back.y * scale, back.z * scale);
  return Vec4(n.x, n.y, n.z, -(point.x * n.x) - point.y * n.y - point.z * n.z);
}

CloudLayer::CloudLayer() {
  RandomGenerator::Seed(3);
  boxSize = Vec3(boxMax.x - boxMin.x, boxMax.y - boxMin.y, boxMax.z - boxMin.z);

  cloudProgram = CreateShader(kFullScreenTriangleShader, kCloudFragmentShader);
  if (Usable(cloudProgram)) {
    AssignSamplerUnits(*cloudProgram, "u_Noise", "u_Depth");
    cloudProgram->GetUniformLocations(8, "u_vParameter", "u_fPlanes", "u_vHighToVolume", "u_vColorBright",
                                      "u_vColorDark", "u_vWind1", "u_vWind2", "u_vMarch");
  }
  blendProgram = CreateShader(kFullScreenTriangleShader, kCloudBlendFragmentShader);
  if (Usable(blendProgram)) {
    AssignSamplerUnits(*blendProgram, "u_March", "u_Depth");
    blendProgram->SetUniform1i(blendProgram->GetUniformLocation("u_History"), kCloudUnit);
    blendProgram->GetUniformLocations(5, "u_vHistory", "u_vMarchPlace", "u_mPreviousViewProjection",
                                      "u_vWindSinceHistory", "u_vParameter");
  }
  skyProgram = CreateShader(kFullScreenTriangleShader, kSkyFragmentShader);
  if (Usable(skyProgram)) {
    AssignSamplerUnits(*skyProgram, "u_Scene", "u_Depth");
    skyProgram->GetUniformLocations(3, "u_vCloudRes", "u_vColorCloudBright", "u_vColorCloudDark");
  }
  SetCloudResolution(windowMetrics.windowWidth, windowMetrics.windowHeight);

  noiseTexture = BuildCloudNoiseVolume();
  MakeCloudTargets(windowMetrics.windowWidth, windowMetrics.windowHeight);

  const CloudAppearance appearance = CloudAppearanceAt(kInitialTimeOfDay);
  parameterY = appearance.parameterY;
  colourBright = appearance.colourBright;
  colourDark = appearance.colourDark;
  stopwatch.Lap();
}

CloudLayer::~CloudLayer() {
  // In this order, whatever the order of the fields.
  marchTarget.reset();
  cloudTarget.reset();
  historyTarget.reset();
  noiseTexture.reset();
  cloudProgram.reset();
  blendProgram.reset();
  skyProgram.reset();
}

void CloudLayer::Render(const Graphic::Material::Texture* sceneDepth,
                        const Graphic::Material::Texture* sceneColour) {
  AdvanceWind();
  RenderClouds(sceneDepth);
  ReportFramePhase(FramePhase::CloudsDone);
  RenderSky(sceneColour);
  ReportFramePhase(FramePhase::SkyDone);
  if (history.valid) std::swap(cloudTarget, historyTarget);
}

void CloudLayer::CentreBoxOn(const Vec3& position, float farPlane) {
  const float width = farPlane * kBoxWidthPerFarPlane;
  boxSize.x = width;
  boxSize.z = width;
  float half = boxSize.x * 0.5f;
  boxMin.x = position.x - half;
  boxMax.x = half + position.x;
  half = boxSize.z * 0.5f;
  boxMin.z = position.z - half;
  boxMax.z = half + position.z;
}

void CloudLayer::MatchWindowSize(int windowWidth, int windowHeight) {
  // Their memory is free before the new buffers are made.
  marchTarget.reset();
  cloudTarget.reset();
  historyTarget.reset();
  MakeCloudTargets(windowWidth, windowHeight);
  SetCloudResolution(windowWidth, windowHeight);
}

void CloudLayer::MakeCloudTargets(int windowWidth, int windowHeight) {
  marchTarget = MakeUniqueOrNull<RenderBuffer>(MarchBufferSize(windowWidth), MarchBufferSize(windowHeight),
                                               Graphic::Material::kFormatRgbaFloat,
                                               Graphic::Material::kComponent32Bit);
  for (std::unique_ptr<RenderBuffer>* target : {&cloudTarget, &historyTarget}) {
    *target = MakeUniqueOrNull<RenderBuffer>(CloudBufferSize(windowWidth), CloudBufferSize(windowHeight),
                                             Graphic::Material::kFormatRgbaUnsignedNormalised,
                                             Graphic::Material::kComponent8Bit);
  }
  history.valid = false;
}

void CloudLayer::SetCloudResolution(int windowWidth, int windowHeight) {
  if (!Usable(skyProgram)) return;
  RenderState::UseShader(skyProgram.get());
  skyProgram->SetUniform2f(kCloudResolution, static_cast<float>(CloudBufferSize(windowWidth)),
                           static_cast<float>(CloudBufferSize(windowHeight)));
}

void CloudLayer::AdvanceWind() {
  const auto step = static_cast<float>(stopwatch.Lap() * 0.005);
  windOffset.x = WrapWindOffset(windVelocity.x * step + windOffset.x);
  windOffset.y = WrapWindOffset(windVelocity.y * step + windOffset.y);
  windOffset.z = WrapWindOffset(windVelocity.z * step + windOffset.z);
}

void CloudLayer::RenderClouds(const Graphic::Material::Texture* sceneDepth) {
  RenderState::BindSampler(kDepthUnit, PointClamp);
  RenderState::BindTexture(kDepthUnit, sceneDepth);
  RenderState::SetBlending(false);
  RenderState::SetDepthTest(false);

  // The base noise's wind, as the shader gets it in u_vWind1.
  const Vec3 baseWind(windOffset.x, windOffset.y, 0.0f);
  const TransformationBlock* view = UniformManager::TransformationImage();
  const Matrix viewProjection = view != nullptr ? view->mViewProjection : Matrix();
  const CloudHistoryBlend blend = BlendWithHistory(history, viewProjection, baseWind, parameterY);

  const FreeCamera* camera = Engine::context.activeCamera;
  const Vec4 plane = camera != nullptr ? CloudPlaneInFrontOf(camera->position, camera->direction, camera->nearPlane)
                                       : Vec4();
  // The march is drawn only where the blend can take it into the cloud buffer.
  const bool canBlend = cloudTarget != nullptr && cloudTarget->GetTexture() != nullptr && Usable(blendProgram);
  const bool marched = MarchClouds(blend, baseWind, camera != nullptr && canBlend ? &plane : nullptr);
  ReportFramePhase(FramePhase::CloudsMarched);

  // Without a usable target (or none: its allocation failed) the pass clears
  // and draws nothing: on the window it would cover the frame, with the
  // window's viewport. Without this frame's march there is nothing to blend.
  const bool onTarget = cloudTarget != nullptr && cloudTarget->UseAsRenderTarget(0);
  if (onTarget) {
    RenderState::SetDepthMask(true);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  const bool drawn = marched && onTarget && Usable(blendProgram);
  if (drawn) {
    UseBlendProgram(blend);
    DrawPlane(plane);
  } else {
    BindPlaneTriangle();  // the sky pass still needs a vertex array bound
  }
  if (onTarget) cloudTarget->FinishRenderTarget();
  // The buffer just drawn becomes the history once the sky pass has read it
  // (Render swaps the two), if the other can take its place: a history buffer
  // whose texture could not be made would then fail as the cloud buffer.
  const bool swappable = historyTarget != nullptr && historyTarget->GetTexture() != nullptr;
  RememberCloudFrame(history, drawn && swappable && view != nullptr, viewProjection, baseWind, parameterY);
}

bool CloudLayer::MarchClouds(const CloudHistoryBlend& blend, const Vec3& baseWind, const Vec4* plane) {
  if (!Usable(cloudProgram)) return false;
  RenderState::BindSampler(kNoiseOrSceneUnit, BilinearRepeat);
  RenderState::BindTexture(kNoiseOrSceneUnit, noiseTexture.get());
  RenderState::UseShader(cloudProgram.get());
  const float parameter[4] = {parameterX, parameterY, 1.0f - parameterY, 3.0f / boxSize.x};
  const float planes[2] = {boxMin.y, boxMax.y};
  // Maps a height in [boxMin.y, boxMax.y] to [-1, 1].
  const float highToVolume[2] = {2.0f / boxSize.y, (boxMin.y * -2.0f) / boxSize.y - 1.0f};
  const float march[4] = {blend.marchPhase, static_cast<float>(blend.marchColumn),
                          static_cast<float>(blend.marchRow), blend.phase};
  cloudProgram->SetUniform4fv(kParameter, parameter);
  cloudProgram->SetUniform2fv(kPlanes, planes);
  cloudProgram->SetUniform2fv(kHighToVolume, highToVolume);
  cloudProgram->SetUniform3fv(kColorBright, &colourBright.x);
  cloudProgram->SetUniform3fv(kColorDark, &colourDark.x);
  cloudProgram->SetUniform3f(kWind1, baseWind.x, baseWind.y, baseWind.z);
  cloudProgram->SetUniform3f(kWind2, windOffset.y, windOffset.x, windOffset.z);
  cloudProgram->SetUniform4fv(kMarch, march);
  // Without a camera or a cloud buffer to blend into there is no plane to
  // draw on; without a march buffer nothing to draw into.
  if (plane == nullptr || marchTarget == nullptr || !marchTarget->UseAsRenderTarget(0)) return false;
  DrawPlane(*plane);
  marchTarget->FinishRenderTarget();
  return true;
}

// The march on its unit, the previous frame's clouds on the cloud unit, and
// how to blend them. No sampler objects: the shared ones filter through
// mipmaps, which a render target does not have, while the texture's own
// filters magnify bilinearly at level 0.
void CloudLayer::UseBlendProgram(const CloudHistoryBlend& blend) {
  RenderState::BindSampler(kNoiseOrSceneUnit, NoSampler);
  RenderState::BindTexture(kNoiseOrSceneUnit, marchTarget->GetTexture());
  RenderState::BindSampler(kCloudUnit, NoSampler);
  RenderState::BindTexture(kCloudUnit, historyTarget != nullptr ? historyTarget->GetTexture() : nullptr);
  RenderState::UseShader(blendProgram.get());
  const float marchPlace[2] = {static_cast<float>(blend.marchColumn), static_cast<float>(blend.marchRow)};
  blendProgram->SetUniform2f(kHistory, blend.keptShare, blend.phase);
  blendProgram->SetUniform2fv(kMarchPlace, marchPlace);
  blendProgram->SetUniformMatrix4fv(kPreviousViewProjection, history.viewProjection.m);
  blendProgram->SetUniform3fv(kWindSinceHistory, &blend.windShift.x);
  const float parameter[4] = {parameterX, parameterY, 1.0f - parameterY, 3.0f / boxSize.x};
  blendProgram->SetUniform4fv(kBlendParameter, parameter);
}

void CloudLayer::RenderSky(const Graphic::Material::Texture* sceneColour) {
  RenderState::SetBlending(true);
  RenderState::SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const bool drawSky = Usable(skyProgram);
  if (drawSky) {
    RenderState::UseShader(skyProgram.get());
    skyProgram->SetUniform3fv(kColorCloudBright, &colourBright.x);
    skyProgram->SetUniform3fv(kColorCloudDark, &colourDark.x);
  }
  RenderState::BindTexture(kCloudUnit, cloudTarget != nullptr ? cloudTarget->GetTexture() : nullptr);
  RenderState::BindTexture(kNoiseOrSceneUnit, sceneColour);
  RenderState::BindSampler(kNoiseOrSceneUnit, PointClamp);
  // The shader reads no attributes: the triangle's vertex array that the
  // cloud pass left bound serves.
  if (drawSky) glDrawArrays(GL_TRIANGLES, 0, 3);
  RenderState::SetDepthTest(true);
}

}  // namespace Qel
