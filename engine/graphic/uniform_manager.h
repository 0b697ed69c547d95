#pragma once
// The uniform buffer blocks shared by every program: one GL buffer per block
// with a CPU image that writers change and CommitChanges uploads when dirty.
// A block's position in the table is also its binding point:
// Lightening 0, Transformation 1, Object 2.
#include <GL/glew.h>

#include <cstdint>
#include <initializer_list>

#include "engine/core/matrix.h"
#include "engine/graphic/gl_name.h"
#include "engine/graphic/lightening_block.h"
#include "engine/graphic/transformation_block.h"

namespace Qel {

struct UniformBlock {
  explicit UniformBlock(BufferName bufferName) : buffer(std::move(bufferName)) {}
  ~UniformBlock();
  UniformBlock(const UniformBlock&) = delete;
  UniformBlock& operator=(const UniformBlock&) = delete;

  GLuint BufferId() const { return buffer.Id(); }

  bool dirty = false;
  int size = 0;                   // std140 size from the member list; bytes uploaded
  unsigned char* data = nullptr;  // CPU image of `capacity` bytes (owned)
  char name[32] = {};
  int capacity = 0;               // GL_MAX_UNIFORM_BLOCK_SIZE

 private:
  BufferName buffer;
};

// Bits 24-31: block position; bits 0-23: offset in 4-byte words.
using UniformHandle = std::uint32_t;

constexpr UniformHandle MakeUniformHandle(unsigned block, unsigned byteOffset) {
  return (block << 24) | (byteOffset / 4);
}

inline constexpr int kLighteningBlock = 0;
inline constexpr int kTransformationBlock = 1;
inline constexpr int kObjectBlock = 2;
inline constexpr UniformHandle kWorldMatrixHandle = MakeUniformHandle(kObjectBlock, 0);  // 0x2000000

namespace UniformManager {

void Init();
// Adds a block whose members have the given byte sizes (one per array
// element); returns its position, or -1 when the table is full.
int AddBlock(const char* name, std::initializer_list<int> memberSizes);
// Copies m to the addressed place and marks the block dirty; for the Object
// block's world matrix it first derives mWorldView, mWorldViewProjection and
// mInvTransWorldView from the Transformation block's CPU image.
void SetMatrix(UniformHandle handle, const Matrix& m);
// Uploads every dirty block.
void CommitChanges();
void Destroy();

int BlockCount();
UniformBlock* GetBlock(int position);
// The Transformation block's image, typed; null before Init, after Destroy or
// when the image could not be allocated. Writers mark the block dirty.
TransformationBlock* TransformationImage();
// The Lightening block's image, typed, under the same conditions.
LighteningBlock* LighteningImage();

}  // namespace UniformManager
}  // namespace Qel
