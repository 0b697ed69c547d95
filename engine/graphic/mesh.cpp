#include "engine/graphic/mesh.h"

#include <cassert>

namespace Qel {

Mesh::Mesh(VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer) : vertices(vertexBuffer), indices(indexBuffer) {
  assert(vertices != nullptr && indices != nullptr && "a mesh needs a vertex and an index buffer");
}

Mesh::~Mesh() {
  delete vertices;
  delete indices;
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
  glBindVertexArray(vertices->vertexArrayId);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->bufferId);
  glDrawElements(GL_TRIANGLES, indices->count, indices->indexType, nullptr);
}

}  // namespace Qel
