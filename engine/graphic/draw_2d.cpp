#include "engine/graphic/draw_2d.h"

#include "engine/graphic/builtin_shaders.h"

namespace Qel {

Helpers2D helpers2D;

namespace {

// The corners run counter-clockwise, two floats each, matching attribute 0 below.
constexpr GLfloat kUnitSquare[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

// A null pointer and a program id of 0 both count as not created, and uniform lookup is skipped
// for either.
bool IsCreated(const std::unique_ptr<Shader>& program) { return program != nullptr && program->ProgramId() != 0; }

}  // namespace

void Init2DHelpers() {
  helpers2D.quadVertexArray = GenerateName<VertexArrayName>(glGenVertexArrays);
  glBindVertexArray(helpers2D.quadVertexArray.Id());
  helpers2D.quadBuffer = GenerateName<BufferName>(glGenBuffers);
  glBindBuffer(GL_ARRAY_BUFFER, helpers2D.quadBuffer.Id());
  glBufferData(GL_ARRAY_BUFFER, sizeof(kUnitSquare), kUnitSquare, GL_STATIC_DRAW);
  // This records the array buffer bound at this moment, so it must come after the glBindBuffer
  // above. Stride 0 means the pairs are tightly packed.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);

  // The second program finds the vertex stage in the registry: it is compiled once.
  helpers2D.textureAlphaProgram = CreateShader(kDraw2DTransformationShader, kTextureAlphaTestShader);
  if (IsCreated(helpers2D.textureAlphaProgram)) {
    helpers2D.textureAlphaProgram->GetUniformLocations(4, "vTransform2x3_1", "vTransform2x3_2", "u_fAlphaRef",
                                                       "Texture0");
  }
  helpers2D.constantColorProgram = CreateShader(kDraw2DTransformationShader, kConstantColorShader);
  if (IsCreated(helpers2D.constantColorProgram)) {
    helpers2D.constantColorProgram->GetUniformLocations(3, "vTransform2x3_1", "vTransform2x3_2", "vColor");
  }
}

void Destroy2DHelpers() {
  // The vertex array is bound first so that disabling attribute 0 changes this array's state.
  glBindVertexArray(helpers2D.quadVertexArray.Id());
  glDisableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  helpers2D.quadBuffer.Reset();
  // It is unbound before deletion so that no binding refers to a deleted name.
  glBindVertexArray(0);
  helpers2D.quadVertexArray.Reset();
  // The shared vertex stage goes with the second program.
  helpers2D.constantColorProgram.reset();
  helpers2D.textureAlphaProgram.reset();
}

}  // namespace Qel
