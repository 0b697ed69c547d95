#pragma once
// The terrain as a GPU mesh: the generated grid with its normals, uploaded.
#include <memory>

namespace Qel {

struct Mesh;

// Builds the "pn" terrain mesh with area-weighted normals, uploads it and
// frees the CPU stores; logs the build and normal times.
std::unique_ptr<Mesh> BuildTerrain();

// ComputeNormals on a mesh whose stores are still held. General: any
// indices, any vertex layout with "p" and "n".
void ComputeNormals(Mesh& mesh);

}  // namespace Qel
