// Times the cloud pass and the sky pass of two shader directories against
// each other in one process, on the frame's own inputs. The program starts
// as usual (it reads shader/ from the repository root) and draws a few frames
// with the camera at a fixed view. At the end of the last one it keeps what
// the frame left bound (the terrain's colour and depth, the cloud target, the
// noise volume, the camera's uniform blocks and the scene programs' uniform
// values) and draws both passes of directory A and of directory B in turn,
// A B B A A B ..., each draw between two glFinish calls. It prints the median
// time of each pass for A and B and their ratio: both run in the same process
// on the same inputs, interleaved, so other load on a shared machine moves
// them alike, where the frame benchmark's separate runs can differ by 15 %.
//
// Usage, from the repository root:
//   pass_benchmark DIRECTORY_A DIRECTORY_B [VIEW [DRAWS]]
// Each DIRECTORY holds a cloud2.frag and a sky.frag (shader, bench/floor/shader
// or a copy being tuned). VIEW is "start" (default), "above" or "sunward";
// DRAWS is the number of draws per pass and directory (default 15).

#include <GL/glew.h>
// glew.h must come before any other OpenGL header.
#include <GL/freeglut.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/engine.h"
#include "app/frame_loop.h"
#include "bench/camera_views.h"
#include "bench/median.h"
#include "demo/scene/scene.h"
#include "engine/graphic/builtin_shaders.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/shader.h"
#include "engine/window/window_metrics.h"

namespace {

using Clock = std::chrono::steady_clock;
using Qel::Bench::Median;
using Qel::FramePhase;
using Qel::Shader;

// Frames drawn at the view before measuring: the camera's matrices reach the
// uniform blocks one frame after it moves, and the first frames compile
// shader variants.
constexpr int kWarmUpFrames = 4;
constexpr int kDefaultDraws = 15;
constexpr unsigned kNoiseOrSceneUnit = 1;  // the noise volume (3D) and the terrain colour (2D)

// What the frame's two passes used, taken at the phases that end them.
struct FrameInputs {
  GLuint cloudProgram = 0;
  GLuint skyProgram = 0;
  GLuint cloudTarget = 0;  // the texture the cloud pass draws into
};

struct ShaderSet {
  std::string directory;
  std::unique_ptr<Shader> clouds;
  std::unique_ptr<Shader> sky;
  std::vector<double> cloudMs;
  std::vector<double> skyMs;
};

struct Session {
  const Qel::Bench::CameraView* view = &Qel::Bench::kStartView;
  int draws = kDefaultDraws;
  int frames = 0;
  FrameInputs inputs;
  ShaderSet sets[2];
  bool failed = false;
};

Session session;

GLuint CurrentProgram() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return static_cast<GLuint>(program);
}

// The glUniform*fv function for a float or float-vector uniform type; null
// for any other type.
PFNGLUNIFORM1FVPROC FloatSetter(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return glUniform1fv;
    case GL_FLOAT_VEC2:
      return glUniform2fv;
    case GL_FLOAT_VEC3:
      return glUniform3fv;
    case GL_FLOAT_VEC4:
      return glUniform4fv;
    default:
      return nullptr;
  }
}

// Gives `to` the values that the scene set on `from` for every uniform of the
// default block that both declare (floats, vectors of floats, integers and
// samplers), so that both sets draw with the frame's own parameters.
void CopyUniforms(GLuint from, Shader& to) {
  Qel::RenderState::UseShader(&to);
  GLint count = 0;
  glGetProgramiv(from, GL_ACTIVE_UNIFORMS, &count);
  for (GLuint index = 0; index < static_cast<GLuint>(count); ++index) {
    char name[256];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(from, index, sizeof name, nullptr, &size, &type, name);
    const GLint source = glGetUniformLocation(from, name);
    const GLint target = glGetUniformLocation(to.ProgramId(), name);
    if (source < 0 || target < 0) continue;  // a block member, or not declared by `to`
    if (const PFNGLUNIFORM1FVPROC setFloats = FloatSetter(type); setFloats != nullptr) {
      GLfloat floats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      glGetUniformfv(from, source, floats);
      setFloats(target, 1, floats);
    } else if (type == GL_INT || type == GL_SAMPLER_2D || type == GL_SAMPLER_3D) {
      GLint integer = 0;
      glGetUniformiv(from, source, &integer);
      glUniform1i(target, integer);
    }
  }
}

bool LoadSet(ShaderSet& set) {
  const std::string clouds = set.directory + "/cloud2.frag";
  const std::string sky = set.directory + "/sky.frag";
  set.clouds = Qel::CreateShader(Qel::kFullScreenTriangleShader, clouds.c_str());
  set.sky = Qel::CreateShader(Qel::kFullScreenTriangleShader, sky.c_str());
  const bool usable = set.clouds != nullptr && set.clouds->IsUsable() && set.sky != nullptr &&
                      set.sky->IsUsable();
  if (!usable) {
    std::fprintf(stderr, "pass_benchmark: the shaders in %s did not build\n", set.directory.c_str());
    return false;
  }
  CopyUniforms(session.inputs.cloudProgram, *set.clouds);
  CopyUniforms(session.inputs.skyProgram, *set.sky);
  return true;
}

double TimedDraw() {
  glFinish();
  const Clock::time_point start = Clock::now();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both passes of one set, drawn as the cloud layer draws them, with the
// vertex array, blend function and textures the frame left bound; the sky
// pass reads the clouds this set's cloud pass has just drawn.
void DrawPasses(ShaderSet& set, GLuint cloudFramebuffer) {
  const int width = Qel::windowMetrics.windowWidth;
  const int height = Qel::windowMetrics.windowHeight;
  Qel::RenderState::SetDepthTest(false);

  glBindFramebuffer(GL_FRAMEBUFFER, cloudFramebuffer);
  glViewport(0, 0, width / 4, height / 4);
  Qel::RenderState::SetBlending(false);
  Qel::RenderState::BindSampler(kNoiseOrSceneUnit, Qel::BilinearRepeat);
  Qel::RenderState::UseShader(set.clouds.get());
  set.cloudMs.push_back(TimedDraw());

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  Qel::RenderState::SetBlending(true);
  Qel::RenderState::BindSampler(kNoiseOrSceneUnit, Qel::PointClamp);
  Qel::RenderState::UseShader(set.sky.get());
  set.skyMs.push_back(TimedDraw());
}

void DrawRounds() {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, session.inputs.cloudTarget, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "pass_benchmark: cannot draw into the cloud target\n");
    session.failed = true;
  } else {
    // One untimed round, then A B B A ...: each set draws first as often as second.
    for (int round = -1; round < session.draws; ++round) {
      const int first = round < 0 ? 0 : round % 2;
      DrawPasses(session.sets[first], framebuffer);
      DrawPasses(session.sets[1 - first], framebuffer);
      if (round >= 0) continue;
      for (ShaderSet& set : session.sets) {
        set.cloudMs.clear();
        set.skyMs.clear();
      }
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

void Measure() {
  const bool loaded = LoadSet(session.sets[0]) && LoadSet(session.sets[1]);
  if (loaded) DrawRounds();
  if (!loaded) session.failed = true;
  // The programs go while the context is still there.
  for (ShaderSet& set : session.sets) {
    set.clouds.reset();
    set.sky.reset();
  }
}

void OnFramePhase(FramePhase phase) {
  if (phase == FramePhase::Begin && session.frames == 0) Qel::Bench::PlaceCamera(*session.view);
  // Only the last warm-up frame's programs and bindings are taken.
  const bool lastFrame = session.frames == kWarmUpFrames - 1;
  if (phase == FramePhase::CloudsDone && lastFrame) session.inputs.cloudProgram = CurrentProgram();
  if (phase != FramePhase::SkyDone) return;
  if (++session.frames < kWarmUpFrames) return;
  session.inputs.skyProgram = CurrentProgram();

  // The sky pass samples the cloud target on unit 0.
  GLint activeUnit = 0;
  GLint cloudTarget = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &cloudTarget);
  glActiveTexture(static_cast<GLenum>(activeUnit));
  session.inputs.cloudTarget = static_cast<GLuint>(cloudTarget);
  Measure();
  Qel::framePhaseListener = nullptr;
  glutLeaveMainLoop();
}

void PrintResults(std::FILE* out) {
  const ShaderSet& a = session.sets[0];
  const ShaderSet& b = session.sets[1];
  std::fprintf(out, "\n%s, median of %d draws per pass, interleaved\n\n", session.view->description,
               session.draws);
  std::fprintf(out, "| pass | %s ms | %s ms | ratio |\n", a.directory.c_str(), b.directory.c_str());
  std::fprintf(out, "| --- | ---: | ---: | ---: |\n");
  const double cloudsA = Median(a.cloudMs), cloudsB = Median(b.cloudMs);
  const double skyA = Median(a.skyMs), skyB = Median(b.skyMs);
  std::fprintf(out, "| clouds | %.1f | %.1f | %.2f |\n", cloudsA, cloudsB, cloudsA / cloudsB);
  std::fprintf(out, "| sky | %.1f | %.1f | %.2f |\n", skyA, skyB, skyA / skyB);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  const bool valid = argc >= 3 && argc <= 5 &&
                     (argc < 4 || Qel::Bench::FindCameraView(argv[3]) != nullptr) &&
                     (argc < 5 || std::atoi(argv[4]) > 0);
  if (!valid) {
    std::fprintf(stderr, "usage: pass_benchmark DIRECTORY_A DIRECTORY_B [VIEW [DRAWS]]\n"
                         "  VIEW: start, above or sunward\n");
    return 2;
  }
  session.sets[0].directory = argv[1];
  session.sets[1].directory = argv[2];
  if (argc >= 4) session.view = Qel::Bench::FindCameraView(argv[3]);
  if (argc >= 5) session.draws = std::atoi(argv[4]);

  // The program's "Info: " lines would bury the table; errors still show.
  std::FILE* table = fdopen(dup(STDOUT_FILENO), "w");
  if (table == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  Qel::SceneSetUp(Qel::Engine::Init);
  Qel::framePhaseListener = OnFramePhase;
  glutTimerFunc(1, Qel::RedrawTimer, 0);
  glutMainLoop();  // returns early when the window is closed
  if (session.failed || session.sets[0].skyMs.empty()) return 1;
  PrintResults(table);
  return std::fclose(table) == 0 ? 0 : 1;
}
