/*
 * Links a small program that reads every member of the GLSL Transformation block. It then asks the
 * driver for the block's data size and for each member's offset, and compares them with sizeof and
 * offsetof of the C++ TransformationBlock. Any difference between the CPU struct and the shared
 * std140 declaration fails here, before wrong bytes could reach a shader. The program is deleted
 * at the end, and no GL error may be pending.
 */
#include "engine/graphic/transformation_block.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>

#include "engine/graphic/uniform_declarations.h"

namespace Qel {
namespace {

// A program whose vertex stage reads every Transformation member, so that the
// driver reports the layout it gives the shared declarations.
GLuint LinkProgramReadingTheTransformationBlock() {
  // The matrices are multiplied and the vectors and floats summed into one vec4, so every member
  // of the block appears in gl_Position.
  const std::string vertex = std::string("#version 330\n") + kUniformDeclarations +
                             "\nvoid main() {\n"
                             "  gl_Position = (mView * mProjection * mViewProjection * mInverseViewProjection)\n"
                             "      * vec4(vCameraPos + vCameraDir + vCameraUp, fNearClipPlane + fFarClipPlane);\n"
                             "}\n";
  // The fragment stage only has to make the program complete.
  const char* fragment = "#version 330\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n";
  const GLuint program = glCreateProgram();
  for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex.c_str()},
                                   std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}}) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);  // goes with the program
  }
  // The link status is not checked here; the caller does that.
  glLinkProgram(program);
  return program;
}

TEST(TransformationBlock, MatchesTheLayoutTheDriverGivesTheDeclarations) {
  const GLuint program = LinkProgramReadingTheTransformationBlock();
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Stops the test before querying the block of a program that failed to link.
  ASSERT_EQ(linked, GL_TRUE);

  const GLuint block = glGetUniformBlockIndex(program, "Transformation");
  ASSERT_NE(block, GL_INVALID_INDEX);
  GLint dataSize = 0;
  glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
  // Catches padding differences, such as the driver rounding the block size, that the member
  // offsets alone would miss.
  EXPECT_EQ(static_cast<std::size_t>(dataSize), sizeof(TransformationBlock));

  struct Member {
    const char* name;
    std::size_t offset;
  };
  // GLSL names paired with the byte offsets of the matching C++ members, in declaration order.
  const Member members[] = {
      {"mView", offsetof(TransformationBlock, mView)},
      {"mProjection", offsetof(TransformationBlock, mProjection)},
      {"mViewProjection", offsetof(TransformationBlock, mViewProjection)},
      {"mInverseViewProjection", offsetof(TransformationBlock, mInverseViewProjection)},
      {"vCameraPos", offsetof(TransformationBlock, vCameraPos)},
      {"vCameraDir", offsetof(TransformationBlock, vCameraDir)},
      {"fNearClipPlane", offsetof(TransformationBlock, fNearClipPlane)},
      {"vCameraUp", offsetof(TransformationBlock, vCameraUp)},
      {"fFarClipPlane", offsetof(TransformationBlock, fFarClipPlane)},
  };
  for (const Member& member : members) {
    SCOPED_TRACE(member.name);
    GLuint index = GL_INVALID_INDEX;
    // Names are looked up one at a time, so SCOPED_TRACE reports exactly which member is missing
    // or misplaced.
    glGetUniformIndices(program, 1, &member.name, &index);
    ASSERT_NE(index, GL_INVALID_INDEX);
    GLint offset = -1;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    EXPECT_EQ(static_cast<std::size_t>(offset), member.offset);
  }
  glDeleteProgram(program);
  // Covers every call since the link, including the queries.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace Qel
