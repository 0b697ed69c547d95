#pragma once
// GLSL texts built into the engine. Each begins with "#version", so
// CreateShader compiles it directly; its "#name" line names it in the console.

namespace Qel {

// Vertex: the unit square through a 2x3 affine transform given as two rows,
// vTransform2x3_1 and vTransform2x3_2; passes the position on as vs_TexCoord0.
extern const char kDraw2DTransformationShader[];
// Fragment: samples Texture0 and discards fragments with alpha below u_fAlphaRef.
extern const char kTextureAlphaTestShader[];
// Fragment: writes the constant colour vColor.
extern const char kConstantColorShader[];
// Vertex, no inputs: vertices 0, 1, 2 make a triangle covering the viewport,
// with texture coordinates and the world position un-projected through
// mInverseViewProjection.
extern const char kFullScreenTriangleShader[];

}  // namespace Qel
