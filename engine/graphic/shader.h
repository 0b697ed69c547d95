#pragma once
// A linked program of a vertex and a fragment stage (and optionally a
// geometry stage), each a shared SingleShader held by reference. Uniforms are
// set by slot: the position of the name in the last GetUniformLocations list,
// or the location itself while there is no list.
#include <GL/glew.h>

#include <memory>

#include "engine/graphic/gl_name.h"

namespace Qel {

namespace Graphic::Effect {
class SingleShader;
}

class Shader {
 public:
  // Adopts one reference to each non-null stage and links the program. A
  // missing vertex or fragment stage leaves it without a program (name 0).
  Shader(Graphic::Effect::SingleShader* vertex, Graphic::Effect::SingleShader* geometry,
         Graphic::Effect::SingleShader* fragment);
  ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // Replaces the program by a new one linked from the given stage objects.
  void Link(GLuint vertexId, GLuint geometryId, GLuint fragmentId);

  GLuint ProgramId() const { return program.Id(); }  // 0 when no program was created

  GLint GetUniformLocation(const char* name) const;
  // Replaces the slot list with the locations of `count` names given as further arguments.
  void GetUniformLocations(int count, ...);

  // The program must be current (RenderState::UseShader).
  void SetUniform1i(int slot, GLint value) const;
  void SetUniform2f(int slot, GLfloat x, GLfloat y) const;
  void SetUniform3f(int slot, GLfloat x, GLfloat y, GLfloat z) const;
  void SetUniform2fv(int slot, const GLfloat* values) const;
  void SetUniform3fv(int slot, const GLfloat* values) const;
  void SetUniform4fv(int slot, const GLfloat* values) const;
  void SetUniformMatrix4fv(int slot, const GLfloat* values) const;  // 16 values, column by column

  // A program can be drawn with only when it linked; one that failed keeps
  // its name (and its log was reported) but making it current is an error.
  bool IsUsable() const { return linked; }

  bool linked = false;
  Graphic::Effect::SingleShader* vertexStage = nullptr;
  Graphic::Effect::SingleShader* geometryStage = nullptr;
  Graphic::Effect::SingleShader* fragmentStage = nullptr;
  GLint* locations = nullptr;  // one per name of the last GetUniformLocations, or null
  int locationCount = 0;

 private:
  GLint Location(int slot) const;

  ProgramName program;
};

// Finds or creates the two stages through the resource registry (a stage text
// or path compiled once is shared) and links a new program. Returns null when
// either stage could not be obtained; the result may hold a failed link.
std::unique_ptr<Shader> CreateShader(const char* vertexSourceOrPath, const char* fragmentSourceOrPath);

}  // namespace Qel
