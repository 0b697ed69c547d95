// Measures Vaporvale's frames on the OpenGL implementation at hand: runs the
// program's own start-up and frame loop in the X display named by DISPLAY,
// with the camera placed at a few fixed views, and times the terrain, cloud
// and sky passes of each frame with OpenGL timestamp queries.
//
// Usage, from the repository root (the scene reads shader/):
//   frame_benchmark [FRAMES_PER_VIEW]
// Prints one table row per view: frames per second from the wall clock
// (everything the frame loop does, buffer swap included) and the mean time
// of each pass.

#include <GL/glew.h>
// glew.h must come before any other OpenGL header.
#include <GL/freeglut.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/engine.h"
#include "app/frame_loop.h"
#include "bench/camera_views.h"
#include "demo/scene/scene.h"
#include "engine/window/window_metrics.h"

namespace {

using Clock = std::chrono::steady_clock;
using Qel::FramePhase;

const Qel::Bench::CameraView* const kViews[] = {&Qel::Bench::kStartView,
                                                &Qel::Bench::kAboveTheTerrain};
constexpr int kViewCount = static_cast<int>(sizeof kViews / sizeof kViews[0]);

// The first frames of a view compile shader variants and, after a camera
// move, draw with the previous frame's matrices.
constexpr int kWarmUpFrames = 3;
constexpr int kDefaultFramesPerView = 20;

// One timestamp query per FramePhase.
constexpr int kPhaseCount = 4;
using FrameQueries = std::array<GLuint, kPhaseCount>;

struct ViewResult {
  double framesPerSecond = 0.0;
  double frameMs = 0.0;
  double terrainMs = 0.0;
  double cloudsMs = 0.0;
  double skyMs = 0.0;
};

struct Run {
  int framesPerView = kDefaultFramesPerView;
  int view = 0;
  int frameOfView = 0;  // frames begun in the current view, warm-up included
  Clock::time_point firstMeasuredBegin;
  std::vector<FrameQueries> queries;  // of the current view's measured frames
  ViewResult results[kViewCount];
};

Run run;

double MillisecondsBetween(GLuint earlier, GLuint later) {
  GLuint64 start = 0;
  GLuint64 end = 0;
  glGetQueryObjectui64v(earlier, GL_QUERY_RESULT, &start);
  glGetQueryObjectui64v(later, GL_QUERY_RESULT, &end);
  return static_cast<double>(end - start) * 1e-6;
}

// Called at the Begin of the frame after the view's last measured frame:
// every query of the view has been issued and the wall clock has run over
// exactly the measured frames.
void FinishView(Clock::time_point end) {
  ViewResult& result = run.results[run.view];
  const double seconds = std::chrono::duration<double>(end - run.firstMeasuredBegin).count();
  const auto frames = static_cast<double>(run.queries.size());
  result.framesPerSecond = frames / seconds;
  result.frameMs = seconds * 1000.0 / frames;
  for (FrameQueries& frame : run.queries) {
    result.terrainMs += MillisecondsBetween(frame[0], frame[1]) / frames;
    result.cloudsMs += MillisecondsBetween(frame[1], frame[2]) / frames;
    result.skyMs += MillisecondsBetween(frame[2], frame[3]) / frames;
    glDeleteQueries(kPhaseCount, frame.data());
  }
  run.queries.clear();
}

void OnFramePhase(FramePhase phase) {
  if (phase == FramePhase::Begin) {
    if (run.frameOfView == kWarmUpFrames + run.framesPerView) {
      FinishView(Clock::now());
      run.frameOfView = 0;
      if (++run.view == kViewCount) {
        // This frame is still drawn; the loop ends after it.
        Qel::framePhaseListener = nullptr;
        glutLeaveMainLoop();
        return;
      }
      Qel::Bench::PlaceCamera(*kViews[run.view]);
    }
    if (run.frameOfView++ < kWarmUpFrames) return;
    if (run.queries.empty()) run.firstMeasuredBegin = Clock::now();
    run.queries.emplace_back();
    glGenQueries(kPhaseCount, run.queries.back().data());
  } else if (run.frameOfView <= kWarmUpFrames) {
    return;
  }
  glQueryCounter(run.queries.back()[static_cast<int>(phase)], GL_TIMESTAMP);
}

void PrintResults() {
  std::printf("\n%d frames per view after %d warm-up frames, window %dx%d\n\n", run.framesPerView,
              kWarmUpFrames, Qel::windowMetrics.windowWidth, Qel::windowMetrics.windowHeight);
  std::printf("| view | fps | frame ms | terrain ms | clouds ms | sky ms | clouds / frame |\n");
  std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  for (int i = 0; i < kViewCount; ++i) {
    const ViewResult& r = run.results[i];
    std::printf("| %s | %.2f | %.1f | %.1f | %.1f | %.1f | %.0f %% |\n", kViews[i]->description,
                r.framesPerSecond, r.frameMs, r.terrainMs, r.cloudsMs, r.skyMs,
                100.0 * r.cloudsMs / r.frameMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (argc > 2 || (argc == 2 && std::atoi(argv[1]) <= 0)) {
    std::fprintf(stderr, "usage: frame_benchmark [FRAMES_PER_VIEW]\n");
    return 2;
  }
  if (argc == 2) run.framesPerView = std::atoi(argv[1]);

  Qel::SceneSetUp(Qel::Engine::Init);
  Qel::Bench::PlaceCamera(*kViews[0]);
  Qel::framePhaseListener = OnFramePhase;
  glutTimerFunc(1, Qel::RedrawTimer, 0);
  glutMainLoop();  // returns early when the window is closed
  if (run.view < kViewCount) {
    std::fprintf(stderr, "frame_benchmark: the window was closed before the end\n");
    return 1;
  }
  PrintResults();
  return 0;
}
