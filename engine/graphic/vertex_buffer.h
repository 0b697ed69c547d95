#pragma once
// A GL buffer and vertex array described by a declaration string (see
// vertex_declaration.h), with a CPU store of fixed capacity that callers fill
// with Add or by writing into `data` (then setting `dirty`). Upload copies the
// filled part to the GPU; ReleaseStore frees the CPU copy while the GPU copy
// stays drawable. Main thread only.
#include <GL/glew.h>

#include <string>
#include <vector>

#include "engine/graphic/gl_name.h"
#include "engine/graphic/vertex_declaration.h"

namespace Qel {

class VertexBuffer {
 public:
  VertexBuffer(int capacity, const char* declaration);
  ~VertexBuffer();
  VertexBuffer(const VertexBuffer&) = delete;
  VertexBuffer& operator=(const VertexBuffer&) = delete;

  // Appends one vertex of `vertexSize` bytes, its attributes in declaration
  // order. Reports and does nothing when the buffer is full or has no store.
  void Add(const void* vertex);
  // Marks the first `vertexCount` vertices of the store as filled after the
  // caller has written them into `data` directly (single-stream layouts).
  void SetFilledCount(int vertexCount);
  // Sends the filled part of the store when it is held and dirty. Leaves the
  // buffer bound to GL_ARRAY_BUFFER.
  void Upload();
  // Frees the CPU store; later uploads do nothing.
  void ReleaseStore();
  // Non-indexed draw of the first three vertices (a stand-alone triangle).
  // Does not upload. Leaves the vertex array bound.
  void Draw() const;

  // Byte offset of the position / normal within a vertex, or -1.
  int GetPositionOffset() const;
  int GetNormalOffset() const;

  GLuint BufferId() const { return buffer.Id(); }
  GLuint VertexArrayId() const { return vertexArray.Id(); }

  int capacity = 0;
  int count = 0;
  std::string declaration;
  int vertexSize = 0;
  unsigned char* data = nullptr;  // vertexSize x capacity bytes, or null
  bool dirty = true;

 private:
  // Bytes from the start of the store to the end of the filled part of the
  // last stream: vertexSize x count for a single stream.
  std::size_t FilledBytes() const;

  std::vector<VertexStream> streams;
  BufferName buffer;
  VertexArrayName vertexArray;
};

}  // namespace Qel
