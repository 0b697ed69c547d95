#pragma once
// Pieces for drawing textured or single-coloured 2D quads: the unit square
// (0,0) (1,0) (1,1) (0,1) in a vertex array (attribute 0, two floats), and two
// programs sharing the "Draw 2D Transformation" vertex stage.
//
// Uniform slots (Shader::GetUniformLocations order):
//   textureAlphaProgram:  0 vTransform2x3_1, 1 vTransform2x3_2, 2 u_fAlphaRef, 3 Texture0
//   constantColorProgram: 0 vTransform2x3_1, 1 vTransform2x3_2, 2 vColor
#include <memory>

#include "engine/graphic/gl_name.h"
#include "engine/graphic/shader.h"

namespace Qel {

struct Helpers2D {
  VertexArrayName quadVertexArray;
  BufferName quadBuffer;
  std::unique_ptr<Shader> textureAlphaProgram;   // null when it could not be created
  std::unique_ptr<Shader> constantColorProgram;  // null when it could not be created
};

extern Helpers2D helpers2D;

// Start-up, after the uniform blocks and the texture units exist. Leaves the
// quad's vertex array and buffer bound for the next ResetBindings.
void Init2DHelpers();
// Shutdown: deletes the quad and the two programs.
void Destroy2DHelpers();

}  // namespace Qel
