#pragma once
// The sky scene: the application's own set-up, per-frame composition and
// teardown, called by the engine.

namespace Qel {

// Starts the engine and builds everything the frames need.
void SceneSetUp();

// Display callback: draws one frame.
void SceneFrame();

// Cleanup callback of Engine::Shutdown: deletes the scene's objects.
void SceneTearDown();

}  // namespace Qel
