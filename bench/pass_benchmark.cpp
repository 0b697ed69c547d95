// Times the terrain, cloud march, cloud blend and sky passes of two shader
// directories against
// each other in one process, on the frame's own inputs. The program starts
// as usual (it reads shader/ from the repository root) and draws a few frames
// with the camera at a fixed view. At the end of the last one it keeps what
// the frame left bound (the terrain mesh, the terrain's colour and depth
// targets, the march and cloud targets, the noise volume, the camera's
// uniform blocks and the scene programs' uniform values) and draws the
// passes of directory A and of directory B in turn, A B B A A B ..., each
// draw between two glFinish calls; each set's cloud and sky passes read its
// own terrain pass. It prints
// the median time of each pass for A and B and their ratio: both run in the
// same process on the same inputs, interleaved, so other load on a shared
// machine moves them alike, where the frame benchmark's separate runs can
// differ by 15 %.
//
// Usage, from the repository root:
//   pass_benchmark DIRECTORY_A DIRECTORY_B [VIEW [DRAWS]]
// Each DIRECTORY holds solid.vert, solid.frag, cloud2.frag, cloud_blend.frag
// and sky.frag
// (shader, bench/floor/shader or a copy being tuned). VIEW is "start"
// (default), "above" or "sunward"; DRAWS is the number of draws per pass and
// directory (default 15).

#include <GL/glew.h>
// glew.h must come before any other OpenGL header.
#include <GL/freeglut.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "engine/graphic/uniform_manager.h"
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

// What the frame's passes used, taken at the phases that end them.
struct FrameInputs {
  GLuint terrainProgram = 0;
  GLuint terrainVertexArray = 0;
  GLuint terrainIndices = 0;  // the element buffer, 32-bit indices
  GLsizei terrainIndexCount = 0;
  GLuint sceneColour = 0;  // the terrain pass's targets, as the sky pass samples them
  GLuint sceneDepth = 0;
  GLuint fullScreenVertexArray = 0;
  Qel::Matrix cloudWorld;  // the world matrix the cloud pass's plane left in the Object block
  GLuint marchProgram = 0;
  GLuint blendProgram = 0;
  GLuint skyProgram = 0;
  GLuint marchTarget = 0;  // the texture the cloud march draws into
  GLint marchSize[2] = {0, 0};
  GLuint cloudTarget = 0;  // the texture the cloud blend draws into
};

struct ShaderSet {
  std::string directory;
  std::unique_ptr<Shader> terrain;
  std::unique_ptr<Shader> march;
  std::unique_ptr<Shader> blend;
  std::unique_ptr<Shader> sky;
  std::vector<double> terrainMs;
  std::vector<double> marchMs;
  std::vector<double> blendMs;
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

bool Usable(const std::unique_ptr<Shader>& shader) { return shader != nullptr && shader->IsUsable(); }

bool LoadSet(ShaderSet& set) {
  const std::string terrainVertex = set.directory + "/solid.vert";
  const std::string terrainFragment = set.directory + "/solid.frag";
  const std::string march = set.directory + "/cloud2.frag";
  const std::string blend = set.directory + "/cloud_blend.frag";
  const std::string sky = set.directory + "/sky.frag";
  set.terrain = Qel::CreateShader(terrainVertex.c_str(), terrainFragment.c_str());
  set.march = Qel::CreateShader(Qel::kFullScreenTriangleShader, march.c_str());
  set.blend = Qel::CreateShader(Qel::kFullScreenTriangleShader, blend.c_str());
  set.sky = Qel::CreateShader(Qel::kFullScreenTriangleShader, sky.c_str());
  const bool usable = Usable(set.terrain) && Usable(set.march) && Usable(set.blend) && Usable(set.sky);
  if (!usable) {
    std::fprintf(stderr, "pass_benchmark: the shaders in %s did not build\n", set.directory.c_str());
    return false;
  }
  CopyUniforms(session.inputs.terrainProgram, *set.terrain);
  CopyUniforms(session.inputs.marchProgram, *set.march);
  CopyUniforms(session.inputs.blendProgram, *set.blend);
  CopyUniforms(session.inputs.skyProgram, *set.sky);
  return true;
}

template <typename DrawCall>
double TimedDraw(DrawCall draw) {
  glFinish();
  const Clock::time_point start = Clock::now();
  draw();
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void DrawFullScreenTriangle() { glDrawArrays(GL_TRIANGLES, 0, 3); }

// Binds a 2D texture to a unit; the active unit stays as it was.
void BindTexture2D(unsigned unit, GLuint texture) {
  GLint activeUnit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glActiveTexture(static_cast<GLenum>(activeUnit));
}

// A 2D texture's width and height at level 0, read on a unit no pass uses.
void TextureSize(GLuint texture, GLint size[2]) {
  constexpr unsigned kSpareUnit = 7;
  GLint activeUnit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glActiveTexture(GL_TEXTURE0 + kSpareUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size[1]);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(static_cast<GLenum>(activeUnit));
}

// The passes of one set, drawn as the scene and the cloud layer draw them,
// with the blend function and textures the frame left bound; the cloud and
// sky passes read what this set's terrain and cloud passes have just drawn.
// The terrain's clear is timed with its draw, as in the frame.
void DrawPasses(ShaderSet& set, GLuint terrainFramebuffer, GLuint marchFramebuffer, GLuint cloudFramebuffer) {
  const int width = Qel::windowMetrics.windowWidth;
  const int height = Qel::windowMetrics.windowHeight;
  const FrameInputs& inputs = session.inputs;

  glBindFramebuffer(GL_FRAMEBUFFER, terrainFramebuffer);
  glViewport(0, 0, width, height);
  Qel::RenderState::SetDepthTest(true);
  Qel::RenderState::SetDepthMask(true);
  Qel::RenderState::SetBlending(false);
  Qel::UniformManager::SetMatrix(Qel::kWorldMatrixHandle, Qel::Identity());
  Qel::UniformManager::CommitChanges();
  Qel::RenderState::UseShader(set.terrain.get());
  glBindVertexArray(inputs.terrainVertexArray);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, inputs.terrainIndices);
  set.terrainMs.push_back(TimedDraw([&inputs] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, inputs.terrainIndexCount, GL_UNSIGNED_INT, nullptr);
  }));
  glBindVertexArray(inputs.fullScreenVertexArray);
  Qel::RenderState::SetDepthTest(false);
  Qel::UniformManager::SetMatrix(Qel::kWorldMatrixHandle, inputs.cloudWorld);
  Qel::UniformManager::CommitChanges();

  glBindFramebuffer(GL_FRAMEBUFFER, marchFramebuffer);
  glViewport(0, 0, inputs.marchSize[0], inputs.marchSize[1]);
  Qel::RenderState::SetBlending(false);
  Qel::RenderState::BindSampler(kNoiseOrSceneUnit, Qel::BilinearRepeat);
  Qel::RenderState::UseShader(set.march.get());
  set.marchMs.push_back(TimedDraw(DrawFullScreenTriangle));

  glBindFramebuffer(GL_FRAMEBUFFER, cloudFramebuffer);
  glViewport(0, 0, width / 4, height / 4);
  Qel::RenderState::BindSampler(kNoiseOrSceneUnit, Qel::NoSampler);
  BindTexture2D(kNoiseOrSceneUnit, inputs.marchTarget);
  Qel::RenderState::UseShader(set.blend.get());
  set.blendMs.push_back(TimedDraw(DrawFullScreenTriangle));

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  Qel::RenderState::SetBlending(true);
  BindTexture2D(kNoiseOrSceneUnit, inputs.sceneColour);
  Qel::RenderState::BindSampler(kNoiseOrSceneUnit, Qel::PointClamp);
  Qel::RenderState::UseShader(set.sky.get());
  set.skyMs.push_back(TimedDraw(DrawFullScreenTriangle));
}

// A framebuffer of the given targets (depth 0: none); false if incomplete.
bool MakeFramebuffer(GLuint framebuffer, GLuint colour, GLuint depth) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  if (depth != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void DrawRounds() {
  GLuint framebuffers[3] = {0, 0, 0};  // terrain, march, clouds
  glGenFramebuffers(3, framebuffers);
  const FrameInputs& inputs = session.inputs;
  if (!MakeFramebuffer(framebuffers[0], inputs.sceneColour, inputs.sceneDepth) ||
      !MakeFramebuffer(framebuffers[1], inputs.marchTarget, 0) ||
      !MakeFramebuffer(framebuffers[2], inputs.cloudTarget, 0)) {
    std::fprintf(stderr, "pass_benchmark: cannot draw into the terrain, march or cloud targets\n");
    session.failed = true;
  } else {
    // One untimed round, then A B B A ...: each set draws first as often as second.
    for (int round = -1; round < session.draws; ++round) {
      const int first = round < 0 ? 0 : round % 2;
      DrawPasses(session.sets[first], framebuffers[0], framebuffers[1], framebuffers[2]);
      DrawPasses(session.sets[1 - first], framebuffers[0], framebuffers[1], framebuffers[2]);
      if (round >= 0) continue;
      for (ShaderSet& set : session.sets) {
        set.terrainMs.clear();
        set.marchMs.clear();
        set.blendMs.clear();
        set.skyMs.clear();
      }
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(3, framebuffers);
}

void Measure() {
  const bool loaded = LoadSet(session.sets[0]) && LoadSet(session.sets[1]);
  if (loaded) DrawRounds();
  if (!loaded) session.failed = true;
  // The programs go while the context is still there.
  for (ShaderSet& set : session.sets) {
    set.terrain.reset();
    set.march.reset();
    set.blend.reset();
    set.sky.reset();
  }
}

// The mesh and program of the terrain pass, as its draw left them bound.
void TakeTerrainInputs() {
  GLint program = 0, vertexArray = 0, indices = 0, bytes = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indices);
  glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
  session.inputs.terrainProgram = static_cast<GLuint>(program);
  session.inputs.terrainVertexArray = static_cast<GLuint>(vertexArray);
  session.inputs.terrainIndices = static_cast<GLuint>(indices);
  session.inputs.terrainIndexCount = bytes / static_cast<GLint>(sizeof(GLuint));
}

// The 2D texture bound to the unit that `program`'s sampler `name` reads.
GLuint TextureOfSampler(GLuint program, const char* name) {
  GLint unit = 0, texture = 0, activeUnit = 0;
  glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
  glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glActiveTexture(static_cast<GLenum>(activeUnit));
  return static_cast<GLuint>(texture);
}

void OnFramePhase(FramePhase phase) {
  if (phase == FramePhase::Begin && session.frames == 0) Qel::Bench::PlaceCamera(*session.view);
  // Only the last warm-up frame's programs and bindings are taken.
  const bool lastFrame = session.frames == kWarmUpFrames - 1;
  if (phase == FramePhase::TerrainDone && lastFrame) TakeTerrainInputs();
  if (phase == FramePhase::CloudsMarched && lastFrame) session.inputs.marchProgram = CurrentProgram();
  if (phase == FramePhase::CloudsDone && lastFrame) {
    session.inputs.blendProgram = CurrentProgram();
    session.inputs.marchTarget = TextureOfSampler(session.inputs.blendProgram, "u_March");
    TextureSize(session.inputs.marchTarget, session.inputs.marchSize);
  }
  if (phase != FramePhase::SkyDone) return;
  if (++session.frames < kWarmUpFrames) return;
  session.inputs.skyProgram = CurrentProgram();

  GLint vertexArray = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  session.inputs.fullScreenVertexArray = static_cast<GLuint>(vertexArray);
  if (const Qel::UniformBlock* object = Qel::UniformManager::GetBlock(Qel::kObjectBlock); object != nullptr) {
    std::memcpy(&session.inputs.cloudWorld, object->data, sizeof session.inputs.cloudWorld);
  }
  session.inputs.cloudTarget = TextureOfSampler(session.inputs.skyProgram, "u_Cloud");
  session.inputs.sceneColour = TextureOfSampler(session.inputs.skyProgram, "u_Scene");
  session.inputs.sceneDepth = TextureOfSampler(session.inputs.skyProgram, "u_Depth");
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
  const double terrainA = Median(a.terrainMs), terrainB = Median(b.terrainMs);
  const double marchA = Median(a.marchMs), marchB = Median(b.marchMs);
  const double blendA = Median(a.blendMs), blendB = Median(b.blendMs);
  const double skyA = Median(a.skyMs), skyB = Median(b.skyMs);
  std::fprintf(out, "| terrain | %.1f | %.1f | %.2f |\n", terrainA, terrainB, terrainA / terrainB);
  std::fprintf(out, "| cloud march | %.1f | %.1f | %.2f |\n", marchA, marchB, marchA / marchB);
  std::fprintf(out, "| cloud blend | %.1f | %.1f | %.2f |\n", blendA, blendB, blendA / blendB);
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
