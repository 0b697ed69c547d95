#include "demo/procedural/terrain_mesh.h"

#include "demo/procedural/terrain.h"
#include "engine/core/log.h"
#include "engine/core/make_unique_or_null.h"
#include "engine/core/stopwatch.h"
#include "engine/graphic/mesh.h"

namespace Qel {

std::unique_ptr<Mesh> BuildTerrain() {
  Stopwatch stopwatch;
  stopwatch.Lap();

  // Without either buffer object (reported) there is no terrain to draw.
  auto vertices = MakeUniqueOrNull<VertexBuffer>(kTerrainVertexCount, "pn");
  auto indices = MakeUniqueOrNull<IndexBuffer>(kTerrainIndexCount, kTerrainVertexCount + 1);
  if (vertices == nullptr || indices == nullptr) return nullptr;
  // The stores are written in place. Without them, or when a thread's scratch
  // block could not be allocated (both reported), the stores are only partly
  // written: they stay marked empty, so nothing of them is uploaded or drawn.
  bool complete = vertices->data != nullptr && indices->data != nullptr &&
                  FillTerrain(reinterpret_cast<float*>(vertices->data), indices->data);
  LogInfo("Map creation time: %f", stopwatch.Lap());

  auto mesh = MakeUniqueOrNull<Mesh>(std::move(vertices), std::move(indices));
  if (mesh == nullptr) return nullptr;
  if (complete) {
    // The grid path gives bit for bit what ComputeNormals gives for these indices.
    const VertexBuffer& grid = *mesh->vertices;
    complete = ComputeGridNormals(reinterpret_cast<float*>(grid.data), kTerrainFloatsPerVertex,
                                  grid.GetPositionOffset() / static_cast<int>(sizeof(float)),
                                  grid.GetNormalOffset() / static_cast<int>(sizeof(float)), kTerrainGridSize,
                                  kTerrainGridSize);
  }
  if (complete) {
    mesh->vertices->SetFilledCount(kTerrainVertexCount);
    mesh->indices->SetFilledCount(kTerrainIndexCount);
  }
  mesh->UploadAndRelease();
  LogInfo("Normal computation time: %f", stopwatch.Lap());
  return mesh;
}

void ComputeNormals(Mesh& mesh) {
  VertexBuffer& vertices = *mesh.vertices;
  const IndexBuffer& indices = *mesh.indices;
  if (vertices.data == nullptr || indices.data == nullptr) return;
  ComputeNormals(vertices.data, vertices.count, vertices.vertexSize, vertices.GetPositionOffset(),
                 vertices.GetNormalOffset(), indices.data, indices.count);
  vertices.dirty = true;
}

}  // namespace Qel
