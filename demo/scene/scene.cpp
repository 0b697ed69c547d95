#include "demo/scene/scene.h"

#include <GL/glew.h>

#include <memory>

#include "demo/procedural/random_generator.h"
#include "demo/procedural/terrain_mesh.h"
#include "demo/scene/cloud_layer.h"
#include "demo/scene/time_of_day.h"
#include "engine/core/matrix.h"
#include "engine/graphic/mesh.h"
#include "engine/graphic/render_buffer.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/shader.h"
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
  std::unique_ptr<RenderBuffer> colourTarget;  // full window, GL_RGB8
  float timeOfDay = kInitialTimeOfDay;
};

Scene scene;

constexpr float kTimeOfDayStep = 0.01f;
constexpr float kCloudBoxWidthPerFarPlane = 2.2f;

// Keeps the camera over the middle of the cloud box; its height range stays.
void CentreCloudBoxOn(const FreeCamera& camera, CloudLayer& clouds) {
  const float width = camera.farPlane * kCloudBoxWidthPerFarPlane;
  clouds.boxSize.x = width;
  clouds.boxSize.z = width;
  float half = clouds.boxSize.x * 0.5f;
  clouds.boxMin.x = camera.position.x - half;
  clouds.boxMax.x = half + camera.position.x;
  half = clouds.boxSize.z * 0.5f;
  clouds.boxMin.z = camera.position.z - half;
  clouds.boxMax.z = half + camera.position.z;
}

// '+' shifts the time of day forward and wins over '-'.
float TimeOfDayStep() {
  if (inputState.keyState['+'] != 0) return kTimeOfDayStep;
  if (inputState.keyState['-'] != 0) return -kTimeOfDayStep;
  return 0.0f;
}

void DrawTerrain() {
  scene.depthTarget->UseAsRenderTarget(RenderBuffer::kDepthSlot);
  scene.colourTarget->UseAsRenderTarget(0);
  RenderState::SetDepthMask(true);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  RenderState::SetWireframe(inputState.keyState['f'] != 0);
  UniformManager::SetMatrix(kWorldMatrixHandle, Identity());
  UniformManager::CommitChanges();
  // Without a program that linked the targets keep their clear colour.
  if (scene.solidProgram != nullptr && scene.solidProgram->IsUsable()) {
    RenderState::UseShader(scene.solidProgram.get());
    scene.terrainMesh->Draw();
  }
  RenderState::SetWireframe(false);
  scene.colourTarget->FinishRenderTarget();
  scene.depthTarget->FinishRenderTarget();
}

}  // namespace

void (*framePhaseListener)(FramePhase) = nullptr;

void SceneSetUp(void (*startEngine)()) {
  startEngine();
  RandomGenerator::Seed(12);
  scene.solidProgram = CreateShader("shader/solid.vert", "shader/solid.frag");
  scene.camera = std::make_unique<FreeCamera>();
  scene.camera->nearPlane = 0.5f;
  scene.camera->farPlane = 200.0f;
  scene.camera->moveSpeed = 50.0f;
  scene.terrainMesh = BuildTerrain();
  scene.cloudLayer = std::make_unique<CloudLayer>();
  scene.depthTarget = std::make_unique<RenderBuffer>(windowMetrics.windowWidth, windowMetrics.windowHeight, Graphic::Material::kFormatDepthFloat,
                                                     Graphic::Material::kComponent32Bit);
  scene.colourTarget = std::make_unique<RenderBuffer>(
      windowMetrics.windowWidth, windowMetrics.windowHeight, Graphic::Material::kFormatRgbUnsignedNormalised, Graphic::Material::kComponent8Bit);
}

void SceneFrame() {
  ReportFramePhase(FramePhase::Begin);
  CloudLayer& clouds = *scene.cloudLayer;
  CentreCloudBoxOn(*scene.camera, clouds);

  scene.timeOfDay = TimeOfDayStep() + scene.timeOfDay;
  const CloudAppearance appearance = CloudAppearanceAt(scene.timeOfDay);
  clouds.parameterY = appearance.parameterY;
  clouds.colourBright = appearance.colourBright;
  clouds.colourDark = appearance.colourDark;

  DrawTerrain();
  ReportFramePhase(FramePhase::TerrainDone);

  // The window's colour is not cleared: the sky pass covers every pixel.
  RenderState::SetDepthMask(true);
  glClear(GL_DEPTH_BUFFER_BIT);
  clouds.Render(scene.depthTarget->GetTexture(), scene.colourTarget->GetTexture());

  scene.camera->Update();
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
