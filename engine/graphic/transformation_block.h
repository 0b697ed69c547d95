#pragma once
// The CPU image of the Transformation uniform block, in the std140 layout of
// its declaration in the shared declarations text: the camera writes it, the
// uniform manager reads the view and projection from it and uploads it.
#include <cstddef>

#include "engine/core/matrix.h"
#include "engine/core/vector.h"

namespace Qel {

struct TransformationBlock {
  Matrix mView;
  Matrix mProjection;
  Matrix mViewProjection;
  Matrix mInverseViewProjection;
  Vec3 vCameraPos;
  float rowEnd = 0.0f;  // std140: the next vec3 starts a new 16-byte row
  Vec3 vCameraDir;
  float fNearClipPlane = 0.0f;
  Vec3 vCameraUp;
  float fFarClipPlane = 0.0f;
};

static_assert(offsetof(TransformationBlock, mView) == 0);
static_assert(offsetof(TransformationBlock, mProjection) == 64);
static_assert(offsetof(TransformationBlock, mViewProjection) == 128);
static_assert(offsetof(TransformationBlock, mInverseViewProjection) == 192);
static_assert(offsetof(TransformationBlock, vCameraPos) == 256);
static_assert(offsetof(TransformationBlock, vCameraDir) == 272);
static_assert(offsetof(TransformationBlock, fNearClipPlane) == 284);
static_assert(offsetof(TransformationBlock, vCameraUp) == 288);
static_assert(offsetof(TransformationBlock, fFarClipPlane) == 300);
static_assert(sizeof(TransformationBlock) == 304);

}  // namespace Qel
