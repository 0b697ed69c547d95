/*
 * Holds the engine's built-in GLSL sources as adjacent string literals joined into one array each.
 * A static_assert after each text pins its length, so any edit to a text must also update its
 * asserted count.
 */
#include "engine/graphic/builtin_shaders.h"

namespace Qel {

const char kDraw2DTransformationShader[] =
    "#version 330\n"
    "#name Draw 2D Transformation\n"
    "layout(location=0) in vec2 in_Position;out vec2 vs_TexCoord0;/* Transformation matrix */"
    "uniform vec3 vTransform2x3_1;uniform vec3 vTransform2x3_2;"
    "void main(void){/* Rescale, Rotate and Translate the input position */"
    "gl_Position = vec4(in_Position.x*vTransform2x3_1.x+in_Position.y*vTransform2x3_1.y+vTransform2x3_1.z,"
    "\t\t\t\t\tin_Position.x*vTransform2x3_2.x+in_Position.y*vTransform2x3_2.y+vTransform2x3_2.z, 0.0, 1.0);"
    "vs_TexCoord0 = in_Position.xy;}";
// sizeof counts the terminating null, hence the - 1.
static_assert(sizeof(kDraw2DTransformationShader) - 1 == 488, "Draw 2D Transformation is 488 characters");

const char kTextureAlphaTestShader[] =
    "#version 330\n"
    "#name Texture + Alpha test FS\n"
    "uniform sampler2D Texture0;uniform float u_fAlphaRef;in vec2 vs_TexCoord0;out vec4 fs_out_Color;"
    "void main(void){fs_out_Color = texture( Texture0, vs_TexCoord0 );"
    "if(fs_out_Color.a < u_fAlphaRef) discard;\n"
    "}";
static_assert(sizeof(kTextureAlphaTestShader) - 1 == 247, "Texture + Alpha test FS is 247 characters");

// There is no newline between the version line and "#name": the directive
// turns the rest of the version line into a comment.
const char kConstantColorShader[] =
    "#version 330#name Const Copy Color FS\n"
    "uniform vec4 vColor;out vec4 fs_out_Color;void main(void){fs_out_Color = vColor;}";
static_assert(sizeof(kConstantColorShader) - 1 == 119, "Const Copy Color FS is 119 characters");

const char kFullScreenTriangleShader[] =
    "#version 330\n"
    "#name Full Screen Triangle\n"
    "#header uniforms\n"
    "out vec2 vs_TexCoord0;out vec3 vs_WorldPos;"
    "void main(void){vs_TexCoord0 = vec2( (gl_VertexID==1) ? 2.0 : 0.0, (gl_VertexID==2) ? 2.0 : 0.0 );"
    "vec4 vProjPos = vec4( vs_TexCoord0*2-1, 0, 1.0 );vec4 vWorld = mInverseViewProjection * vProjPos;"
    "vs_WorldPos = vWorld.xyz / vWorld.w;gl_Position = vProjPos;}";
static_assert(sizeof(kFullScreenTriangleShader) - 1 == 355, "Full Screen Triangle is 355 characters");

}  // namespace Qel
