#pragma once
// The terrain as a GPU mesh: the generated grid with its normals, uploaded.
namespace Qel {

struct Mesh;

// Builds the "pn" terrain mesh with area-weighted normals, uploads it and
// frees the CPU stores; logs the build and normal times.
Mesh* BuildTerrain();

// ComputeNormals on a mesh whose stores are still held. General: any
// indices, any vertex layout with "p" and "n".
void ComputeNormals(Mesh& mesh);

}  // namespace Qel
