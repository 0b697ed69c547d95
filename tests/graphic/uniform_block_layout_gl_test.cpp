// The typed CPU images of the shared uniform blocks against the layout the
// driver gives their declarations.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphic/lightening_block.h"
#include "engine/graphic/transformation_block.h"
#include "engine/graphic/uniform_declarations.h"

namespace Qel {
namespace {

// A program whose vertex stage reads `reads` (a vec4 expression over the
// block's members), so that the driver reports the members' layout.
GLuint LinkProgramReading(const std::string& reads) {
  // The reads expression becomes gl_Position, so it must be a vec4 expression. The declarations
  // come first so the block members are in scope.
  const std::string vertex =
      std::string("#version 330\n") + kUniformDeclarations + "\nvoid main() {\n  gl_Position = " + reads + ";\n}\n";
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
  // The link status is left for the test to check.
  glLinkProgram(program);
  return program;
}

// A GLSL member name, as passed to glGetUniformIndices, and the byte offset of the matching C++
// member.
struct Member {
  const char* name;
  std::size_t offset;
};

// One case: the GLSL block name, the expected block data size, the expression that uses the
// members, and the members whose offsets are checked.
struct BlockLayout {
  const char* block;
  std::size_t size;
  std::string reads;
  std::vector<Member> members;
};

// All nine Transformation members, with the matrices multiplied and the vectors and floats summed
// so each one is used.
const BlockLayout kTransformation{
    "Transformation",
    sizeof(TransformationBlock),
    "(mView * mProjection * mViewProjection * mInverseViewProjection)"
    " * vec4(vCameraPos + vCameraDir + vCameraUp, fNearClipPlane + fFarClipPlane)",
    {
        {"mView", offsetof(TransformationBlock, mView)},
        {"mProjection", offsetof(TransformationBlock, mProjection)},
        {"mViewProjection", offsetof(TransformationBlock, mViewProjection)},
        {"mInverseViewProjection", offsetof(TransformationBlock, mInverseViewProjection)},
        {"vCameraPos", offsetof(TransformationBlock, vCameraPos)},
        {"vCameraDir", offsetof(TransformationBlock, vCameraDir)},
        {"fNearClipPlane", offsetof(TransformationBlock, fNearClipPlane)},
        {"vCameraUp", offsetof(TransformationBlock, vCameraUp)},
        {"fFarClipPlane", offsetof(TransformationBlock, fFarClipPlane)},
    }};

// Every member of a light, read through the last light so that the whole
// array stays active, and the count.
const BlockLayout kLightening{
    "Lightening",
    sizeof(LighteningBlock),
    "vec4(L[iNumLights].vDiffuse + L[iNumLights].vAmbiente + L[iNumLights].vPosition"
    " + L[iNumLights].vDirection + L[iNumLights].vExtra,"
    " float(L[iNumLights].iType) + float(L[iNumLights].bShadow) + L[iNumLights].fSpecial1"
    " + L[iNumLights].fSpecial2 + L[iNumLights].fSpecial3 + L[iNumLights].fSpecial4 + L[iNumLights].fSpecial5"
    " + L[iNumLights].fSpecial6 + L[iNumLights].fSpecial7)",
    {
        {"iNumLights", offsetof(LighteningBlock, iNumLights)},
        {"L[0].iType", offsetof(LighteningBlock, L[0].iType)},
        {"L[0].bShadow", offsetof(LighteningBlock, L[0].bShadow)},
        {"L[0].fSpecial1", offsetof(LighteningBlock, L[0].fSpecial1)},
        {"L[0].fSpecial2", offsetof(LighteningBlock, L[0].fSpecial2)},
        {"L[0].vDiffuse", offsetof(LighteningBlock, L[0].vDiffuse)},
        {"L[0].fSpecial3", offsetof(LighteningBlock, L[0].fSpecial3)},
        {"L[0].vAmbiente", offsetof(LighteningBlock, L[0].vAmbiente)},
        {"L[0].fSpecial4", offsetof(LighteningBlock, L[0].fSpecial4)},
        {"L[0].vPosition", offsetof(LighteningBlock, L[0].vPosition)},
        {"L[0].fSpecial5", offsetof(LighteningBlock, L[0].fSpecial5)},
        {"L[0].vDirection", offsetof(LighteningBlock, L[0].vDirection)},
        {"L[0].fSpecial6", offsetof(LighteningBlock, L[0].fSpecial6)},
        {"L[0].vExtra", offsetof(LighteningBlock, L[0].vExtra)},
        {"L[0].fSpecial7", offsetof(LighteningBlock, L[0].fSpecial7)},
        {"L[1].iType", offsetof(LighteningBlock, L[1].iType)},
        {"L[63].vExtra", offsetof(LighteningBlock, L[63].vExtra)},
    }};

// The parameter points at one of the constant tables above.
class UniformBlockLayout : public testing::TestWithParam<const BlockLayout*> {};

// Links a program that uses the block, then checks the driver's block size and each listed offset
// against the C++ image.
TEST_P(UniformBlockLayout, MatchesTheLayoutTheDriverGivesTheDeclarations) {
  const BlockLayout& layout = *GetParam();
  const GLuint program = LinkProgramReading(layout.reads);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);

  // Stops the test if the block is not present in the linked program.
  const GLuint block = glGetUniformBlockIndex(program, layout.block);
  ASSERT_NE(block, GL_INVALID_INDEX);
  GLint dataSize = 0;
  glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
  EXPECT_EQ(static_cast<std::size_t>(dataSize), layout.size);

  // For Lightening, L[0] checks the layout inside one light, L[1].iType checks the stride between
  // lights, and L[63].vExtra checks the end of the 64-element array.
  for (const Member& member : layout.members) {
    SCOPED_TRACE(member.name);
    GLuint index = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, &member.name, &index);
    ASSERT_NE(index, GL_INVALID_INDEX);
    GLint offset = -1;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    EXPECT_EQ(static_cast<std::size_t>(offset), member.offset);
  }
  // The check below covers every query made on the program.
  glDeleteProgram(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each instance gets its block name as a suffix, e.g. .../Transformation and .../Lightening.
INSTANTIATE_TEST_SUITE_P(SharedBlocks, UniformBlockLayout, testing::Values(&kTransformation, &kLightening),
                         [](const testing::TestParamInfo<const BlockLayout*>& param) {
                           return std::string(param.param->block);
                         });

}  // namespace
}  // namespace Qel
