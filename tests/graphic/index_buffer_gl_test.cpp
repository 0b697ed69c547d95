/*
 * Checks IndexBuffer on a live GL context. A range past 16 bits stores 4-byte GL_UNSIGNED_INT
 * indices. Add appends while capacity and a store remain. Set and SetFilledCount mark the buffer
 * dirty. Upload sends only the filled part to the bound element array buffer. After ReleaseStore,
 * Add reports an error and Upload makes no GL call.
 */
#include "engine/graphic/index_buffer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/graphic/render_state.h"
#include "tests/support/gl_call_log.h"

namespace Qel {
namespace {

using Test::GLCallLog;

class IndexBufferTest : public testing::Test {
 protected:
  // Upload leaves its buffer bound as the element array buffer, so the bindings are reset after
  // each test.
  void TearDown() override { RenderState::ResetBindings(); }
};

TEST_F(IndexBufferTest, StoresThirtyTwoBitIndices) {
  // Capacity 4 with a range of 1210001, which is past what 16 bits hold, so the buffer must use
  // 4-byte indices.
  IndexBuffer buffer(4, 1210001);
  EXPECT_EQ(buffer.indexType, static_cast<GLenum>(GL_UNSIGNED_INT));
  EXPECT_EQ(buffer.indexSize, 4);
  EXPECT_EQ(buffer.indexRange, 1210001);
  EXPECT_TRUE(buffer.dirty);

  buffer.Add(1209999);
  buffer.Add(7);
  EXPECT_EQ(buffer.count, 2);
  EXPECT_EQ(buffer.Get(0), 1209999u);
  EXPECT_EQ(buffer.Get(1), 7u);

  // Cleared by hand so the check below shows that Set itself marks the buffer dirty again.
  buffer.dirty = false;
  buffer.Set(1, 0xFFFFFFFFu);
  EXPECT_EQ(buffer.Get(1), 0xFFFFFFFFu);
  EXPECT_TRUE(buffer.dirty);
}

TEST_F(IndexBufferTest, AddToAFullOrReleasedBufferReportsAndChangesNothing) {
  IndexBuffer buffer(1, 10);
  buffer.Add(3);
  buffer.dirty = false;
  testing::internal::CaptureStderr();
  // Capacity is 1 and one index is in, so both calls are refused and each prints its own error.
  buffer.Add(4);
  buffer.Add(4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: [IndexBuffer::Add] Index buffer full (capacity: 1). Add has no effect.\n"
            "Error: [IndexBuffer::Add] Index buffer full (capacity: 1). Add has no effect.\n");
  EXPECT_EQ(buffer.count, 1);
  EXPECT_EQ(buffer.Get(0), 3u);
  // A refused Add leaves dirty as it was, so nothing is re-uploaded.
  EXPECT_FALSE(buffer.dirty);

  IndexBuffer released(4, 10);
  released.ReleaseStore();
  testing::internal::CaptureStderr();
  released.Add(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: [IndexBuffer::Add] Index buffer has no store (released or not allocated). Add has no effect.\n");
  EXPECT_EQ(released.count, 0);
}

TEST_F(IndexBufferTest, UploadSendsTheFilledPartOnceAndNothingAfterRelease) {
  IndexBuffer buffer(100, 100);
  for (std::uint32_t i = 0; i < 6; ++i) buffer.Add(i * 3);
  buffer.Upload();
  EXPECT_FALSE(buffer.dirty);
  GLint size = -1;
  glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  // Six 4-byte indices make 24 bytes, far under the 400 bytes of the full capacity.
  EXPECT_EQ(size, 24);
  std::uint32_t uploaded[6] = {};
  glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof uploaded, uploaded);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(uploaded[i], static_cast<std::uint32_t>(i * 3));

  buffer.ReleaseStore();
  // Forced dirty so that only the missing store can be the reason Upload does nothing.
  buffer.dirty = true;
  GLCallLog log;
  buffer.Upload();
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
}

TEST_F(IndexBufferTest, SetFilledCountUploadsIndicesWrittenIntoTheStore) {
  IndexBuffer buffer(10, 100);
  const std::uint32_t written[3] = {5, 99, 0};
  // Writes go straight into the store, bypassing Add, so count stays 0 until SetFilledCount.
  for (int i = 0; i < 3; ++i) buffer.data[i] = written[i];
  buffer.dirty = false;
  buffer.SetFilledCount(3);
  EXPECT_EQ(buffer.count, 3);
  EXPECT_TRUE(buffer.dirty);

  buffer.Upload();
  GLint size = -1;
  glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  // Three indices of 4 bytes each, out of a capacity of 10.
  EXPECT_EQ(size, 12) << "only the filled indices are sent";
  std::uint32_t uploaded[3] = {};
  glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof uploaded, uploaded);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(uploaded[i], written[i]);

  buffer.Add(42);
  EXPECT_EQ(buffer.count, 4) << "Add appends after the filled indices";
  EXPECT_EQ(buffer.Get(3), 42u);
}

TEST_F(IndexBufferTest, DestructionDeletesTheBuffer) {
  // Made on the heap so it can be destroyed while the test still holds its buffer id to check.
  auto* buffer = new IndexBuffer(3, 3);
  buffer->Add(0);
  buffer->Upload();
  const GLuint bufferId = buffer->BufferId();
  delete buffer;
  EXPECT_FALSE(glIsBuffer(bufferId));
}

}  // namespace
}  // namespace Qel
