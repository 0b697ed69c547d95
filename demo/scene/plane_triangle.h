#pragma once
// A shared three-vertex triangle placed in a plane in front of the camera.
// The full-screen shaders ignore its vertices: it carries the draw call and
// sets the Object block's world matrix to the plane's transform.
#include "engine/core/vector.h"

namespace Qel {

class VertexBuffer;

// Sets the world matrix for the plane n . X + w = 0 (n of unit length),
// commits the blocks and draws the triangle, creating it on first use.
void DrawPlane(const Vec4& plane);

// Binds the triangle's vertex array (creating the triangle on first use)
// without drawing.
void BindPlaneTriangle();

// The triangle's vertex buffer, or null before the first DrawPlane.
const VertexBuffer* PlaneTriangle();

// Engine shutdown: destroys the triangle if it exists.
void ReleasePlaneTriangle();

}  // namespace Qel
