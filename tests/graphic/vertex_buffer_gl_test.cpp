/*
 * Exercises VertexBuffer against a live GL context. A letter declaration builds a vertex array,
 * and each attribute's enabled flag, size, type, stride, source buffer and offset is read back
 * through glGetVertexAttrib queries and compared with per-case expectations. Other tests pin the
 * exact stderr lines for a ninth colour, a full buffer and a missing store. They also check how
 * Add, SetFilledCount and Upload move count, dirty and the number of bytes sent, and the order of
 * GL calls on destruction. The fixture resets RenderState bindings after each test, so a buffer
 * that Upload leaves bound does not carry over.
 */
#include "engine/graphic/vertex_buffer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphic/render_state.h"
#include "tests/support/gl_call_log.h"

namespace Qel {
namespace {

using Test::GLCallLog;

// Locations 0 to 15 are scanned for stray enabled attributes; every expected location in the cases
// (up to 11) must stay below this, because declared[a.location] indexes a vector of this size.
constexpr GLuint kCheckedLocations = 16;

class VertexBufferTest : public testing::Test {
 protected:
  // Runs after every test, including those that leave a vertex array bound with glBindVertexArray
  // or an array buffer bound by Upload, so each test starts from the reset bindings.
  void TearDown() override { RenderState::ResetBindings(); }
};

// Reads one property of the attribute at location in whichever vertex array is bound now; value
// starts at 0, so a query that writes nothing reads as disabled.
GLint AttributeState(GLuint location, GLenum property) {
  GLint value = 0;
  glGetVertexAttribiv(location, property, &value);
  return value;
}

// For a buffer-backed attribute the pointer holds the byte offset into its buffer, so it is turned
// into an integer for comparison with ExpectedAttribute::offset.
std::uintptr_t AttributeOffset(GLuint location) {
  void* pointer = nullptr;
  glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
  return reinterpret_cast<std::uintptr_t>(pointer);
}

// Size in bytes of the buffer bound to target; -1 stays if the query writes nothing.
GLint BoundBufferSize(GLenum target) {
  GLint size = -1;
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
  return size;
}

// normalized is a GLint because glGetVertexAttribiv reports it as the integer GL_TRUE or GL_FALSE.
struct ExpectedAttribute {
  GLuint location;
  GLint components;
  GLenum type;
  GLint normalized;
  GLint stride;
  std::uintptr_t offset;
};

// capacity counts vertices; vertexSize is the byte total of every letter in the declaration,
// across all streams.
struct AttributeSetupCase {
  const char* name;
  const char* declaration;
  int capacity;
  int vertexSize;
  std::vector<ExpectedAttribute> attributes;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const AttributeSetupCase& c, std::ostream* out) { *out << c.name; }

// Inheriting VertexBufferTest gives every parameterised case the same TearDown reset.
class VertexArrayTest : public VertexBufferTest,
                                 public testing::WithParamInterface<AttributeSetupCase> {};

TEST_P(VertexArrayTest, HoldsTheDeclaredAttributes) {
  const AttributeSetupCase& c = GetParam();
  VertexBuffer buffer(c.capacity, c.declaration);
  // A freshly built buffer has a store, starts dirty and holds no vertices.
  EXPECT_EQ(buffer.vertexSize, c.vertexSize);
  EXPECT_NE(buffer.data, nullptr);
  EXPECT_TRUE(buffer.dirty);
  EXPECT_EQ(buffer.count, 0);
  GLint bound = -1;
  // Construction must leave both the vertex array and the array buffer unbound, which is why the
  // attribute queries below bind the array themselves.
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  EXPECT_EQ(bound, 0) << "vertex array unbound after construction";
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0) << "array buffer unbound after construction";

  // Attribute queries read the bound vertex array, so it is bound before the loop.
  glBindVertexArray(buffer.VertexArrayId());
  std::vector<bool> declared(kCheckedLocations, false);
  for (const ExpectedAttribute& a : c.attributes) {
    // Marked so that the scan after this loop skips locations the case declares.
    declared[a.location] = true;
    SCOPED_TRACE("location " + std::to_string(a.location));
    EXPECT_EQ(AttributeState(a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE);
    EXPECT_EQ(AttributeState(a.location, GL_VERTEX_ATTRIB_ARRAY_SIZE), a.components);
    EXPECT_EQ(AttributeState(a.location, GL_VERTEX_ATTRIB_ARRAY_TYPE), static_cast<GLint>(a.type));
    EXPECT_EQ(AttributeState(a.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), a.normalized);
    EXPECT_EQ(AttributeState(a.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), a.stride);
    // Every attribute sources the buffer's single id, even in multi-stream layouts, where only the
    // offset tells the streams apart.
    EXPECT_EQ(AttributeState(a.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
              static_cast<GLint>(buffer.BufferId()));
    EXPECT_EQ(AttributeOffset(a.location), a.offset);
  }
  // Any location the case does not declare must be disabled, which catches an attribute enabled at
  // the wrong location.
  for (GLuint location = 0; location < kCheckedLocations; ++location) {
    if (!declared[location]) {
      EXPECT_EQ(AttributeState(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_FALSE) << "location " << location;
    }
  }
}

// 'p', 'n' and 't' are 3 floats (12 bytes) at locations 0, 1 and 2, and '2' is 2 floats at 11, so
// "pnt2" is 12+12+12+8 = 44 bytes. In "p|n" each stream has stride 12, and the second starts after
// capacity 10 positions: 10 * 12 = 120. Colours are 4 normalized bytes from location 3, so "c1c"
// gives offsets 0, 4 and 8 in a 12-byte vertex. The last argument names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Declarations, VertexArrayTest,
    testing::Values(
        AttributeSetupCase{"PositionNormal",
                           "pn",
                           4,
                           24,
                           {{0, 3, GL_FLOAT, GL_FALSE, 24, 0}, {1, 3, GL_FLOAT, GL_FALSE, 24, 12}}},
        AttributeSetupCase{"WithTangentAndPair",
                           "pnt2",
                           3,
                           44,
                           {{0, 3, GL_FLOAT, GL_FALSE, 44, 0},
                            {1, 3, GL_FLOAT, GL_FALSE, 44, 12},
                            {2, 3, GL_FLOAT, GL_FALSE, 44, 24},
                            {11, 2, GL_FLOAT, GL_FALSE, 44, 36}}},
        AttributeSetupCase{"TwoStreams",
                           "p|n",
                           10,
                           24,
                           {{0, 3, GL_FLOAT, GL_FALSE, 12, 0}, {1, 3, GL_FLOAT, GL_FALSE, 12, 120}}},
        AttributeSetupCase{"ColorsAndGeneric",
                           "c1c",
                           2,
                           12,
                           {{3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, 0},
                            {11, 1, GL_FLOAT, GL_FALSE, 12, 4},
                            {4, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12, 8}}}),
    [](const testing::TestParamInfo<AttributeSetupCase>& paramInfo) { return paramInfo.param.name; });

// Eight colours pass silently, but a ninth prints one error and is still laid out, at location 3 +
// 8 = 11 and offset 8 * 4 = 32.
TEST_F(VertexBufferTest, OnlyANinthColorIsReported) {
  testing::internal::CaptureStderr();
  { VertexBuffer eight(1, "cccccccc"); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  VertexBuffer nine(1, "ccccccccc");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: [VertexBuffer::VertexBuffer] Too many 'c' in vertex declaration. The maximum number of color "
            "binding points is 8!\n");
  glBindVertexArray(nine.VertexArrayId());
  EXPECT_EQ(AttributeState(11, GL_VERTEX_ATTRIB_ARRAY_ENABLED), GL_TRUE) << "the ninth colour still gets a location";
  EXPECT_EQ(AttributeState(11, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_BYTE);
  EXPECT_EQ(AttributeOffset(11), 32u);
}

// An empty declaration gives vertexSize 0 and no store. Capacity 0 still sizes "pn" as 24 bytes
// but allocates nothing. Neither case prints anything.
TEST_F(VertexBufferTest, NothingToStoreAllocatesNoStoreAndReportsNothing) {
  testing::internal::CaptureStderr();
  VertexBuffer emptyDeclaration(100, "");
  VertexBuffer noCapacity(0, "pn");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(emptyDeclaration.data, nullptr);
  EXPECT_EQ(emptyDeclaration.vertexSize, 0);
  EXPECT_EQ(noCapacity.data, nullptr);
  EXPECT_EQ(noCapacity.vertexSize, 24);
}

// With capacity 2, each Add past the limit prints the same line once per call. count, dirty and
// the stored bytes stay as the first two Adds left them.
TEST_F(VertexBufferTest, AddToAFullBufferReportsEachCallAndChangesNothing) {
  VertexBuffer buffer(2, "p");
  const float vertices[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  buffer.Add(vertices[0]);
  buffer.Add(vertices[1]);
  // Cleared so the test can tell whether a rejected Add marks the buffer dirty.
  buffer.dirty = false;

  const std::string fullLine = "Error: [VertexBuffer::Add] Vertex buffer full (capacity: 2). Add has no effect.\n";
  testing::internal::CaptureStderr();
  buffer.Add(vertices[2]);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), fullLine);
  testing::internal::CaptureStderr();
  buffer.Add(vertices[2]);
  buffer.Add(vertices[2]);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), fullLine + fullLine);

  EXPECT_EQ(buffer.count, 2);
  EXPECT_FALSE(buffer.dirty);
  // Two vertices of 3 floats each: the first 24 bytes of the store must still hold vertices 0 and
  // 1.
  EXPECT_EQ(std::memcmp(buffer.data, vertices, 2 * sizeof vertices[0]), 0);
}

// A released store and one never allocated give the same message, and count stays 0. The zeroed
// vertex of 6 floats covers the 24 bytes "pn" would read.
TEST_F(VertexBufferTest, AddWithoutAStoreReportsAndWritesNothing) {
  VertexBuffer released(4, "pn");
  released.ReleaseStore();
  VertexBuffer noStore(4, "");
  const float vertex[6] = {};

  testing::internal::CaptureStderr();
  released.Add(vertex);
  noStore.Add(vertex);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: [VertexBuffer::Add] Vertex buffer has no store (released or not allocated). Add has no effect.\n"
            "Error: [VertexBuffer::Add] Vertex buffer has no store (released or not allocated). Add has no effect.\n");
  EXPECT_EQ(released.count, 0);
  EXPECT_EQ(noStore.count, 0);
}

// Three "pn" vertices are 3 * 24 = 72 bytes, not the 10 * 24 = 240 bytes of capacity. Upload
// clears dirty and leaves the buffer bound to GL_ARRAY_BUFFER, so the size and data queries below
// need no bind of their own.
TEST_F(VertexBufferTest, UploadSendsOnlyTheFilledPartAndStaysBound) {
  VertexBuffer buffer(10, "pn");
  const float vertices[3][6] = {{1, 2, 3, 0, 1, 0}, {4, 5, 6, 0, 0, 1}, {7, 8, 9, 1, 0, 0}};
  for (const auto& vertex : vertices) buffer.Add(vertex);

  buffer.Upload();
  EXPECT_FALSE(buffer.dirty);
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), buffer.BufferId());
  EXPECT_EQ(BoundBufferSize(GL_ARRAY_BUFFER), 72);
  float uploaded[3][6] = {};
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof uploaded, uploaded);
  EXPECT_EQ(std::memcmp(uploaded, vertices, sizeof uploaded), 0);

  // Records GL calls from here on; a second Upload while dirty is false must make none.
  GLCallLog log;
  buffer.Upload();
  EXPECT_TRUE(log.Calls().empty()) << "a clean buffer is not sent again";
}

// SetFilledCount covers vertices written straight into data: it sets count and marks the buffer
// dirty, so Upload sends 2 * 24 = 48 bytes. A later Add writes at count * vertexSize, here byte
// 48.
TEST_F(VertexBufferTest, SetFilledCountUploadsVerticesWrittenIntoTheStore) {
  VertexBuffer buffer(10, "pn");
  const float vertices[2][6] = {{1, 2, 3, 0, 1, 0}, {4, 5, 6, 0, 0, 1}};
  std::memcpy(buffer.data, vertices, sizeof vertices);
  // Cleared first so that the dirty flag set by SetFilledCount is visible.
  buffer.dirty = false;
  buffer.SetFilledCount(2);
  EXPECT_EQ(buffer.count, 2);
  EXPECT_TRUE(buffer.dirty);

  buffer.Upload();
  EXPECT_EQ(BoundBufferSize(GL_ARRAY_BUFFER), 48) << "only the filled vertices are sent";
  float uploaded[2][6] = {};
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof uploaded, uploaded);
  EXPECT_EQ(std::memcmp(uploaded, vertices, sizeof uploaded), 0);

  const float third[6] = {7, 8, 9, 1, 0, 0};
  buffer.Add(third);
  EXPECT_EQ(buffer.count, 3) << "Add appends after the filled vertices";
  EXPECT_EQ(std::memcmp(buffer.data + 48, third, sizeof third), 0);
}

// After ReleaseStore, data is null. Even with dirty forced back to true, Upload must make no GL
// call; on failure the recorded call names are printed.
TEST_F(VertexBufferTest, AReleasedStoreIsNeverUploadedAgain) {
  VertexBuffer buffer(4, "p");
  const float vertex[3] = {1, 2, 3};
  buffer.Add(vertex);
  buffer.Upload();
  buffer.ReleaseStore();
  EXPECT_EQ(buffer.data, nullptr);

  buffer.dirty = true;
  GLCallLog log;
  buffer.Upload();
  EXPECT_TRUE(log.Calls().empty()) << testing::PrintToString(log.Names());
}

// With "p|n" and capacity 10, Add puts each vertex's first 12 bytes at 12 * count in the position
// stream and the next 12 at 120 + 12 * count in the normal stream.
TEST_F(VertexBufferTest, AddSplitsAVertexAcrossItsStreams) {
  VertexBuffer buffer(10, "p|n");
  const float vertices[2][6] = {{1, 2, 3, 10, 20, 30}, {4, 5, 6, 40, 50, 60}};
  buffer.Add(vertices[0]);
  buffer.Add(vertices[1]);

  const float positions[6] = {1, 2, 3, 4, 5, 6};
  const float normals[6] = {10, 20, 30, 40, 50, 60};
  EXPECT_EQ(std::memcmp(buffer.data, positions, sizeof positions), 0);
  EXPECT_EQ(std::memcmp(buffer.data + 120, normals, sizeof normals), 0);

  // The upload reaches the filled end of the last stream.
  buffer.Upload();
  // 120 + 2 * 12 = 144 bytes, so the unfilled tail of the position stream, bytes 24 to 120, goes
  // up with the upload.
  EXPECT_EQ(BoundBufferSize(GL_ARRAY_BUFFER), 120 + 24);
  float uploadedNormals[6] = {};
  glGetBufferSubData(GL_ARRAY_BUFFER, 120, sizeof uploadedNormals, uploadedNormals);
  EXPECT_EQ(std::memcmp(uploadedNormals, normals, sizeof normals), 0);
}

// The destructor must make exactly these five calls in this order, and afterwards neither handle
// names a GL object.
TEST_F(VertexBufferTest, DestructionDeletesTheBufferAndTheVertexArray) {
  auto* buffer = new VertexBuffer(4, "pn");
  const GLuint bufferId = buffer->BufferId();
  const GLuint vertexArrayId = buffer->VertexArrayId();
  EXPECT_TRUE(glIsVertexArray(vertexArrayId));
  GLCallLog log;
  delete buffer;  // store never released: freed here (checked under valgrind)
  EXPECT_EQ(log.Names(), (std::vector<std::string>{"glBindVertexArray", "glBindBuffer", "glDeleteBuffers",
                                                   "glBindVertexArray", "glDeleteVertexArrays"}));
  EXPECT_FALSE(glIsBuffer(bufferId));
  EXPECT_FALSE(glIsVertexArray(vertexArrayId));
}

}  // namespace
}  // namespace Qel
