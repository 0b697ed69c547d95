#pragma once
// A GL element buffer with a CPU store of fixed capacity, filled with Add or
// Set. Indices are 32-bit unsigned: the only element type the system uses.
// Main thread only.
#include <GL/glew.h>

#include <cassert>
#include <cstdint>

#include "engine/graphic/gl_name.h"

namespace Qel {

class IndexBuffer {
 public:
  // `indexRange`: the range of index values the buffer is made for.
  IndexBuffer(int capacity, int indexRange);
  ~IndexBuffer();
  IndexBuffer(const IndexBuffer&) = delete;
  IndexBuffer& operator=(const IndexBuffer&) = delete;

  // Appends one index. Reports and does nothing when the buffer is full or
  // has no store.
  void Add(std::uint32_t value);
  // Marks the first `indexCount` indices of the store as filled after the
  // caller has written them into `data` directly.
  void SetFilledCount(int indexCount) {
    assert(data != nullptr && indexCount >= 0 && indexCount <= capacity &&
           "the filled count must lie within the store's capacity");
    count = indexCount;
    dirty = true;
  }

  std::uint32_t Get(int position) const {
    assert(data != nullptr && position >= 0 && position < capacity && "index position outside the store");
    return data[position];
  }
  void Set(int position, std::uint32_t value) {
    assert(data != nullptr && position >= 0 && position < capacity && "index position outside the store");
    data[position] = value;
    dirty = true;
  }

  // Sends the filled part of the store when it is held and dirty. Leaves the
  // buffer bound to GL_ELEMENT_ARRAY_BUFFER.
  void Upload();
  // Frees the CPU store; later uploads do nothing.
  void ReleaseStore();

  GLuint BufferId() const { return buffer.Id(); }

  int capacity = 0;
  int count = 0;
  GLenum indexType = GL_UNSIGNED_INT;
  int indexSize = sizeof(std::uint32_t);
  int indexRange = 0;
  std::uint32_t* data = nullptr;  // capacity indices, or null
  bool dirty = true;

 private:
  BufferName buffer;
};

}  // namespace Qel
