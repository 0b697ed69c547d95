#pragma once
// The packing rules of the uniform manager, free of OpenGL so they can be
// checked on their own.
#include <algorithm>

namespace Qel::UniformLayout {

inline constexpr int kRowBytes = 16;
inline constexpr int kBlockCountCap = 256;

// Block size after appending a member of `memberSize` bytes to a block of
// `blockSize` bytes. A member never straddles a 16-byte row: when it does not
// fit into what is left of a started row it begins on the next one.
constexpr int AppendMember(int blockSize, int memberSize) {
  const int rowBytesLeft = kRowBytes - blockSize % kRowBytes;
  if (rowBytesLeft < memberSize && rowBytesLeft != kRowBytes) blockSize += rowBytesLeft;
  return blockSize + memberSize;
}

// The number of blocks every program stage can use, capped at 256.
constexpr int UsableBlockCount(int vertexBlocks, int fragmentBlocks, int geometryBlocks) {
  return std::min({vertexBlocks, fragmentBlocks, geometryBlocks, kBlockCountCap});
}

}  // namespace Qel::UniformLayout
