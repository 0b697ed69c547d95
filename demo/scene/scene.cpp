#include "demo/scene/scene.h"

#include <GL/glew.h>

#include "app/engine.h"
#include "demo/procedural/random_generator.h"

namespace Qel {

void SceneSetUp() {
  Engine::Init();
  RandomGenerator::Seed(12);
}

void SceneFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceneTearDown() {}

}  // namespace Qel
