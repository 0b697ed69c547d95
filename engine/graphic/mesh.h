#pragma once
// An indexed triangle mesh: a vertex buffer and an index buffer, both owned.
#include "engine/graphic/index_buffer.h"
#include "engine/graphic/vertex_buffer.h"

namespace Qel {

struct Mesh {
  // Takes ownership of both buffers.
  Mesh(VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer);
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // Sends each store that is held and dirty to the GPU.
  void Upload();
  // Upload, then frees both CPU stores; the GPU copies stay drawable.
  void UploadAndRelease();
  // Upload, then draws all indices as triangles. Leaves the vertex array bound.
  void Draw();

  VertexBuffer* vertices = nullptr;
  IndexBuffer* indices = nullptr;
};

}  // namespace Qel
