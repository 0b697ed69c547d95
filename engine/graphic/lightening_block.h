#pragma once
// The CPU image of the Lightening uniform block, in the std140 layout of its
// declaration in the shared declarations text: a light count and 64 lights
// of 96 bytes each. Writers mark the block dirty; the uniform manager
// uploads it.
#include <cstddef>

#include "engine/core/vector.h"

namespace Qel {

// One light. The fSpecial fields fill the rows after the vec3 members and
// are free for whatever a scene needs to pass along with the light.
struct LightImage {
  int iType = 0;
  int bShadow = 0;  // a GLSL bool takes four bytes in std140
  float fSpecial1 = 0.0f;
  float fSpecial2 = 0.0f;
  Vec3 vDiffuse;
  float fSpecial3 = 0.0f;
  Vec3 vAmbiente;
  float fSpecial4 = 0.0f;
  Vec3 vPosition;
  float fSpecial5 = 0.0f;
  Vec3 vDirection;
  float fSpecial6 = 0.0f;
  Vec3 vExtra;
  float fSpecial7 = 0.0f;
};

inline constexpr int kLighteningLightCount = 64;

struct LighteningBlock {
  int iNumLights = 0;
  int rowEnd[3] = {};  // std140: an array of structures starts a new 16-byte row
  LightImage L[kLighteningLightCount];
};

static_assert(offsetof(LightImage, iType) == 0);
static_assert(offsetof(LightImage, bShadow) == 4);
static_assert(offsetof(LightImage, fSpecial1) == 8);
static_assert(offsetof(LightImage, fSpecial2) == 12);
static_assert(offsetof(LightImage, vDiffuse) == 16);
static_assert(offsetof(LightImage, fSpecial3) == 28);
static_assert(offsetof(LightImage, vAmbiente) == 32);
static_assert(offsetof(LightImage, fSpecial4) == 44);
static_assert(offsetof(LightImage, vPosition) == 48);
static_assert(offsetof(LightImage, fSpecial5) == 60);
static_assert(offsetof(LightImage, vDirection) == 64);
static_assert(offsetof(LightImage, fSpecial6) == 76);
static_assert(offsetof(LightImage, vExtra) == 80);
static_assert(offsetof(LightImage, fSpecial7) == 92);
static_assert(sizeof(LightImage) == 96);
static_assert(offsetof(LighteningBlock, iNumLights) == 0);
static_assert(offsetof(LighteningBlock, L) == 16);
static_assert(sizeof(LighteningBlock) == 6160);

}  // namespace Qel
