/*
 * Builds a vertex buffer from a declaration string. The parsed layout sets one attribute pointer
 * per letter on a new vertex array and sizes the CPU store. Add scatters each vertex across the
 * layout's streams, and Upload sends the filled bytes. The destructor releases the GL names and
 * the store. The stream list kept from the layout decides both where Add writes and how many bytes
 * Upload sends.
 */
#include "engine/graphic/vertex_buffer.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/log.h"

namespace Qel {
namespace {

// The parsed layout, or an empty one when its lists cannot be allocated
// (reported with the most they could need): the buffer then has no
// attributes and no store, and uploads and draws nothing.
VertexLayout LayoutOrEmpty(const std::string& declaration, int capacity) {
  try {
    return ParseVertexDeclaration(declaration, capacity);
  } catch (const std::bad_alloc&) {
    // The reported size is an upper bound, since each declaration character yields at most one
    // attribute and at most one stream entry.
    LogOutOfMemory(static_cast<long long>(declaration.size() * (sizeof(VertexAttribute) + sizeof(VertexStream))));
    return VertexLayout();
  }
}

}  // namespace

VertexBuffer::VertexBuffer(int vertexCapacity, const char* vertexDeclaration)
    : capacity(vertexCapacity), declaration(vertexDeclaration) {
  // Only the attributes are used here; vertexSize and the streams are kept for Add, FilledBytes
  // and the store size.
  VertexLayout layout = LayoutOrEmpty(declaration, capacity);
  vertexSize = layout.vertexSize;
  streams = std::move(layout.streams);

  vertexArray = GenerateName<VertexArrayName>(glGenVertexArrays);
  // Each glVertexAttribPointer records, in the bound vertex array, the buffer bound to
  // GL_ARRAY_BUFFER at that moment, so both are bound before the loop.
  glBindVertexArray(vertexArray.Id());
  buffer = GenerateName<BufferName>(glGenBuffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffer.Id());
  for (const VertexAttribute& attribute : layout.attributes) {
    // The attribute is reported but still gets a pointer at the location the parser assigned it.
    if (attribute.beyondColorLimit) {
      LogError(
          "[VertexBuffer::VertexBuffer] Too many 'c' in vertex declaration. The maximum number of color "
          "binding points is 8!");
    }
    // With a buffer bound, the pointer argument carries the byte offset into that buffer.
    glVertexAttribPointer(attribute.location, attribute.components, attribute.type, attribute.normalized,
                          attribute.stride, reinterpret_cast<const void*>(attribute.offset));
    glEnableVertexAttribArray(attribute.location);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  // Example: "pc" (16 bytes) with capacity 100 gives 1600 bytes. An empty layout or a zero
  // capacity gives 0, so `data` stays null and Add and Upload do nothing.
  const std::size_t storeBytes = static_cast<std::size_t>(vertexSize) * static_cast<std::size_t>(capacity);
  if (storeBytes != 0) data = static_cast<unsigned char*>(CheckedAlloc(storeBytes));
}

VertexBuffer::~VertexBuffer() {
  glBindVertexArray(vertexArray.Id());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  buffer.Reset();
  glBindVertexArray(0);
  vertexArray.Reset();
  // std::free on null does nothing, which covers a store never allocated or already released.
  std::free(data);
}

void VertexBuffer::Add(const void* vertex) {
  // The full check comes first, so with capacity 0 that message is the one reported.
  if (count == capacity) {
    LogError("[VertexBuffer::Add] Vertex buffer full (capacity: %d). Add has no effect.", capacity);
    return;
  }
  if (data == nullptr) {
    LogError("[VertexBuffer::Add] Vertex buffer has no store (released or not allocated). Add has no effect.");
    return;
  }
  // Each stream receives its own slice of the vertex; with one stream this is
  // a single copy of vertexSize bytes.
  const auto* source = static_cast<const unsigned char*>(vertex);
  for (const VertexStream& stream : streams) {
    // Example: "p|c" with capacity 10 has streams {0, 12, 0} and {120, 4, 12}. Vertex 3 copies its
    // first 12 bytes to 36 and its last 4 bytes to 132.
    std::memcpy(data + stream.start + static_cast<std::size_t>(count) * stream.stride,
                source + stream.vertexOffset, stream.stride);
  }
  ++count;
  dirty = true;
}

void VertexBuffer::SetFilledCount(int vertexCount) {
  // Only an assert guards the count; FilledBytes and Upload use it as given.
  assert(data != nullptr && vertexCount >= 0 && vertexCount <= capacity &&
         "the filled count must lie within the store's capacity");
  count = vertexCount;
  dirty = true;
}

std::size_t VertexBuffer::FilledBytes() const {
  if (streams.empty()) return 0;
  const VertexStream& last = streams.back();
  // Earlier streams count in full. Example: "p|c", capacity 10, count 4 gives 120 + 4·4 = 136
  // bytes.
  return last.start + static_cast<std::size_t>(count) * last.stride;
}

void VertexBuffer::Upload() {
  if (data == nullptr || !dirty) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer.Id());
  // glBufferData reallocates the GPU store on every upload, sized to the filled bytes.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(FilledBytes()), data, GL_STATIC_DRAW);
  dirty = false;
}

void VertexBuffer::ReleaseStore() {
  // count and dirty are left as they are; a later Add reports the missing store.
  std::free(data);
  data = nullptr;
}

void VertexBuffer::Draw() const {
  glBindVertexArray(vertexArray.Id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// AttributeOffset sums across separators, so this matches the store only for single-stream
// declarations.
int VertexBuffer::GetPositionOffset() const { return AttributeOffset(declaration, 'p'); }

int VertexBuffer::GetNormalOffset() const { return AttributeOffset(declaration, 'n'); }

}  // namespace Qel
