/*
 * Tests UniformManager against a live GL context. Init creates the Lightening, Transformation and
 * Object blocks; each has a CPU image and a buffer of the maximum block size, bound to its own
 * binding point. SetMatrix writes a matrix into an image by handle and marks that block dirty. The
 * world-matrix handle also derives three Object matrices from the view and projection held in the
 * Transformation image. CommitChanges uploads the used size of each dirty block, binding through
 * the RenderState cache. AddBlock grows the table up to the smallest stage limit, and Destroy
 * deletes the buffers. The fixture pairs Init with Destroy for every test.
 */
#include "engine/graphic/uniform_manager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/graphic/render_state.h"
#include "tests/support/gl_call_log.h"

namespace Qel {
namespace {

using Test::GLCall;
using Test::GLCallLog;

GLint QueryLimit(GLenum limit) {
  GLint value = 0;
  glGetIntegerv(limit, &value);
  return value;
}

// Copies the raw bytes of one matrix, 64 bytes, as the offsets 0, 64, 128 and 192 below imply, so
// comparisons are on bit patterns.
Matrix ReadMatrix(const UniformBlock& block, int byteOffset) {
  Matrix matrix;
  std::memcpy(matrix.m, block.data + byteOffset, sizeof matrix.m);
  return matrix;
}

void WriteMatrix(UniformBlock& block, int byteOffset, const Matrix& matrix) {
  std::memcpy(block.data + byteOffset, matrix.m, sizeof matrix.m);
}

// Bit equality means the expected matrices must be computed with the same functions in the same
// order as the manager does; a mismatched rounding or a -0.0 fails.
void ExpectSameBits(const Matrix& actual, const Matrix& expected, const char* what) {
  EXPECT_EQ(std::memcmp(actual.m, expected.m, sizeof actual.m), 0) << what;
}

// Each test starts from a freshly initialised manager and a cleared state
// cache, and leaves both as shutdown does.
class UniformManagerTest : public testing::Test {
 protected:
  // Bindings are cleared before Init so its binds go through an empty cache. All dirty flags are
  // cleared after it so each test sees only the flags its own calls set.
  void SetUp() override {
    RenderState::ResetBindings();
    testing::internal::CaptureStdout();
    UniformManager::Init();
    initOutput = testing::internal::GetCapturedStdout();
    // Only Init's output is kept, for the first test to compare.
    for (int i = 0; i < UniformManager::BlockCount(); ++i) UniformManager::GetBlock(i)->dirty = false;
  }

  void TearDown() override {
    // Clears the cache before Destroy deletes the buffers it may still name.
    RenderState::ResetBindings();
    UniformManager::Destroy();
  }

  // Expects a valid position; GetBlock returns null past the last block, as checked below.
  static UniformBlock& Block(int position) { return *UniformManager::GetBlock(position); }

  std::string initOutput;
};

TEST_F(UniformManagerTest, InitReportsTheLimitsAndCreatesTheThreeBlocks) {
  const int maxBlockSize = QueryLimit(GL_MAX_UNIFORM_BLOCK_SIZE);
  // The smallest of the three stage limits, capped at 256: limits of 16, 12 and 14 give 12.
  const int maxBlocks = std::min({QueryLimit(GL_MAX_VERTEX_UNIFORM_BLOCKS), QueryLimit(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
                                  QueryLimit(GL_MAX_GEOMETRY_UNIFORM_BLOCKS), 256});
  EXPECT_EQ(initOutput,
            "Info: [UniformManager::Init] Minimum number of supported Uniform Buffer Objects: " +
                std::to_string(maxBlocks) +
                "\nInfo: [UniformManager::Init] Supported size of a Uniform Buffer Object: " +
                std::to_string(maxBlockSize) + "\n");

  struct Expected {
    const char* name;
    int size;
  };
  // These sizes follow the 16-byte row packing. Transformation is 4 * 64 = 256, then a vec3 to
  // 268, the next vec3 moved to 272 and ending at 284, then 288, 300 and 304. Lightening is 16 +
  // 64 * 96 = 6160. Object is 256 + 24 = 280, then 12 bytes at 288 ending at 300.
  const Expected expected[] = {{"Lightening", 6160}, {"Transformation", 304}, {"Object", 300}};
  ASSERT_EQ(UniformManager::BlockCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const UniformBlock& block = Block(i);
    EXPECT_STREQ(block.name, expected[i].name);
    EXPECT_EQ(block.size, expected[i].size) << block.name;
    EXPECT_EQ(block.capacity, maxBlockSize) << block.name;
    EXPECT_NE(block.data, nullptr) << block.name;
    GLint bound = 0;
    // Block i's buffer is bound to indexed binding point i.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, i, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), block.BufferId()) << "binding point " << i;
    // The buffer holds the full capacity, not just the used size.
    glBindBuffer(GL_UNIFORM_BUFFER, block.BufferId());
    GLint bufferSize = 0;
    glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &bufferSize);
    EXPECT_EQ(bufferSize, maxBlockSize) << block.name;
  }
  EXPECT_EQ(UniformManager::GetBlock(3), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UniformManagerTest, WorldMatrixDerivesTheOtherObjectMatricesFromTheCameraImage) {
  const Matrix view = Multiply(Rotation(Vec3{0.0f, 1.0f, 0.0f}, 0.7f), Translation(Vec3{3.0f, -2.0f, 5.0f}));
  const Matrix projection = Perspective(0.6f, 1.5f, 0.5f, 200.0f);
  // Writes straight into the image, not through SetMatrix, so Transformation stays clean; this is
  // checked below.
  WriteMatrix(Block(kTransformationBlock), offsetof(TransformationBlock, mView), view);
  WriteMatrix(Block(kTransformationBlock), offsetof(TransformationBlock, mProjection), projection);

  const Matrix worlds[] = {Identity(), Multiply(Translation(Vec3{1.0f, 2.0f, 3.0f}),
                                                Rotation(Vec3{1.0f, 0.0f, 0.0f}, -0.3f))};
  for (const Matrix& world : worlds) {
    // Reset on each pass, so the second world matrix proves its own write set the flag.
    Block(kObjectBlock).dirty = false;
    UniformManager::SetMatrix(kWorldMatrixHandle, world);

    // Derivation order: mWorldView = world * view at byte 64, mWorldViewProjection = mWorldView *
    // projection at 128, and the transposed inverse of mWorldView at 192.
    const Matrix worldView = Multiply(world, view);
    const UniformBlock& object = Block(kObjectBlock);
    ExpectSameBits(ReadMatrix(object, 0), world, "mWorld");
    ExpectSameBits(ReadMatrix(object, 64), worldView, "mWorldView");
    ExpectSameBits(ReadMatrix(object, 128), Multiply(worldView, projection), "mWorldViewProjection");
    ExpectSameBits(ReadMatrix(object, 192), Transpose(Inverse(worldView)), "mInvTransWorldView");
    EXPECT_TRUE(object.dirty);
    EXPECT_FALSE(Block(kTransformationBlock).dirty);
    EXPECT_FALSE(Block(kLighteningBlock).dirty);
  }
}

TEST_F(UniformManagerTest, IdentityWorldCopiesTheViewIntoWorldView) {
  const Matrix view = Multiply(Rotation(Vec3{0.0f, 0.0f, 1.0f}, 1.1f), Translation(Vec3{-4.0f, 0.5f, 2.0f}));
  WriteMatrix(Block(kTransformationBlock), offsetof(TransformationBlock, mView), view);
  WriteMatrix(Block(kTransformationBlock), offsetof(TransformationBlock, mProjection), Identity());
  UniformManager::SetMatrix(kWorldMatrixHandle, Identity());
  const Matrix worldView = ReadMatrix(Block(kObjectBlock), 64);
  // EXPECT_EQ on each element: multiplying by the identity must give the view back exactly.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(worldView.m[i], view.m[i]) << "element " << i;
}

TEST_F(UniformManagerTest, OtherHandlesWriteOnlyTheAddressedMatrix) {
  UniformBlock& object = Block(kObjectBlock);
  // The 0x5A fill on Object and the zeros on Transformation make any stray write visible.
  std::memset(object.data, 0x5A, object.size);
  const std::vector<unsigned char> objectBefore(object.data, object.data + object.size);
  UniformBlock& transformation = Block(kTransformationBlock);
  std::memset(transformation.data, 0, transformation.size);

  const Matrix matrix = Translation(Vec3{7.0f, 8.0f, 9.0f});
  // The top byte selects block 1, Transformation. The low 24 bits, 32, count 4-byte units, so the
  // matrix lands at byte 128, where mViewProjection sits.
  UniformManager::SetMatrix((1u << 24) | 32, matrix);

  ExpectSameBits(ReadMatrix(transformation, offsetof(TransformationBlock, mViewProjection)), matrix, "mViewProjection");
  const std::vector<unsigned char> zeros(64, 0);
  // Bytes 64 to 127 (mProjection) and 192 to 255 must still be zero.
  EXPECT_EQ(std::memcmp(transformation.data + 64, zeros.data(), 64), 0) << "bytes before 128 untouched";
  EXPECT_EQ(std::memcmp(transformation.data + 192, zeros.data(), 64), 0) << "bytes from 192 untouched";
  // Only the world-matrix handle derives anything; this write leaves Object unchanged and clean.
  EXPECT_EQ(std::memcmp(object.data, objectBefore.data(), object.size), 0) << "nothing derived";
  EXPECT_TRUE(transformation.dirty);
  EXPECT_FALSE(object.dirty);
}

TEST_F(UniformManagerTest, HandlesOutsideEveryBlockAreReportedAndWriteNothing) {
  // The largest byte offset at which a whole 64-byte matrix still fits within the capacity.
  const unsigned lastWholeMatrix = static_cast<unsigned>(Block(kObjectBlock).capacity) - 64;
  // In turn: a block position one past the three blocks; the largest top byte; a matrix 4 bytes
  // too far, which would overrun the capacity; and the largest offset the low 24 bits allow.
  const UniformHandle handles[] = {MakeUniformHandle(3, 0), MakeUniformHandle(255, 0),
                                   MakeUniformHandle(kObjectBlock, lastWholeMatrix + 4),
                                   MakeUniformHandle(kObjectBlock, 4 * 0xFFFFFF)};
  for (const UniformHandle handle : handles) {
    testing::internal::CaptureStderr();
    UniformManager::SetMatrix(handle, Identity());
    char line[128];
    // The handle is printed as eight uppercase hex digits.
    std::snprintf(line, sizeof line,
                  "Error: [UniformManager::SetMatrix] Uniform handle 0x%08X addresses no place inside a block.\n",
                  handle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    for (int i = 0; i < UniformManager::BlockCount(); ++i) EXPECT_FALSE(Block(i).dirty) << std::hex << handle;
  }
  testing::internal::CaptureStderr();
  // The bound is the capacity, not Object's used size of 300, so the last whole matrix is
  // accepted.
  UniformManager::SetMatrix(MakeUniformHandle(kObjectBlock, lastWholeMatrix), Identity());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the last whole matrix fits";
  EXPECT_TRUE(Block(kObjectBlock).dirty);
}

TEST_F(UniformManagerTest, CommitWithNothingDirtyCallsNoOpenGL) {
  GLCallLog log;
  UniformManager::CommitChanges();
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
}

TEST_F(UniformManagerTest, CommitUploadsTheUsedSizeOfEachDirtyBlockAndBindsOnlyOnAChange) {
  UniformBlock& transformation = Block(kTransformationBlock);
  UniformBlock& object = Block(kObjectBlock);
  // The wrapped pattern lets the readback below tell uploaded bytes from leftovers.
  for (int i = 0; i < object.size; ++i) object.data[i] = static_cast<unsigned char>(i * 7);
  transformation.dirty = true;
  object.dirty = true;
  {
    GLCallLog log;
    // Dirty blocks are committed in position order: Transformation before Object, each with a
    // bind, an upload and a flush.
    UniformManager::CommitChanges();
    const std::vector<GLCall> binds = log.Named("glBindBuffer");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].args, (std::vector<double>{GL_UNIFORM_BUFFER, double(transformation.BufferId())}));
    EXPECT_EQ(binds[1].args, (std::vector<double>{GL_UNIFORM_BUFFER, double(object.BufferId())}));
    const std::vector<GLCall> uploads = log.Named("glBufferSubData");
    ASSERT_EQ(uploads.size(), 2u);
    // The third argument is the size: the used 304 bytes, not the capacity.
    EXPECT_EQ(uploads[0].args[2], 304.0);
    // Target, offset 0, the used size of 300, and the CPU image as the source.
    EXPECT_EQ(uploads[1].args, (std::vector<double>{GL_UNIFORM_BUFFER, 0, 300,
                                                     double(reinterpret_cast<std::uintptr_t>(object.data))}));
    EXPECT_EQ(log.Count("glFlush"), 2);
  }
  EXPECT_FALSE(transformation.dirty);
  EXPECT_FALSE(object.dirty);
  // The cache is left holding the last buffer bound.
  EXPECT_EQ(RenderState::Current().uniformBuffer, object.BufferId());

  std::vector<unsigned char> uploaded(object.size);
  // Object's buffer is still bound, so this reads back what was just uploaded.
  glGetBufferSubData(GL_UNIFORM_BUFFER, 0, object.size, uploaded.data());
  EXPECT_EQ(std::memcmp(uploaded.data(), object.data, object.size), 0);

  // Object's buffer is still the cached one: no bind this time.
  object.dirty = true;
  // The cache already names Object's buffer, so the commit uploads without binding.
  GLCallLog log;
  UniformManager::CommitChanges();
  EXPECT_EQ(log.Count("glBindBuffer"), 0);
  EXPECT_EQ(log.Count("glBufferSubData"), 1);
}

// AddBlock binds its new buffer through the cache. The next commit must therefore bind Object's
// buffer again instead of trusting the stale binding and writing into the new block.
TEST_F(UniformManagerTest, ABlockAddedAfterACommitLeavesTheNextUploadInItsOwnBlock) {
  UniformBlock& object = Block(kObjectBlock);
  UniformManager::SetMatrix((kObjectBlock << 24) | 16, Identity());
  UniformManager::CommitChanges();
  ASSERT_EQ(RenderState::Current().uniformBuffer, object.BufferId());

  // One 64-byte member; the new block takes position 3, after the three built-in blocks.
  const int extra = UniformManager::AddBlock("Extra", {64});
  ASSERT_EQ(extra, 3);
  EXPECT_EQ(RenderState::Current().uniformBuffer, Block(extra).BufferId());

  const Matrix matrix = Translation(Vec3{7.0f, 8.0f, 9.0f});
  // Low bits 16 are 4-byte units, so this writes bytes 64 to 127 of Object, read back below.
  UniformManager::SetMatrix((kObjectBlock << 24) | 16, matrix);
  UniformManager::CommitChanges();
  Matrix uploaded;
  glBindBuffer(GL_UNIFORM_BUFFER, object.BufferId());
  glGetBufferSubData(GL_UNIFORM_BUFFER, 64, sizeof uploaded.m, uploaded.m);
  ExpectSameBits(uploaded, matrix, "Object's mWorldView in its own buffer");
}

TEST_F(UniformManagerTest, AFullTableAddsNothing) {
  const int maxBlocks = std::min({QueryLimit(GL_MAX_VERTEX_UNIFORM_BLOCKS), QueryLimit(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
                                  QueryLimit(GL_MAX_GEOMETRY_UNIFORM_BLOCKS), 256});
  // Each added 16-byte block must take the next position until the limit is reached.
  while (UniformManager::BlockCount() < maxBlocks) {
    const int position = UniformManager::BlockCount();
    ASSERT_EQ(UniformManager::AddBlock("Extra", {16}), position);
  }

  GLCallLog log;
  testing::internal::CaptureStderr();
  // A full table returns -1, logs the error and makes no GL call; the count and GetBlock stay
  // unchanged.
  EXPECT_EQ(UniformManager::AddBlock("OneTooMany", {16}), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal Error: [UniformManager::AddBlock] Maximum number of Uniform Buffer Objects reached!\n");
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
  EXPECT_EQ(UniformManager::BlockCount(), maxBlocks);
  EXPECT_EQ(UniformManager::GetBlock(maxBlocks), nullptr);
}

TEST_F(UniformManagerTest, AnOversizedBlockUploadsNoMoreThanItsCapacity) {
  const int capacity = Block(0).capacity;
  testing::internal::CaptureStderr();
  // The first member fills the capacity exactly. The 16- and 4-byte members both end past it, and
  // one error line is expected for each, while the block is still created.
  const int position = UniformManager::AddBlock("Huge", {capacity, 16, 4});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal Error: Maximum Uniform Buffer size exceeded!\n"
            "Fatal Error: Maximum Uniform Buffer size exceeded!\n");
  ASSERT_EQ(position, 3);
  UniformBlock& huge = Block(position);
  EXPECT_EQ(huge.size, capacity + 20);

  huge.dirty = true;
  GLCallLog log;
  testing::internal::CaptureStderr();
  UniformManager::CommitChanges();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no OpenGL error";
  const std::vector<GLCall> uploads = log.Named("glBufferSubData");
  ASSERT_EQ(uploads.size(), 1u);
  // The upload is clamped to the capacity, so it stays within the buffer and raises no GL error,
  // and the dirty flag is still cleared.
  EXPECT_EQ(uploads[0].args[2], double(capacity));
  EXPECT_FALSE(huge.dirty);
}

TEST_F(UniformManagerTest, DestroyDeletesTheBuffersAndASecondDestroyDoesNothing) {
  std::vector<GLuint> buffers;
  for (int i = 0; i < UniformManager::BlockCount(); ++i) buffers.push_back(Block(i).BufferId());

  // Destroy empties the table, deletes every buffer and leaves the generic uniform-buffer binding
  // at 0.
  UniformManager::Destroy();
  EXPECT_EQ(UniformManager::BlockCount(), 0);
  EXPECT_EQ(UniformManager::GetBlock(0), nullptr);
  for (GLuint buffer : buffers) EXPECT_FALSE(glIsBuffer(buffer)) << buffer;
  GLint bound = -1;
  glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);

  GLCallLog log;
  // A second Destroy and a commit on the empty table must both make no GL calls.
  UniformManager::Destroy();
  UniformManager::CommitChanges();
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
}

}  // namespace
}  // namespace Qel
