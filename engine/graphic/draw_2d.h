#pragma once
// Pieces for drawing textured or single-coloured 2D quads: the unit square
// (0,0) (1,0) (1,1) (0,1) in a vertex array (attribute 0, two floats), and two
// programs sharing the "Draw 2D Transformation" vertex stage.
//
// Uniform slots (Shader::GetUniformLocations order):
//   textureAlphaProgram:  0 vTransform2x3_1, 1 vTransform2x3_2, 2 u_fAlphaRef, 3 Texture0
//   constantColorProgram: 0 vTransform2x3_1, 1 vTransform2x3_2, 2 vColor
#include <GL/glew.h>

namespace Qel {

class Shader;

extern GLuint quadVertexArray;
extern GLuint quadBuffer;
extern Shader* textureAlphaProgram;   // owned; null when it could not be created
extern Shader* constantColorProgram;  // owned; null when it could not be created

// Start-up, after the uniform blocks and the texture units exist. Leaves the
// quad's vertex array and buffer bound for the next ResetBindings.
void Init2DHelpers();
// Shutdown: deletes the quad and the two programs.
void Destroy2DHelpers();

}  // namespace Qel
