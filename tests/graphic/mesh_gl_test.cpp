/*
 * Draws meshes into an 8 x 8 offscreen renderbuffer with a minimal program that paints red
 * wherever location 0 positions fall. Reading single pixels back shows what the draw covered.
 * Mesh::Draw uploads dirty vertex and index data and issues one glDrawElements over every index.
 * UploadAndRelease frees both stores while the GPU copies keep drawing. A mesh with nothing added
 * uploads zero bytes, and a lone VertexBuffer can draw without indices. The fixture restores the
 * viewport and bindings and deletes its objects.
 */
#include "engine/graphic/mesh.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include <cstdint>
#include <vector>

#include "engine/graphic/render_state.h"
#include "tests/support/gl_call_log.h"

namespace Qel {
namespace {

using Test::GLCall;
using Test::GLCallLog;

constexpr int kTargetSize = 8;

// Compile errors are not checked here; a bad stage shows up as the link failure asserted in SetUp.
GLuint CompileStage(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// Draws into an 8 x 8 colour renderbuffer with a program that paints
// location 0 positions red, then puts the context back as it was.
class OffscreenDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    const GLuint vertexStage = CompileStage(GL_VERTEX_SHADER,
                                            "#version 330 core\n"
                                            "layout(location = 0) in vec3 position;\n"
                                            "void main() { gl_Position = vec4(position, 1.0); }\n");
    const GLuint fragmentStage = CompileStage(GL_FRAGMENT_SHADER,
                                              "#version 330 core\n"
                                              "out vec4 color;\n"
                                              "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    program = glCreateProgram();
    glAttachShader(program, vertexStage);
    glAttachShader(program, fragmentStage);
    glLinkProgram(program);
    // The stages stay attached to the linked program, so they can be flagged for deletion right
    // away and go with the program.
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A fatal assertion in SetUp stops the test before any drawing into an incomplete setup.
    ASSERT_EQ(linked, GL_TRUE);

    glGenRenderbuffers(1, &colorTarget);
    glBindRenderbuffer(GL_RENDERBUFFER, colorTarget);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kTargetSize, kTargetSize);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorTarget);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glViewport(0, 0, kTargetSize, kTargetSize);
    // Opaque black, so any red pixel can only come from the draw.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
  }

  void TearDown() override {
    // Mesh draws leave buffers bound, so the cached bindings are reset before the GL objects are
    // deleted.
    RenderState::ResetBindings();
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &colorTarget);
    glDeleteProgram(program);
  }

  // True when the pixel at (x, y) of the target is red.
  static bool IsRed(int x, int y) {
    std::uint8_t pixel[4] = {};
    // (0, 0) is the bottom-left pixel of the target.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0;
  }

  // A counter-clockwise quad over the left half of the target.
  static std::unique_ptr<Mesh> LeftHalfQuad() {
    // Four vertices of the "pn" layout, each six floats: position and then normal.
    auto vertices = std::make_unique<VertexBuffer>(4, "pn");
    const float corners[4][6] = {
        {-1, -1, 0, 0, 0, 1}, {0, -1, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}, {-1, 1, 0, 0, 0, 1}};
    for (const auto& corner : corners) vertices->Add(corner);
    // Capacity 6 indices, range 4 vertices.
    auto indices = std::make_unique<IndexBuffer>(6, 4);
    // Triangles 0-1-2 and 0-2-3 split the quad along its diagonal.
    for (std::uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) indices->Add(index);
    return std::make_unique<Mesh>(std::move(vertices), std::move(indices));
  }

  GLuint program = 0;
  GLuint colorTarget = 0;
  GLuint framebuffer = 0;
  GLint savedViewport[4] = {};
};

TEST_F(OffscreenDrawTest, MeshDrawUploadsAndDrawsEveryIndex) {
  std::unique_ptr<Mesh> mesh = LeftHalfQuad();
  {
    GLCallLog log;
    mesh->Draw();
    const std::vector<GLCall> draws = log.Named("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // Six indices of 32-bit type from offset 0: every index, in one call.
    EXPECT_EQ(draws[0].args, (std::vector<double>{GL_TRIANGLES, 6, GL_UNSIGNED_INT, 0}));
  }
  EXPECT_FALSE(mesh->vertices->dirty);
  EXPECT_FALSE(mesh->indices->dirty);
  // Pixel centres (1.5, 4.5) and (3.5, 7.5) map to clip x of -0.625 and -0.125, inside the left
  // half. Column 5 maps to 0.375, outside.
  EXPECT_TRUE(IsRed(1, 4));
  EXPECT_TRUE(IsRed(3, 7));
  EXPECT_FALSE(IsRed(5, 4));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OffscreenDrawTest, UploadAndReleaseFreesBothStoresAndTheMeshStillDraws) {
  std::unique_ptr<Mesh> mesh = LeftHalfQuad();
  mesh->UploadAndRelease();
  EXPECT_EQ(mesh->vertices->data, nullptr);
  EXPECT_EQ(mesh->indices->data, nullptr);

  glBindBuffer(GL_ARRAY_BUFFER, mesh->vertices->BufferId());
  GLint size = -1;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  // 4 vertices times 6 floats times 4 bytes, so the GPU copy outlives the released store.
  EXPECT_EQ(size, 4 * 24);

  {
    GLCallLog log;
    mesh->Draw();
    EXPECT_EQ(log.Count("glBufferData"), 0) << "nothing left to upload";
  }
  EXPECT_TRUE(IsRed(1, 1));
}

TEST_F(OffscreenDrawTest, AMeshDrawnBeforeAnyAddUploadsZeroBytes) {
  Mesh mesh(std::make_unique<VertexBuffer>(4, "pn"), std::make_unique<IndexBuffer>(6, 4));
  mesh.Draw();
  GLint size = -1;
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices->BufferId());
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 0);
  // Queries the element array buffer that Draw left bound, which is the mesh's own.
  glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(IsRed(1, 1));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OffscreenDrawTest, AStandAloneVertexBufferDrawsItsTriangle) {
  // Counter-clockwise over the right half, like the cloud layer's "pnt2" triangle.
  VertexBuffer triangle(3, "pnt2");
  // "pnt2" vertices hold 11 floats; only the position is given and the rest are zero-filled. The
  // triangle's corners reach past the clip square so it covers the whole right half.
  const float corners[3][11] = {{0, -1, 0}, {3, -1, 0}, {0, 3, 0}};
  for (const auto& corner : corners) triangle.Add(corner);
  triangle.Upload();
  // Drawing after the release works because Upload already put the data on the GPU.
  triangle.ReleaseStore();
  triangle.Draw();
  // Pixel (6, 6) has its centre at clip (0.625, 0.625), inside; pixel (2, 2) is at x = -0.375,
  // left of the triangle's edge at x = 0.
  EXPECT_TRUE(IsRed(6, 6));
  EXPECT_FALSE(IsRed(2, 2));
}

}  // namespace
}  // namespace Qel
