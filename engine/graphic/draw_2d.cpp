#include "engine/graphic/draw_2d.h"

#include "engine/graphic/builtin_shaders.h"
#include "engine/graphic/shader.h"

namespace Qel {

GLuint quadVertexArray = 0;
GLuint quadBuffer = 0;
Shader* textureAlphaProgram = nullptr;
Shader* constantColorProgram = nullptr;

namespace {

constexpr GLfloat kUnitSquare[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

bool IsCreated(const Shader* program) { return program != nullptr && program->programId != 0; }

void DeleteProgram(Shader*& program) {
  delete program;
  program = nullptr;
}

}  // namespace

void Init2DHelpers() {
  glGenVertexArrays(1, &quadVertexArray);
  glBindVertexArray(quadVertexArray);
  glGenBuffers(1, &quadBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kUnitSquare), kUnitSquare, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);

  // The second program finds the vertex stage in the registry: it is compiled once.
  textureAlphaProgram = CreateShader(kDraw2DTransformationShader, kTextureAlphaTestShader);
  if (IsCreated(textureAlphaProgram)) {
    textureAlphaProgram->GetUniformLocations(4, "vTransform2x3_1", "vTransform2x3_2", "u_fAlphaRef", "Texture0");
  }
  constantColorProgram = CreateShader(kDraw2DTransformationShader, kConstantColorShader);
  if (IsCreated(constantColorProgram)) {
    constantColorProgram->GetUniformLocations(3, "vTransform2x3_1", "vTransform2x3_2", "vColor");
  }
}

void Destroy2DHelpers() {
  glBindVertexArray(quadVertexArray);
  glDisableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &quadBuffer);
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &quadVertexArray);
  quadBuffer = 0;
  quadVertexArray = 0;
  // The shared vertex stage goes with the second program.
  DeleteProgram(constantColorProgram);
  DeleteProgram(textureAlphaProgram);
}

}  // namespace Qel
