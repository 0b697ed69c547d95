/*
 * Builds shader programs from a vertex and a fragment stage shared through the resource registry,
 * and sets their uniforms by slot. CreateShader gets each stage from ObtainStage, which reuses a
 * stage registered under the same string by raising its reference count, or compiles and registers
 * a new one. Both references then pass to the Shader constructor, which links. Link binds each
 * UniformManager block to its table position. GetUniformLocations fills the slot table that
 * Location reads on every SetUniform call, and the destructor frees that table and releases the
 * stages before the program name.
 */
#include "engine/graphic/shader.h"

#include <cstdarg>
#include <cstdlib>

#include "engine/core/gl_error_log.h"
#include "engine/core/log.h"
#include "engine/core/make_unique_or_null.h"
#include "engine/graphic/resource.h"
#include "engine/graphic/single_shader.h"
#include "engine/graphic/uniform_manager.h"

namespace Qel {

using Graphic::Effect::SingleShader;
using ResourceManager::Registry;
using ResourceManager::Resource;

namespace {

// The buffer starts zero-filled and GL writes at most this many bytes, terminator included, so a
// longer link log is cut to 511 characters.
constexpr GLsizei kLinkLogSize = 512;

// A null stage maps to 0, which Link treats as absent; CreateShader always passes a null geometry
// stage.
GLuint StageId(const SingleShader* stage) { return stage != nullptr ? stage->ShaderId() : 0; }

// Shares the registered stage made from the same string, or creates and
// registers a new one. Null when the string yields no shader object.
SingleShader* ObtainStage(const char* sourceOrPath, GLenum type) {
  // A registry entry whose value is null counts as a miss, so a new stage is compiled and inserted
  // under the same string.
  if (ADT::Bucket* entry = Registry().FindString(sourceOrPath); entry != nullptr && entry->Value() != nullptr) {
    auto* stage = static_cast<SingleShader*>(entry->Value());
    // The reference taken here belongs to the caller, who gives it back with Resource::Release.
    stage->refCount += 1;
    return stage;
  }
  auto stage = MakeUniqueOrNull<SingleShader>(sourceOrPath, type);
  // A stage whose compile failed still has a nonzero id and is registered. Only a stage with no
  // shader object (unreadable file, failed expansion, failed creation) is dropped here, freed by
  // the unique_ptr.
  if (stage == nullptr || stage->ShaderId() == 0) return nullptr;
  stage->entry = Registry().InsertString(stage.get(), sourceOrPath);
  stage->keepAlive = 0;  // deleted as soon as its last program lets go
  return stage.release();  // shared by reference count from now on
}

}  // namespace

std::unique_ptr<Shader> CreateShader(const char* vertexSourceOrPath, const char* fragmentSourceOrPath) {
  // The callback is set before any stage is obtained or released below, so those releases already
  // use it.
  Registry().SetReleaseCallback(&Resource::DeleteResource);
  SingleShader* vertex = ObtainStage(vertexSourceOrPath, GL_VERTEX_SHADER);
  SingleShader* fragment = ObtainStage(fragmentSourceOrPath, GL_FRAGMENT_SHADER);
  if (vertex == nullptr || fragment == nullptr) {
    // Give back the stage that was obtained, so a failed program holds nothing.
    if (vertex != nullptr) Resource::Release(vertex);
    if (fragment != nullptr) Resource::Release(fragment);
    return nullptr;
  }
  // The program takes over both references; there is no geometry stage.
  auto program = MakeUniqueOrNull<Shader>(vertex, nullptr, fragment);
  // If the program cannot be allocated, both references are given back, so no stage stays counted
  // for a program that does not exist.
  if (program == nullptr) {
    Resource::Release(vertex);
    Resource::Release(fragment);
  }
  return program;
}

Shader::Shader(SingleShader* vertex, SingleShader* geometry, SingleShader* fragment)
    : vertexStage(vertex), geometryStage(geometry), fragmentStage(fragment) {
  Link(StageId(vertex), StageId(geometry), StageId(fragment));
}

Shader::~Shader() {
  std::free(locations);
  if (vertexStage != nullptr) Resource::Release(vertexStage);
  if (geometryStage != nullptr) Resource::Release(geometryStage);
  if (fragmentStage != nullptr) Resource::Release(fragmentStage);
  program.Reset();  // the program goes last, after its stages
}

void Shader::Link(GLuint vertexId, GLuint geometryId, GLuint fragmentId) {
  // The previous program is discarded first, so a failed relink leaves no old program behind.
  // linked stays false until the status check.
  program.Reset();
  linked = false;
  // Without a vertex or fragment object no program is made: ProgramId stays 0 and IsUsable stays
  // false.
  if (vertexId == 0 || fragmentId == 0) return;
  program = ProgramName(glCreateProgram());
  const GLuint programId = program.Id();
  glAttachShader(programId, vertexId);
  if (geometryId != 0) glAttachShader(programId, geometryId);
  glAttachShader(programId, fragmentId);
  glLinkProgram(programId);

  GLint status = GL_FALSE;
  glGetProgramiv(programId, GL_LINK_STATUS, &status);
  linked = status == GL_TRUE;
  if (!linked) {
    char log[kLinkLogSize] = {};
    glGetProgramInfoLog(programId, kLinkLogSize, nullptr, log);
    LogError("[Shader::Link] Failed to build shader program:\n%s\n\n", log);
  }

  // Every block the program declares is bound to the block's position in the
  // manager's table, whether or not the link succeeded.
  for (int position = 0; position < UniformManager::BlockCount(); ++position) {
    const UniformBlock* block = UniformManager::GetBlock(position);
    if (block == nullptr) continue;  // its allocation failed (reported)
    const GLuint index = glGetUniformBlockIndex(programId, block->name);
    // A GL error on the lookup, or a block the program does not declare, skips the binding. For
    // example, the block at position 2 is bound to binding point 2.
    if (glGetError() == GL_NO_ERROR && index != GL_INVALID_INDEX) {
      glUniformBlockBinding(programId, index, static_cast<GLuint>(position));
    }
  }
  // Reports any error left by the whole link and binding pass.
  LogGLError("[Shader::Link] Could not bind a shader.");
}

GLint Shader::GetUniformLocation(const char* name) const {
  // An unknown name gives -1 without a GL error, so LogGLError only catches a bad program id.
  const GLint location = glGetUniformLocation(program.Id(), name);
  LogGLError("[Shader::GetUniformLocation] Could not find uniform location %s in shader %d", name,
             static_cast<int>(program.Id()));
  return location;
}

void Shader::GetUniformLocations(int count, ...) {
  // The old table is dropped even when no new one is built, which makes Location pass slots
  // through as locations again.
  std::free(locations);
  locations = nullptr;
  locationCount = 0;
  if (count <= 0) return;
  locations = static_cast<GLint*>(CheckedAlloc(sizeof(GLint) * static_cast<std::size_t>(count)));
  if (locations == nullptr) return;
  locationCount = count;
  va_list names;
  va_start(names, count);
  // Slot i holds the location of the i-th name. For example, GetUniformLocations(2, "a", "b")
  // makes slot 1 the location of "b". Every extra argument must be a const char*.
  for (int i = 0; i < count; ++i) locations[i] = GetUniformLocation(va_arg(names, const char*));
  va_end(names);
}

GLint Shader::Location(int slot) const {
  if (locations == nullptr) return slot;
  // With 3 names, slot 3 logs "0 to 2" and returns -1.
  if (slot < 0 || slot >= locationCount) {
    // Location -1 makes the glUniform call a no-op.
    LogError("[Shader::SetUniform] Uniform slot %d is out of range (0 to %d).", slot, locationCount - 1);
    return -1;
  }
  return locations[slot];
}

// Each setter writes to the currently bound program, which must be this one.
void Shader::SetUniform1i(int slot, GLint value) const { glUniform1i(Location(slot), value); }
void Shader::SetUniform2f(int slot, GLfloat x, GLfloat y) const { glUniform2f(Location(slot), x, y); }
void Shader::SetUniform3f(int slot, GLfloat x, GLfloat y, GLfloat z) const { glUniform3f(Location(slot), x, y, z); }
void Shader::SetUniform2fv(int slot, const GLfloat* values) const { glUniform2fv(Location(slot), 1, values); }
void Shader::SetUniform3fv(int slot, const GLfloat* values) const { glUniform3fv(Location(slot), 1, values); }
void Shader::SetUniform4fv(int slot, const GLfloat* values) const { glUniform4fv(Location(slot), 1, values); }
void Shader::SetUniformMatrix4fv(int slot, const GLfloat* values) const {
  glUniformMatrix4fv(Location(slot), 1, GL_FALSE, values);
}

}  // namespace Qel
