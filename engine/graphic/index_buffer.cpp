/*
 * Keeps a CPU copy of 32-bit indices that Add fills up to a fixed capacity. Upload sends that copy
 * to a GL element array buffer when it is dirty. ReleaseStore frees the copy; after that, Upload
 * does nothing and Add only logs an error.
 */
#include "engine/graphic/index_buffer.h"

#include <cstdlib>

#include "engine/core/log.h"

namespace Qel {

IndexBuffer::IndexBuffer(int indexCapacity, int range) : capacity(indexCapacity), indexRange(range) {
  assert(capacity >= 0 && "an index buffer's capacity cannot be negative");
  buffer = GenerateName<BufferName>(glGenBuffers);
  const std::size_t storeBytes = static_cast<std::size_t>(indexSize) * static_cast<std::size_t>(capacity);
  // A capacity of 0 allocates nothing. A failed allocation is reported by CheckedAlloc.
  if (storeBytes != 0) data = static_cast<std::uint32_t*>(CheckedAlloc(storeBytes));
}

IndexBuffer::~IndexBuffer() {
  // The element array binding is cleared before the buffer name is deleted.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  buffer.Reset();
  std::free(data);
}

void IndexBuffer::Add(std::uint32_t value) {
  // The full check runs first, so a full buffer that has been released reports that it is full.
  if (count == capacity) {
    LogError("[IndexBuffer::Add] Index buffer full (capacity: %d). Add has no effect.", capacity);
    return;
  }
  if (data == nullptr) {
    LogError("[IndexBuffer::Add] Index buffer has no store (released or not allocated). Add has no effect.");
    return;
  }
  const int position = count;
  ++count;
  Set(position, value);
}

void IndexBuffer::Upload() {
  if (data == nullptr || !dirty) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.Id());
  // Only the count indices added so far are sent, not the full capacity.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexSize) * count, data, GL_STATIC_DRAW);
  dirty = false;
}

void IndexBuffer::ReleaseStore() {
  std::free(data);
  data = nullptr;
}

}  // namespace Qel
