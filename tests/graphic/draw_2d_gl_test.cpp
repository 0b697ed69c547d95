/*
 * Checks on a live GL context that the 2D helpers are built as expected: three shader loads with
 * one shared vertex stage, uniform slots in list order, and a unit-square quad on attribute 0.
 * They must also draw correctly into an offscreen 8 x 8 target and release everything on destroy.
 * ColorTarget redirects drawing to a renderbuffer and BoundTexture supplies texels on unit 0.
 * DrawFullTargetQuad then maps the quad over the whole target, so each test reads back exact
 * pixels. The fixture sets the helpers up per test and checks that the resource registry returns
 * to its earlier count.
 */
#include "engine/graphic/draw_2d.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphic/builtin_shaders.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/resource.h"
#include "engine/graphic/shader.h"
#include "engine/graphic/shader_directives.h"
#include "engine/graphic/single_shader.h"
#include "engine/graphic/uniform_manager.h"

namespace Qel {
namespace {

using ResourceManager::Registry;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

using Pixel = std::array<std::uint8_t, 4>;

// Small enough that every pixel can be compared, and shared by the target's storage, viewport and
// readback size.
constexpr GLsizei kTargetSize = 8;
// Opaque blue, as bytes; tests compare read-back pixels against it to tell a discarded fragment
// from a drawn one.
constexpr Pixel kClearColor = {0, 0, 255, 255};

// Builds the log line that resource deletion prints for one registry key; the key is cut to its
// first 30 characters.
std::string Deleted(const char* registryKey) {
  return "Info: [Resource::DeleteResource] Deleted resource '" + std::string(registryKey, 30) + "'.\n";
}

// An 8 x 8 RGBA8 colour target bound for drawing while it lives.
class ColorTarget {
 public:
  // Saves the viewport before changing it, so the destructor can restore whatever the surrounding
  // code had set.
  ColorTarget() {
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetSize, kTargetSize);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glViewport(0, 0, kTargetSize, kTargetSize);
  }
  // Binding framebuffer 0 first means later drawing goes to the default framebuffer, not the
  // deleted one.
  ~ColorTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &renderbuffer);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
  }

  // Queries whichever framebuffer is bound, so it is only meaningful while this target is still
  // bound.
  bool Complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

  void Clear() const {
    // Turns the byte colour into 0..1 floats; 255 becomes 1.0 and 0 stays 0.0, so the cleared
    // pixels read back as exactly kClearColor.
    glClearColor(kClearColor[0] / 255.0f, kClearColor[1] / 255.0f, kClearColor[2] / 255.0f, kClearColor[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // Row 0 is the bottom row.
  std::vector<Pixel> Read() const {
    // One entry per pixel, 64 in all, stored row by row so pixel (x, y) is at index y * 8 + x.
    std::vector<Pixel> pixels(kTargetSize * kTargetSize);
    glReadPixels(0, 0, kTargetSize, kTargetSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

 private:
  // Both names start at 0 so the destructor's deletes are no-ops if generation never gave a name.
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  GLint savedViewport[4] = {};
};

// A nearest-filtered 2D texture bound on unit 0 (behind the state cache's
// back, which holds no texture there) while it lives.
class BoundTexture {
 public:
  // texels must hold width * height pixels, bottom row first, since glTexImage2D reads that many
  // from the vector.
  BoundTexture(GLsizei width, GLsizei height, const std::vector<Pixel>& texels) {
    // Goes through RenderState for the unit and sampler so its cache stays in step; the texture
    // itself is then bound with raw GL calls.
    RenderState::SetActiveUnit(0);
    // Clears any sampler object on unit 0, since a bound sampler's filtering would override the
    // nearest filtering set below.
    RenderState::BindSampler(0, NoSampler);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Nearest filtering makes each target pixel take one texel's exact colour, with no blending
    // between neighbours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  }
  // Unbinds before deleting so unit 0 is left with no texture, as the state cache expects.
  ~BoundTexture() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
  }

 private:
  GLuint texture = 0;
};

// Draws the unit square stretched over the whole target: x' = 2x - 1, y' = 2y - 1.
void DrawFullTargetQuad(Shader* program) {
  // Slots 0 and 1 are the rows of a 2 x 3 transform: (2, 0, -1) and (0, 2, -1). Vertex (0, 0)
  // lands on clip (-1, -1) and (1, 1) on (1, 1).
  program->SetUniform3f(0, 2.0f, 0.0f, -1.0f);
  program->SetUniform3f(1, 0.0f, 2.0f, -1.0f);
  glBindVertexArray(helpers2D.quadVertexArray.Id());
  // A fan over the four quad vertices gives two triangles that together cover the square.
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// Slot 2 of the texture program; Shader has no scalar float setter.
void SetAlphaReference(GLfloat reference) { glUniform1f(helpers2D.textureAlphaProgram->locations[2], reference); }

// The 2D helpers as start-up makes them, on top of the uniform blocks; each
// test ends with them destroyed as at shutdown.
class Draw2DTest : public ::testing::Test {
 protected:
  // The registry count is taken before any helper is made, so TearDown can tell whether everything
  // made here was deleted again.
  void SetUp() override {
    RegisterShaderDirectives();
    registeredBefore = Registry().Count();
    CaptureStdout();
    UniformManager::Init();
    // The uniform blocks' start-up output is thrown away; only the helpers' own output is kept for
    // the tests.
    GetCapturedStdout();
    CaptureStdout();
    CaptureStderr();
    Init2DHelpers();
    initOut = GetCapturedStdout();
    initErr = GetCapturedStderr();
    // Init2DHelpers binds objects, so the cached bindings are reset before each test body starts
    // from a known state.
    RenderState::ResetBindings();
  }
  void TearDown() override {
    RenderState::ResetBindings();
    // DestroyReleasesTheQuadAndBothPrograms has already destroyed the helpers, so destroying them
    // again is skipped when both programs are gone.
    if (helpers2D.textureAlphaProgram != nullptr || helpers2D.constantColorProgram != nullptr) {
      CaptureStdout();
      Destroy2DHelpers();
      GetCapturedStdout();
    }
    UniformManager::Destroy();
    // Any resource left registered after shutdown shows up here as a count above the one taken in
    // SetUp.
    EXPECT_EQ(Registry().Count(), registeredBefore);
    DirectiveTree().Clear();
  }

  std::uint32_t registeredBefore = 0;
  std::string initOut;
  std::string initErr;
};

// The expected output order is the shared vertex stage first, then each fragment stage. Only one
// vertex-stage load line appears for the two programs.
TEST_F(Draw2DTest, InitCompilesTheSharedVertexStageOnce) {
  const std::string loaded = "Info: [SingleShader::LoadShaderDirect] Successfully loaded shader: ";
  EXPECT_EQ(initOut, loaded + "Draw 2D Transformation\n" + loaded + "Texture + Alpha test FS\n" + loaded +
                         "Const Copy Color FS\n");
  EXPECT_EQ(initErr, "");
  ASSERT_NE(helpers2D.textureAlphaProgram, nullptr);
  ASSERT_NE(helpers2D.constantColorProgram, nullptr);
  EXPECT_EQ(helpers2D.textureAlphaProgram->vertexStage, helpers2D.constantColorProgram->vertexStage);
  // Two programs hold the one vertex stage, so its reference count is 2.
  EXPECT_EQ(helpers2D.textureAlphaProgram->vertexStage->refCount, 2);
}

TEST_F(Draw2DTest, SlotsHoldTheLocationsInListOrder) {
  struct Case {
    Shader* program;
    std::vector<const char*> names;
  };
  const Case cases[] = {
      {helpers2D.textureAlphaProgram.get(), {"vTransform2x3_1", "vTransform2x3_2", "u_fAlphaRef", "Texture0"}},
      {helpers2D.constantColorProgram.get(), {"vTransform2x3_1", "vTransform2x3_2", "vColor"}},
  };
  // For each program, slot i must hold the location GL reports for the i-th uniform name. Each of
  // those names must exist in the linked program, which means a location other than -1.
  for (const Case& c : cases) {
    ASSERT_NE(c.program, nullptr);
    ASSERT_EQ(c.program->locationCount, static_cast<int>(c.names.size()));
    for (std::size_t slot = 0; slot < c.names.size(); ++slot) {
      SCOPED_TRACE(c.names[slot]);
      const GLint location = glGetUniformLocation(c.program->ProgramId(), c.names[slot]);
      EXPECT_NE(location, -1);
      EXPECT_EQ(c.program->locations[slot], location);
    }
  }
}

TEST_F(Draw2DTest, QuadIsTheUnitSquareOnAttributeZero) {
  glBindVertexArray(helpers2D.quadVertexArray.Id());
  // normalized starts at 1 so that a query that writes nothing fails the GL_FALSE check.
  GLint enabled = 0, size = 0, type = 0, normalized = 1, buffer = 0;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
  EXPECT_EQ(enabled, GL_TRUE);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(type, GL_FLOAT);
  EXPECT_EQ(normalized, GL_FALSE);
  EXPECT_EQ(static_cast<GLuint>(buffer), helpers2D.quadBuffer.Id());

  std::array<GLfloat, 8> vertices{};
  GLint usage = 0;
  glBindBuffer(GL_ARRAY_BUFFER, helpers2D.quadBuffer.Id());
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices.data());
  EXPECT_EQ(usage, GL_STATIC_DRAW);
  // The four corners in order (0,0), (1,0), (1,1), (0,1) go round the square counter-clockwise,
  // which is the order the triangle fan needs.
  EXPECT_EQ(vertices, (std::array<GLfloat, 8>{0, 0, 1, 0, 1, 1, 0, 1}));
}

TEST_F(Draw2DTest, ConstantColorProgramFillsTheViewport) {
  ColorTarget target;
  ASSERT_TRUE(target.Complete());
  target.Clear();
  RenderState::UseShader(helpers2D.constantColorProgram.get());
  const GLfloat color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  helpers2D.constantColorProgram->SetUniform4fv(2, color);
  DrawFullTargetQuad(helpers2D.constantColorProgram.get());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Each float channel becomes round(c * 255): 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153, on
  // all 64 pixels.
  EXPECT_EQ(target.Read(), std::vector<Pixel>(kTargetSize * kTargetSize, Pixel{51, 102, 153, 255}));
}

TEST_F(Draw2DTest, TextureCoordinatesRunFromBottomLeftToTopRight) {
  // Texel rows are given bottom row first.
  const Pixel bottomLeft = {255, 0, 0, 255}, bottomRight = {0, 255, 0, 255};
  const Pixel topLeft = {255, 255, 0, 255}, topRight = {0, 255, 255, 255};
  // A 2 x 2 texture stretched over 8 x 8 puts each texel on a 4 x 4 block, so the four corner
  // pixels show the four texels.
  BoundTexture texture(2, 2, {bottomLeft, bottomRight, topLeft, topRight});
  ColorTarget target;
  target.Clear();
  RenderState::UseShader(helpers2D.textureAlphaProgram.get());
  // Slot 3 is the sampler uniform; 0 points it at unit 0, where BoundTexture put the texture.
  helpers2D.textureAlphaProgram->SetUniform1i(3, 0);
  // A reference of 1.0 keeps every fully opaque texel, so the test sees plain texture output.
  SetAlphaReference(1.0f);
  DrawFullTargetQuad(helpers2D.textureAlphaProgram.get());
  const std::vector<Pixel> pixels = target.Read();
  const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * kTargetSize + x)]; };
  EXPECT_EQ(at(0, 0), bottomLeft);
  EXPECT_EQ(at(kTargetSize - 1, 0), bottomRight);
  EXPECT_EQ(at(0, kTargetSize - 1), topLeft);
  EXPECT_EQ(at(kTargetSize - 1, kTargetSize - 1), topRight);
}

TEST_F(Draw2DTest, AlphaTestKeepsAlphaEqualToTheReferenceAndDiscardsBelow) {
  struct Case {
    std::uint8_t alpha;
    GLfloat reference;
    bool kept;
  };
  // With alpha 255 read as exactly 1.0 and 0 as 0.0, the cases show that equality keeps a fragment
  // and anything below the reference discards it. For example, 254/255 is below 1.0.
  const Case cases[] = {
      {255, 1.0f, true},
      {254, 1.0f, false},
      {0, 0.0f, true},
      {0, 0.5f, false},
  };
  ColorTarget target;
  RenderState::UseShader(helpers2D.textureAlphaProgram.get());
  helpers2D.textureAlphaProgram->SetUniform1i(3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << int{c.alpha} << ", reference " << c.reference);
    const Pixel texel = {255, 128, 0, c.alpha};
    // Made inside the loop so each case has its own 1 x 1 texture, deleted before the next case's
    // texture is bound.
    BoundTexture texture(1, 1, {texel});
    target.Clear();
    SetAlphaReference(c.reference);
    DrawFullTargetQuad(helpers2D.textureAlphaProgram.get());
    // Index 0 is the bottom-left pixel; a discarded fragment leaves the clear colour there.
    EXPECT_EQ(target.Read()[0], c.kept ? texel : kClearColor);
  }
}

TEST_F(Draw2DTest, DestroyReleasesTheQuadAndBothPrograms) {
  // The names are read before Destroy2DHelpers, which leaves the helpers without them, so they can
  // be checked against GL afterwards.
  const GLuint vertexArray = helpers2D.quadVertexArray.Id(), buffer = helpers2D.quadBuffer.Id();
  const GLuint vertexStageId = helpers2D.textureAlphaProgram->vertexStage->ShaderId();
  CaptureStdout();
  Destroy2DHelpers();
  // The constant colour program goes first, then the texture program, which
  // holds the last reference to the shared vertex stage.
  EXPECT_EQ(GetCapturedStdout(), Deleted(kConstantColorShader) + Deleted(kDraw2DTransformationShader) +
                                     Deleted(kTextureAlphaTestShader));
  EXPECT_EQ(helpers2D.textureAlphaProgram, nullptr);
  EXPECT_EQ(helpers2D.constantColorProgram, nullptr);
  EXPECT_EQ(glIsVertexArray(vertexArray), GL_FALSE);
  EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
  EXPECT_EQ(glIsShader(vertexStageId), GL_FALSE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace Qel
