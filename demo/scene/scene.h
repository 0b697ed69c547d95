#pragma once
// The sky scene: the application's own set-up, per-frame composition and
// teardown, called by the engine.

namespace Qel {

// Starts the engine with `startEngine` (the application's Engine::Init, which
// lives above the scene), then builds everything the frames need.
void SceneSetUp(void (*startEngine)());

// Display callback: draws one frame.
void SceneFrame();

// Cleanup callback of Engine::Shutdown: deletes the scene's objects.
void SceneTearDown();

// Points of a frame at which an observer, such as a profiler, may look in:
// the start of SceneFrame, the terrain drawn, the cloud march drawn, the
// cloud blend drawn (the cloud buffer complete), the sky pass drawn.
enum class FramePhase { Begin, TerrainDone, CloudsMarched, CloudsDone, SkyDone };

// Called at each FramePhase while set; null (no observer) by default.
extern void (*framePhaseListener)(FramePhase);

inline void ReportFramePhase(FramePhase phase) {
  if (framePhaseListener != nullptr) framePhaseListener(phase);
}

}  // namespace Qel
