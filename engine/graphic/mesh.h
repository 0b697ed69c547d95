#pragma once
// An indexed triangle mesh: a vertex buffer and an index buffer, both owned.
#include <memory>

#include "engine/graphic/index_buffer.h"
#include "engine/graphic/vertex_buffer.h"

namespace Qel {

struct Mesh {
  Mesh(std::unique_ptr<VertexBuffer> vertexBuffer, std::unique_ptr<IndexBuffer> indexBuffer);

  // Sends each store that is held and dirty to the GPU.
  void Upload();
  // Upload, then frees both CPU stores; the GPU copies stay drawable.
  void UploadAndRelease();
  // Upload, then draws all indices as triangles. Leaves the vertex array bound.
  void Draw();

  // The vertex buffer goes first, the index buffer after it.
  std::unique_ptr<IndexBuffer> indices;
  std::unique_ptr<VertexBuffer> vertices;
};

}  // namespace Qel
