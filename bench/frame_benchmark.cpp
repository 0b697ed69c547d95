// Measures Vaporvale's frames on the OpenGL implementation at hand, against
// the floor that the fixed frame structure costs: runs the program's own
// start-up and frame loop in the X display named by DISPLAY, with the camera
// placed at a few fixed views, once with the shaders in shader/ and once with
// the trivial shaders of the same interface in bench/floor/shader/ (one fetch
// per sampler, constant colours), and times the terrain, cloud and sky passes
// of each frame with OpenGL timestamp queries. Every figure is the median over
// the measured frames: on a shared machine single frames can take far longer.
//
// Each measurement runs in a child process whose working directory holds the
// shader/ directory it is to load, so that both load their shaders the way
// the program does. The two sets alternate for a number of rounds and each
// keeps its fastest round per view, which filters out other load on the machine.
//
// Usage, from the repository root:
//   frame_benchmark [FRAMES_PER_VIEW [ROUNDS]]
// Prints per view the frame time with our shaders, with the floor's and their
// ratio, then the time of each pass for both.

#include <GL/glew.h>
// glew.h must come before any other OpenGL header.
#include <GL/freeglut.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/engine.h"
#include "app/frame_loop.h"
#include "bench/camera_views.h"
#include "bench/median.h"
#include "demo/scene/scene.h"

namespace {

using Clock = std::chrono::steady_clock;
using Qel::Bench::Median;
using Qel::FramePhase;

const Qel::Bench::CameraView* const kViews[] = {&Qel::Bench::kStartView,
                                                &Qel::Bench::kAboveTheTerrain};
constexpr int kViewCount = static_cast<int>(sizeof kViews / sizeof kViews[0]);

struct ShaderSet {
  const char* name;
  const char* directory;  // working directory of the run: it holds shader/
};
const ShaderSet kOurs{"ours", "."};
const ShaderSet kFloor{"floor", "bench/floor"};

// The first frames of a view compile shader variants and, after a camera
// move, draw with the previous frame's matrices.
constexpr int kWarmUpFrames = 3;
constexpr int kDefaultFramesPerView = 20;
constexpr int kDefaultRounds = 2;

// One timestamp query per FramePhase.
constexpr int kPhaseCount = 5;
using FrameQueries = std::array<GLuint, kPhaseCount>;

struct ViewResult {
  double frameMs = 0.0;  // from the wall clock: everything a frame costs
  double terrainMs = 0.0;
  double cloudsMs = 0.0;
  double skyMs = 0.0;
};
using RunResult = std::array<ViewResult, kViewCount>;

struct Run {
  int framesPerView = kDefaultFramesPerView;
  int view = 0;
  int frameOfView = 0;  // frames begun in the current view, warm-up included
  std::vector<Clock::time_point> begins;  // of the current view's measured frames, and the next
  std::vector<FrameQueries> queries;      // of the current view's measured frames
  RunResult results;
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
  run.begins.push_back(end);
  std::vector<double> frame, terrain, clouds, sky;
  for (size_t i = 0; i < run.queries.size(); ++i) {
    frame.push_back(std::chrono::duration<double, std::milli>(run.begins[i + 1] - run.begins[i]).count());
    FrameQueries& queries = run.queries[i];
    terrain.push_back(MillisecondsBetween(queries[0], queries[1]));
    clouds.push_back(MillisecondsBetween(queries[1], queries[3]));  // the march and the blend
    sky.push_back(MillisecondsBetween(queries[3], queries[4]));
    glDeleteQueries(kPhaseCount, queries.data());
  }
  run.results[run.view] = ViewResult{Median(frame), Median(terrain), Median(clouds), Median(sky)};
  run.queries.clear();
  run.begins.clear();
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
    run.begins.push_back(Clock::now());
    run.queries.emplace_back();
    glGenQueries(kPhaseCount, run.queries.back().data());
  } else if (run.frameOfView <= kWarmUpFrames) {
    return;
  }
  glQueryCounter(run.queries.back()[static_cast<int>(phase)], GL_TIMESTAMP);
}

// The child's side: runs the scene over every view and writes the results
// to `out`. Returns the child's exit status.
int MeasureInThisProcess(const ShaderSet& shaders, int out) {
  if (chdir(shaders.directory) != 0) {
    std::fprintf(stderr, "frame_benchmark: cannot enter %s\n", shaders.directory);
    return 1;
  }
  Qel::SceneSetUp(Qel::Engine::Init);
  Qel::Bench::PlaceCamera(*kViews[0]);
  Qel::framePhaseListener = OnFramePhase;
  glutTimerFunc(1, Qel::RedrawTimer, 0);
  glutMainLoop();  // returns early when the window is closed
  if (run.view < kViewCount) {
    std::fprintf(stderr, "frame_benchmark: the window was closed before the end\n");
    return 1;
  }
  const auto size = static_cast<ssize_t>(sizeof run.results);
  return write(out, run.results.data(), sizeof run.results) == size ? 0 : 1;
}

// Runs one measurement in a child process; false if it failed.
bool Measure(const ShaderSet& shaders, int framesPerView, RunResult& result) {
  std::fflush(stdout);
  int channel[2];
  if (pipe(channel) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // The program's "Info: " lines would bury the table; errors still show.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(1);
    run.framesPerView = framesPerView;
    const int status = MeasureInThisProcess(shaders, channel[1]);
    std::fflush(nullptr);
    _exit(status);
  }
  close(channel[1]);
  const bool received =
      child > 0 && read(channel[0], result.data(), sizeof result) == static_cast<ssize_t>(sizeof result);
  close(channel[0]);
  int status = 0;
  const bool exited = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0;
  return received && exited;
}

// Keeps, per view, the round with the shortest frame.
void KeepFastest(const RunResult& round, RunResult& best, bool first) {
  for (int i = 0; i < kViewCount; ++i) {
    if (first || round[i].frameMs < best[i].frameMs) best[i] = round[i];
  }
}

void PrintPasses(const char* name, const RunResult& result) {
  for (int i = 0; i < kViewCount; ++i) {
    const ViewResult& r = result[i];
    std::printf("| %s | %s | %.1f | %.1f | %.1f | %.1f |\n", kViews[i]->description, name, r.frameMs,
                r.terrainMs, r.cloudsMs, r.skyMs);
  }
}

void PrintResults(int framesPerView, int rounds, const RunResult& ours, const RunResult& floor) {
  std::printf("\nMedian of %d frames per view after %d warm-up frames, fastest of %d rounds\n\n", framesPerView,
              kWarmUpFrames, rounds);
  std::printf("| view | frame ms | floor ms | ratio |\n");
  std::printf("| --- | ---: | ---: | ---: |\n");
  for (int i = 0; i < kViewCount; ++i) {
    std::printf("| %s | %.1f | %.1f | %.2f |\n", kViews[i]->description, ours[i].frameMs,
                floor[i].frameMs, ours[i].frameMs / floor[i].frameMs);
  }
  std::printf("\n| view | shaders | frame ms | terrain ms | clouds ms | sky ms |\n");
  std::printf("| --- | --- | ---: | ---: | ---: | ---: |\n");
  PrintPasses(kOurs.name, ours);
  PrintPasses(kFloor.name, floor);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  const bool valid = argc <= 3 && (argc < 2 || std::atoi(argv[1]) > 0) &&
                     (argc < 3 || std::atoi(argv[2]) > 0);
  if (!valid) {
    std::fprintf(stderr, "usage: frame_benchmark [FRAMES_PER_VIEW [ROUNDS]]\n");
    return 2;
  }
  const int framesPerView = argc >= 2 ? std::atoi(argv[1]) : kDefaultFramesPerView;
  const int rounds = argc >= 3 ? std::atoi(argv[2]) : kDefaultRounds;

  RunResult ours;
  RunResult floor;
  for (int round = 0; round < rounds; ++round) {
    for (const ShaderSet* shaders : {&kOurs, &kFloor}) {
      RunResult result;
      if (!Measure(*shaders, framesPerView, result)) {
        std::fprintf(stderr, "frame_benchmark: the run with the %s shaders failed\n", shaders->name);
        return 1;
      }
      KeepFastest(result, shaders == &kOurs ? ours : floor, round == 0);
    }
  }
  PrintResults(framesPerView, rounds, ours, floor);
  return 0;
}
