#include "demo/procedural/terrain_mesh.h"

#include "demo/procedural/terrain.h"
#include "engine/core/log.h"
#include "engine/core/stopwatch.h"
#include "engine/graphic/mesh.h"

namespace Qel {

std::unique_ptr<Mesh> BuildTerrain() {
  Stopwatch stopwatch;
  stopwatch.Lap();

  auto vertices = std::make_unique<VertexBuffer>(kTerrainVertexCount, "pn");
  auto indices = std::make_unique<IndexBuffer>(kTerrainIndexCount, kTerrainVertexCount + 1);
  // The stores are written in place; without them (out of memory, already
  // reported) the mesh stays empty.
  const bool haveStores = vertices->data != nullptr && indices->data != nullptr;
  if (haveStores) {
    FillTerrain(reinterpret_cast<float*>(vertices->data), indices->data);
    vertices->SetFilledCount(kTerrainVertexCount);
    indices->SetFilledCount(kTerrainIndexCount);
  }
  LogInfo("Map creation time: %f", stopwatch.Lap());

  auto mesh = std::make_unique<Mesh>(std::move(vertices), std::move(indices));
  if (haveStores) {
    // The grid path gives bit for bit what ComputeNormals gives for these indices.
    const VertexBuffer& grid = *mesh->vertices;
    ComputeGridNormals(reinterpret_cast<float*>(grid.data), kTerrainFloatsPerVertex,
                       grid.GetPositionOffset() / static_cast<int>(sizeof(float)),
                       grid.GetNormalOffset() / static_cast<int>(sizeof(float)), kTerrainGridSize,
                       kTerrainGridSize);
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
