/*
 * Holds the GLSL text of the shared uniform block declarations as one constant character array and
 * exposes its address and its length.
 */
#include "engine/graphic/uniform_declarations.h"

namespace Qel {

namespace {

// One leading newline, then a single line.
constexpr char kText[] =
    "\nstruct SLight {int iType;bool bShadow;float fSpecial1;float fSpecial2;vec3 vDiffuse;float fSpecial3;vec3 vAmbiente;float fSpecial4;vec3 vPosition;float fSpecial5;vec3 vDirection;float fSpecial6;vec3 vExtra;float fSpecial7;};"
    "struct SMaterial {\tvec4 vColor;};"
    "layout(std140) uniform Lightening {int iNumLights;SLight L[64];};"
    "layout(std140) uniform Transformation {mat4 mView;mat4 mProjection;mat4 mViewProjection;mat4 mInverseViewProjection;vec3 vCameraPos;vec3 vCameraDir;float fNearClipPlane;vec3 vCameraUp;float fFarClipPlane;};"
    "layout(std140) uniform Object {mat4 mWorld;mat4 mWorldView;mat4 mWorldViewProjection;mat4 mInvTransWorldView;mat3x2 mTextureTransform;SMaterial Material;};";

// Pins the length the header documents, so editing any declaration means updating this count and
// the header's together.
static_assert(sizeof(kText) - 1 == 684, "the declarations text is 684 characters");

}  // namespace

const char* const kUniformDeclarations = kText;
// sizeof includes the terminating NUL, hence the minus one.
const int kUniformDeclarationsLength = sizeof(kText) - 1;

}  // namespace Qel
