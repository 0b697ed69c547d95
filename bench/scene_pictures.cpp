// Takes pictures of the scene at chosen times of day and camera views, for
// the documentation: runs the program's own start-up and frame loop in the X
// display named by DISPLAY and holds '+' or '-' in the input table for
// exactly as many frames as it takes to reach each time, so the pictures
// come out the same on every run (but for the wind, which follows the clock).
//
// Usage, from the repository root (the scene reads shader/):
//   scene_pictures OUTPUT_DIRECTORY NAME=TIME@VIEW...
// VIEW is "start" (the first view), "above" (above the terrain) or "sunward"
// (above the clouds, toward the sunset). Writes
// OUTPUT_DIRECTORY/NAME.ppm (binary PPM at the window's size) for each shot,
// in the order given; the time of day starts at 0.65 and moves by 0.01 a
// frame, so shots in time order need the fewest frames.

#include <GL/glew.h>
// glew.h must come before any other OpenGL header.
#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/engine.h"
#include "app/frame_loop.h"
#include "bench/camera_views.h"
#include "demo/scene/scene.h"
#include "demo/scene/time_of_day.h"
#include "engine/window/input.h"
#include "engine/window/window_metrics.h"

namespace {

using Qel::FramePhase;

struct Shot {
  std::string name;
  float timeOfDay = 0.0f;
  const Qel::Bench::CameraView* view = nullptr;
};

// The camera's matrices reach the uniform blocks one frame after it moves,
// and the clouds blend each frame into those of the frames before: after 24
// frames the frames before the view was reached weigh under 0.1 %.
constexpr int kSettleFrames = 24;
using Qel::kTimeOfDayStep;

struct Session {
  std::string directory;
  std::vector<Shot> shots;
  size_t shot = 0;
  bool cameraPlaced = false;
  int settledFrames = 0;
  // The scene's time of day, followed with the same single-precision steps.
  float timeOfDay = Qel::kInitialTimeOfDay;
  bool failed = false;
};

Session session;

bool ParseShot(const std::string& argument, Shot& shot) {
  const size_t equals = argument.find('=');
  const size_t at = argument.find('@');
  if (equals == std::string::npos || at == std::string::npos || equals == 0 || at < equals) {
    return false;
  }
  shot.name = argument.substr(0, equals);
  char* end = nullptr;
  const std::string time = argument.substr(equals + 1, at - equals - 1);
  shot.timeOfDay = std::strtof(time.c_str(), &end);
  shot.view = Qel::Bench::FindCameraView(argument.substr(at + 1).c_str());
  return !time.empty() && *end == '\0' && shot.view != nullptr;
}

bool WriteWindowPicture(const std::string& path) {
  const int width = Qel::windowMetrics.windowWidth;
  const int height = Qel::windowMetrics.windowHeight;
  std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << width << ' ' << height << "\n255\n";
  // OpenGL's rows go upwards, the picture's downwards.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int y = height - 1; y >= 0; --y) {
    file.write(reinterpret_cast<const char*>(&rows[y * rowBytes]),
               static_cast<std::streamsize>(rowBytes));
  }
  return static_cast<bool>(file);
}

// Sets the '+' and '-' entries of the input table for the frame that
// begins, which reads them right after this.
void StepTimeOfDayToward(float target) {
  Qel::inputState.keyState['+'] = 0;
  Qel::inputState.keyState['-'] = 0;
  const float half = kTimeOfDayStep * 0.5f;
  if (session.timeOfDay < target - half) {
    Qel::inputState.keyState['+'] = 1;
    session.timeOfDay = kTimeOfDayStep + session.timeOfDay;
  } else if (session.timeOfDay > target + half) {
    Qel::inputState.keyState['-'] = 1;
    session.timeOfDay = -kTimeOfDayStep + session.timeOfDay;
  }
}

void OnFramePhase(FramePhase phase) {
  const Shot& shot = session.shots[session.shot];
  if (phase == FramePhase::Begin) {
    if (!session.cameraPlaced) {
      Qel::Bench::PlaceCamera(*shot.view);
      session.cameraPlaced = true;
      session.settledFrames = 0;
    }
    const bool wasThere = std::fabs(session.timeOfDay - shot.timeOfDay) <= kTimeOfDayStep * 0.5f;
    StepTimeOfDayToward(shot.timeOfDay);
    session.settledFrames = wasThere ? session.settledFrames + 1 : 0;
    return;
  }
  if (phase != FramePhase::SkyDone || session.settledFrames <= kSettleFrames) return;

  const std::string path = session.directory + "/" + shot.name + ".ppm";
  if (WriteWindowPicture(path)) {
    std::printf("wrote %s (time of day %.2f, view %s)\n", path.c_str(), session.timeOfDay,
                shot.view->name);
  } else {
    std::fprintf(stderr, "scene_pictures: cannot write %s\n", path.c_str());
    session.failed = true;
  }
  session.cameraPlaced = false;
  if (++session.shot == session.shots.size()) {
    Qel::framePhaseListener = nullptr;
    glutLeaveMainLoop();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (argc < 3) {
    std::fprintf(stderr, "usage: scene_pictures OUTPUT_DIRECTORY NAME=TIME@VIEW...\n");
    return 2;
  }
  session.directory = argv[1];
  for (int i = 2; i < argc; ++i) {
    Shot shot;
    if (!ParseShot(argv[i], shot)) {
      std::fprintf(stderr, "scene_pictures: not NAME=TIME@VIEW (VIEW start, above or sunward): %s\n",
                   argv[i]);
      return 2;
    }
    session.shots.push_back(shot);
  }

  Qel::SceneSetUp(Qel::Engine::Init);
  Qel::framePhaseListener = OnFramePhase;
  glutTimerFunc(1, Qel::RedrawTimer, 0);
  glutMainLoop();
  return session.failed || session.shot != session.shots.size() ? 1 : 0;
}
