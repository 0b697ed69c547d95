#include "engine/graphic/uniform_manager.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iterator>
#include <new>

#include "engine/core/gl_error_log.h"
#include "engine/core/log.h"
#include "engine/core/make_unique_or_null.h"
#include "engine/graphic/render_state.h"
#include "engine/graphic/uniform_layout.h"

namespace Qel {

UniformBlock::~UniformBlock() { std::free(data); }

namespace UniformManager {
namespace {

std::unique_ptr<std::unique_ptr<UniformBlock>[]> blocks;  // maxBlocks entries
int blockCount = 0;
int maxBlocks = 0;
int maxBlockSize = 0;

constexpr int kMatrixBytes = sizeof(Matrix);
constexpr int kLightCount = kLighteningLightCount;
constexpr int kLightBytes = sizeof(LightImage);

// int iNumLights, then SLight L[64].
constexpr std::array<int, 1 + kLightCount> LighteningMembers() {
  std::array<int, 1 + kLightCount> sizes{};
  sizes[0] = 4;
  for (int i = 1; i <= kLightCount; ++i) sizes[i] = kLightBytes;
  return sizes;
}

// vec3 members take 12 bytes: a following float shares their row.
constexpr int kTransformationMembers[] = {64, 64, 64, 64, 12, 12, 4, 12, 4};

constexpr int BlockSize(const int* memberSizes, std::size_t memberCount) {
  int size = 0;
  for (std::size_t i = 0; i < memberCount; ++i) size = UniformLayout::AppendMember(size, memberSizes[i]);
  return size;
}
static_assert(BlockSize(LighteningMembers().data(), 1 + kLightCount) == sizeof(LighteningBlock),
              "the member list packs into the typed image");
static_assert(BlockSize(kTransformationMembers, std::size(kTransformationMembers)) == sizeof(TransformationBlock),
              "the member list packs into the typed image");

GLint QueryLimit(GLenum limit) {
  GLint value = 0;
  glGetIntegerv(limit, &value);
  return value;
}

int AddBlockWithMembers(const char* name, const int* memberSizes, std::size_t memberCount) {
  if (blockCount >= maxBlocks) {
    LogFatal("[UniformManager::AddBlock] Maximum number of Uniform Buffer Objects reached!");
    return -1;
  }
  // Without the table or the block (reported) the slot stays empty, so the
  // later blocks keep their positions and binding points.
  if (blocks == nullptr) return blockCount++;
  auto block = MakeUniqueOrNull<UniformBlock>(GenerateName<BufferName>(glGenBuffers));
  if (block == nullptr) return blockCount++;
  block->dirty = false;
  block->size = 0;
  block->data = static_cast<unsigned char*>(CheckedAlloc(maxBlockSize));
  block->capacity = maxBlockSize;
  std::snprintf(block->name, sizeof block->name, "%s", name);

  // Through the cache: a block added after a commit would otherwise leave the
  // cache naming the previous buffer, and the next upload would land here.
  RenderState::BindUniformBuffer(block->BufferId());
  glBufferData(GL_UNIFORM_BUFFER, maxBlockSize, nullptr, GL_STREAM_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, blockCount, block->BufferId());

  const int position = blockCount;
  UniformBlock& added = *block;
  blocks[blockCount++] = std::move(block);

  for (std::size_t i = 0; i < memberCount; ++i) {
    added.size = UniformLayout::AppendMember(added.size, memberSizes[i]);
    if (added.size > added.capacity) LogFatal("Maximum Uniform Buffer size exceeded!");
  }
  return position;
}

}  // namespace

void Init() {
  blockCount = 0;
  maxBlocks = UniformLayout::UsableBlockCount(QueryLimit(GL_MAX_VERTEX_UNIFORM_BLOCKS),
                                              QueryLimit(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
                                              QueryLimit(GL_MAX_GEOMETRY_UNIFORM_BLOCKS));
  LogInfo("[UniformManager::Init] Minimum number of supported Uniform Buffer Objects: %d", maxBlocks);
  maxBlockSize = QueryLimit(GL_MAX_UNIFORM_BLOCK_SIZE);
  LogInfo("[UniformManager::Init] Supported size of a Uniform Buffer Object: %d", maxBlockSize);

  assert(blocks == nullptr && "UniformManager::Init called twice without Destroy");
  blocks.reset(new (std::nothrow) std::unique_ptr<UniformBlock>[maxBlocks]);
  if (blocks == nullptr) LogOutOfMemory(static_cast<long long>(sizeof(std::unique_ptr<UniformBlock>)) * maxBlocks);

  static constexpr std::array<int, 1 + kLightCount> kLightening = LighteningMembers();
  const int lightening = AddBlockWithMembers("Lightening", kLightening.data(), kLightening.size());
  if (UniformBlock* block = GetBlock(lightening); block != nullptr && block->data != nullptr) {
    new (block->data) LighteningBlock();
  }
  const int transformation =
      AddBlockWithMembers("Transformation", kTransformationMembers, std::size(kTransformationMembers));
  if (UniformBlock* block = GetBlock(transformation); block != nullptr && block->data != nullptr) {
    new (block->data) TransformationBlock();
  }
  AddBlock("Object", {64, 64, 64, 64, 24, 12});
}

int AddBlock(const char* name, std::initializer_list<int> memberSizes) {
  return AddBlockWithMembers(name, memberSizes.begin(), memberSizes.size());
}

void SetMatrix(UniformHandle handle, const Matrix& m) {
  if (handle == kWorldMatrixHandle) {
    if (const TransformationBlock* camera = TransformationImage(); camera != nullptr) {
      const Matrix worldView = Multiply(m, camera->mView);
      SetMatrix(handle + 16, worldView);
      SetMatrix(handle + 32, Multiply(worldView, camera->mProjection));
      SetMatrix(handle + 48, Transpose(Inverse(worldView)));
    }
  }
  const int position = static_cast<int>(handle >> 24);
  UniformBlock* block = GetBlock(position);
  // A slot left empty (its allocation failed and was reported) takes no writes.
  if (block == nullptr && position >= 0 && position < blockCount) return;
  const int byteOffset = 4 * static_cast<int>(handle & 0xFFFFFF);
  if (block == nullptr || byteOffset + kMatrixBytes > block->capacity) {
    LogError("[UniformManager::SetMatrix] Uniform handle 0x%08X addresses no place inside a block.", handle);
    return;
  }
  // A block without an image (its allocation failed and was reported) takes no writes.
  if (block->data == nullptr) return;
  std::memcpy(block->data + byteOffset, m.m, kMatrixBytes);
  block->dirty = true;
}

void CommitChanges() {
  for (int i = 0; i < blockCount; ++i) {
    UniformBlock* block = GetBlock(i);
    if (block == nullptr || !block->dirty) continue;
    if (block->data != nullptr) {
      RenderState::BindUniformBuffer(block->BufferId());
      // A block whose members overran the maximum size (reported when it was
      // added) uploads only what its image and its buffer hold.
      glBufferSubData(GL_UNIFORM_BUFFER, 0, std::min(block->size, block->capacity), block->data);
      glFlush();
      LogGLError("[UniformManager::CommitChanges]");
    }
    block->dirty = false;
  }
}

void Destroy() {
  if (blocks == nullptr) return;
  // The render state's cached binding is left alone: at shutdown
  // ResetBindings has already cleared it.
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  // In table order: each block frees its image and deletes its buffer.
  for (int i = 0; i < maxBlocks; ++i) blocks[i].reset();
  blocks.reset();
  blockCount = 0;
  maxBlocks = 0;
  maxBlockSize = 0;
}

int BlockCount() { return blockCount; }

UniformBlock* GetBlock(int position) {
  return blocks != nullptr && position >= 0 && position < blockCount ? blocks[position].get() : nullptr;
}

TransformationBlock* TransformationImage() {
  UniformBlock* block = GetBlock(kTransformationBlock);
  if (block == nullptr || block->data == nullptr) return nullptr;
  return std::launder(reinterpret_cast<TransformationBlock*>(block->data));
}

LighteningBlock* LighteningImage() {
  UniformBlock* block = GetBlock(kLighteningBlock);
  if (block == nullptr || block->data == nullptr) return nullptr;
  return std::launder(reinterpret_cast<LighteningBlock*>(block->data));
}

}  // namespace UniformManager
}  // namespace Qel
