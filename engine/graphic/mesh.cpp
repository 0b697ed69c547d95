/*
 * Drives a mesh's two buffers through one path: every entry point uploads first, so edits made in
 * either CPU store reach the GPU before a release or a draw.
 */
#include "engine/graphic/mesh.h"

#include <cassert>

namespace Qel {

Mesh::Mesh(std::unique_ptr<VertexBuffer> vertexBuffer, std::unique_ptr<IndexBuffer> indexBuffer)
    : indices(std::move(indexBuffer)), vertices(std::move(vertexBuffer)) {
  assert(vertices != nullptr && indices != nullptr && "a mesh needs a vertex and an index buffer");
}

void Mesh::Upload() {
  vertices->Upload();
  indices->Upload();
}

void Mesh::UploadAndRelease() {
  Upload();
  vertices->ReleaseStore();
  indices->ReleaseStore();
}

void Mesh::Draw() {
  Upload();
  glBindVertexArray(vertices->VertexArrayId());
  // Bound while the vertex array is bound, the element buffer becomes part of that array's state,
  // and glDrawElements reads `count` indices from offset zero of it.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->BufferId());
  glDrawElements(GL_TRIANGLES, indices->count, indices->indexType, nullptr);
}

}  // namespace Qel
