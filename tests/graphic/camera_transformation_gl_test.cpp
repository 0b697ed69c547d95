/*
 * Checks that UpdateTransformation writes the camera's matrices, vectors and clip planes into the
 * Transformation uniform block's in-memory image, byte for byte as the engine's own matrix
 * functions compute them, and marks only that block dirty. Each test starts from reset render
 * bindings and a freshly initialised UniformManager and ends with Destroy. Expected values assume
 * a full vertical field of view of 0.6 and a near plane of 0.5.
 */
#include "engine/graphic/camera_transformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/core/matrix.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/uniform_manager.h"
#include "engine/window/free_camera.h"
#include "engine/window/window_metrics.h"

namespace Qel {
namespace {

class CameraTransformationTest : public testing::Test {
 protected:
  void SetUp() override {
    RenderState::ResetBindings();
    // Init prints the driver's uniform limits; capturing stdout keeps them out of the test log,
    // and GetCapturedStdout ends the capture.
    testing::internal::CaptureStdout();
    UniformManager::Init();
    testing::internal::GetCapturedStdout();
    // Clearing the flag after Init means a dirty block afterwards can only come from the test's
    // own calls.
    block().dirty = false;
  }
  void TearDown() override {
    RenderState::ResetBindings();
    UniformManager::Destroy();
  }
  static UniformBlock& block() { return *UniformManager::GetBlock(kTransformationBlock); }

  template <typename T>
  static void ExpectBits(int offset, const T& expected, const char* member) {
    // Comparing bytes rather than floats demands identical arithmetic, so any reordered
    // computation in UpdateTransformation shows up.
    EXPECT_EQ(std::memcmp(block().data + offset, &expected, sizeof expected), 0) << member;
  }
};

TEST_F(CameraTransformationTest, WritesTheActiveCameraIntoTheBlockImage) {
  FreeCamera camera;
  camera.position = Vec3(12.5f, 40.25f, -7.0f);
  camera.direction = Normalize(Vec3(0.3f, -0.2f, 0.9f));
  camera.up = Normalize(Cross(Normalize(Cross(camera.direction, Vec3(0, 1, 0))), camera.direction));
  camera.farPlane = 200.0f;
  windowMetrics.windowAspect = 1920.0f / 1080.0f;

  UpdateTransformation();

  const Vec3 right = Normalize(Cross(camera.direction, camera.up));
  // The view is built from the negated direction, so a changed sign convention fails mView and
  // every matrix derived from it.
  const Matrix view = View(camera.position, Negate(camera.direction), camera.up, right);
  const Matrix projection = Perspective(0.6f, windowMetrics.windowAspect, 0.5f, 200.0f);
  const Matrix viewProjection = Multiply(view, projection);
  ExpectBits(offsetof(TransformationBlock, mView), view, "mView");
  ExpectBits(offsetof(TransformationBlock, mProjection), projection, "mProjection");
  ExpectBits(offsetof(TransformationBlock, mViewProjection), viewProjection, "mViewProjection");
  ExpectBits(offsetof(TransformationBlock, mInverseViewProjection), Inverse(viewProjection), "mInverseViewProjection");
  ExpectBits(offsetof(TransformationBlock, vCameraPos), camera.position, "vCameraPos");
  ExpectBits(offsetof(TransformationBlock, vCameraDir), camera.direction, "vCameraDir");
  ExpectBits(offsetof(TransformationBlock, vCameraUp), camera.up, "vCameraUp");
  ExpectBits(offsetof(TransformationBlock, fNearClipPlane), 0.5f, "fNearClipPlane");
  ExpectBits(offsetof(TransformationBlock, fFarClipPlane), 200.0f, "fFarClipPlane: the full far value");
  EXPECT_TRUE(block().dirty);
  EXPECT_FALSE(UniformManager::GetBlock(kObjectBlock)->dirty);
}

TEST_F(CameraTransformationTest, ProjectionScaleFollowsTheFieldOfView) {
  FreeCamera camera;
  windowMetrics.windowAspect = 1.0f;
  UpdateTransformation();
  Matrix projection;
  std::memcpy(projection.m, block().data + offsetof(TransformationBlock, mProjection), sizeof projection.m);
  // With the fixed field of view of 0.6, half of it is 0.3, so the scale is 1/tan(0.3), about
  // 3.23; aspect 1 makes m[0] equal m[5].
  const float scale = 1.0f / std::tan(0.3f);
  EXPECT_FLOAT_EQ(projection.m[0], scale);
  EXPECT_FLOAT_EQ(projection.m[5], scale);
}

// A Transformation block whose image could not be allocated (reported at
// start-up): a redraw tick's camera update and commit and a draw's world
// matrix write nothing into it and upload nothing from it.
TEST_F(CameraTransformationTest, ABlockWithoutAnImageTakesNoWritesAndUploadsNothing) {
  // Freeing the image and setting it to null leaves the block as it would be after a failed
  // allocation.
  std::free(block().data);
  block().data = nullptr;
  FreeCamera camera;

  UpdateTransformation();
  UniformManager::SetMatrix(kWorldMatrixHandle, Matrix());
  UniformManager::CommitChanges();

  // Neither block may be marked dirty, because an upload would read from the null image.
  EXPECT_FALSE(block().dirty);
  EXPECT_FALSE(UniformManager::GetBlock(kObjectBlock)->dirty) << "the Object block is uploaded";
}

}  // namespace
}  // namespace Qel
