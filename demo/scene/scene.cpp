#include "demo/scene/scene.h"

#include <GL/glew.h>

#include <memory>

#include "demo/procedural/random_generator.h"
#include "demo/procedural/terrain_mesh.h"
#include "demo/scene/cloud_layer.h"
#include "demo/scene/sky_light.h"
#include "demo/scene/time_of_day.h"
#include "engine/core/make_unique_or_null.h"
#include "engine/core/matrix.h"
#include "engine/graphic/mesh.h"
#include "engine/graphic/render_buffer.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/shader.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/texture_format.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/free_camera.h"
#include "engine/window/input.h"
#include "engine/window/window_metrics.h"

namespace Qel {
namespace {

// Everything the scene owns; built by SceneSetUp, deleted by SceneTearDown.
struct Scene {
  std::unique_ptr<Shader> solidProgram;
  std::unique_ptr<FreeCamera> camera;
  std::unique_ptr<Mesh> terrainMesh;
  std::unique_ptr<CloudLayer> cloudLayer;
  std::unique_ptr<RenderBuffer> depthTarget;   // full window, GL_DEPTH_COMPONENT32F
  std::unique_ptr<RenderBuffer> colourTarget;  // full window, GL_RGBA8: the land's normal, which the sky pass lights
  // The window size the two targets and the cloud buffer were made for.
  int targetWidth = 0;
  int targetHeight = 0;
  float timeOfDay = kInitialTimeOfDay;
};

Scene scene;

// GLSL that the scene's shaders share, inserted where they say "#header shared".
constexpr const char* kSharedShaderDirective = "#header shared";
constexpr const char* kSharedShaderFile = "shader/shared.glsl";

// The old targets go first, so that their memory is free for the new ones.
void MakeTerrainTargets(int width, int height) {
  using namespace Graphic::Material;
  scene.depthTarget.reset();
  scene.colourTarget.reset();
  scene.depthTarget = MakeUniqueOrNull<RenderBuffer>(width, height, kFormatDepthFloat, kComponent32Bit);
  scene.colourTarget = MakeUniqueOrNull<RenderBuffer>(width, height, kFormatRgbaUnsignedNormalised, kComponent8Bit);
  scene.targetWidth = width;
  scene.targetHeight = height;
}

// The passes address their targets by window pixel, so the targets follow
// the window's client area: they are made again in the first frame after its
// size changed, and only then. A minimised window reports a size of 0 and
// keeps them. A failed re-creation is reported once, by the allocation or
// the texture upload, and the passes that need the target are skipped until
// the next change of size.
void FollowWindowSize() {
  const int width = windowMetrics.windowWidth;
  const int height = windowMetrics.windowHeight;
  if (width <= 0 || height <= 0) return;
  if (width == scene.targetWidth && height == scene.targetHeight) return;
  MakeTerrainTargets(width, height);
  if (scene.cloudLayer != nullptr) scene.cloudLayer->MatchWindowSize(width, height);
}

// Both targets or neither: a depth target already in use is finished again
// when the colour target cannot be used. A target whose object could not be
// allocated cannot be used either.
bool UseTerrainTargets() {
  if (scene.depthTarget == nullptr || scene.colourTarget == nullptr) return false;
  if (!scene.depthTarget->UseAsRenderTarget(RenderBuffer::kDepthSlot)) return false;
  if (scene.colourTarget->UseAsRenderTarget(0)) return true;
  scene.depthTarget->FinishRenderTarget();
  return false;
}

void DrawTerrain() {
  // Without its targets the pass is skipped: its clear and draw would reach
  // the window, with the window's viewport.
  if (!UseTerrainTargets()) return;
  RenderState::SetDepthMask(true);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The target's alpha is data (part of the normal), not coverage: the sky
  // pass of the previous frame left blending on.
  RenderState::SetBlending(false);
  RenderState::SetWireframe(inputState.keyState['f'] != 0);
  UniformManager::SetMatrix(kWorldMatrixHandle, Identity());
  UniformManager::CommitChanges();
  // Without a program that linked, or without the terrain (its allocation
  // failed), the targets keep their clear colour.
  if (scene.solidProgram != nullptr && scene.solidProgram->IsUsable() && scene.terrainMesh != nullptr) {
    RenderState::UseShader(scene.solidProgram.get());
    scene.terrainMesh->Draw();
  }
  RenderState::SetWireframe(false);
  scene.colourTarget->FinishRenderTarget();
  scene.depthTarget->FinishRenderTarget();
}

// Writes the light of the current time of day into the Lightening block; the
// next CommitChanges uploads it. Frames whose time of day stays the same
// leave the block alone.
void WriteLightOfTimeOfDay() {
  LighteningBlock* image = UniformManager::LighteningImage();
  if (image == nullptr) return;  // its allocation failed, reported then
  WriteSkyLight(SkyLightAt(scene.timeOfDay), *image);
  UniformManager::GetBlock(kLighteningBlock)->dirty = true;
}

const Graphic::Material::Texture* TextureOf(const std::unique_ptr<RenderBuffer>& target) {
  return target != nullptr ? target->GetTexture() : nullptr;
}

}  // namespace

void (*framePhaseListener)(FramePhase) = nullptr;

void SceneSetUp(void (*startEngine)()) {
  startEngine();
  RegisterFileDirective(kSharedShaderDirective, kSharedShaderFile);
  RandomGenerator::Seed(12);
  scene.solidProgram = CreateShader("shader/solid.vert", "shader/solid.frag");
  scene.camera = MakeUniqueOrNull<FreeCamera>();
  if (scene.camera != nullptr) {
    scene.camera->nearPlane = 0.5f;
    scene.camera->farPlane = 200.0f;
    scene.camera->moveSpeed = 50.0f;
  }
  scene.terrainMesh = BuildTerrain();
  scene.cloudLayer = MakeUniqueOrNull<CloudLayer>();
  MakeTerrainTargets(windowMetrics.windowWidth, windowMetrics.windowHeight);
  WriteLightOfTimeOfDay();
}

void SceneFrame() {
  ReportFramePhase(FramePhase::Begin);
  FollowWindowSize();
  // An object whose allocation failed at set-up (reported then) is null: the
  // steps that need it are skipped and the frame goes on without them.
  CloudLayer* clouds = scene.cloudLayer.get();
  if (clouds != nullptr && scene.camera != nullptr) clouds->CentreBoxOn(scene.camera->position, scene.camera->farPlane);

  const float timeStep = TimeOfDayStep(inputState.keyState['+'] != 0, inputState.keyState['-'] != 0);
  scene.timeOfDay = timeStep + scene.timeOfDay;
  if (timeStep != 0.0f) WriteLightOfTimeOfDay();
  if (clouds != nullptr) {
    const CloudAppearance appearance = CloudAppearanceAt(scene.timeOfDay);
    clouds->parameterY = appearance.parameterY;
    clouds->colourBright = appearance.colourBright;
    clouds->colourDark = appearance.colourDark;
  }

  DrawTerrain();
  ReportFramePhase(FramePhase::TerrainDone);

  // The window's colour is not cleared: the sky pass covers every pixel.
  RenderState::SetDepthMask(true);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (clouds != nullptr) clouds->Render(TextureOf(scene.depthTarget), TextureOf(scene.colourTarget));

  if (scene.camera != nullptr) scene.camera->Update();
}

void SceneTearDown() {
  // In this order, whatever the order of the fields.
  scene.terrainMesh.reset();
  scene.camera.reset();
  scene.solidProgram.reset();
  scene.cloudLayer.reset();
  scene.depthTarget.reset();
  scene.colourTarget.reset();
  scene = Scene();
}

}  // namespace Qel
