#include "engine/graphic/render_buffer.h"

#include <new>

#include "engine/core/gl_error_log.h"
#include "engine/core/log.h"
#include "engine/graphic/texture.h"
#include "engine/window/window_metrics.h"

namespace Qel {
namespace {

using Graphic::Material::Texture;
using Graphic::Material::TextureDesc;

RenderBuffer::SharedState shared;

GLenum SlotAttachment(int slot) {
  constexpr GLenum kNonColourAttachments[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT, GL_DEPTH_STENCIL_ATTACHMENT};
  if (slot < RenderBuffer::kColourSlotCount) return GL_COLOR_ATTACHMENT0 + slot;
  return kNonColourAttachments[slot - RenderBuffer::kColourSlotCount];
}

void AttachTexture(GLenum attachment, const Texture& texture) {
  switch (texture.target) {
    case GL_TEXTURE_1D:
      glFramebufferTexture1D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_1D, texture.TextureId(), 0);
      break;
    case GL_TEXTURE_2D:
      glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture.TextureId(), 0);
      break;
    case GL_TEXTURE_3D:
      glFramebufferTexture3D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_3D, texture.TextureId(), 0, 0);
      break;
    default:  // cube maps are not attached
      break;
  }
}

// Inserts the attachment unless listed, keeping the list in descending order.
void AddDrawBuffer(GLenum attachment) {
  int position = shared.drawBufferCount;
  for (int i = 0; i < shared.drawBufferCount; ++i) {
    if (shared.drawBuffers[i] == attachment) return;
    if (shared.drawBuffers[i] < attachment && position == shared.drawBufferCount) position = i;
  }
  for (int i = shared.drawBufferCount; i > position; --i) shared.drawBuffers[i] = shared.drawBuffers[i - 1];
  shared.drawBuffers[position] = attachment;
  ++shared.drawBufferCount;
}

// Removes the first entry equal to the attachment; true if there was one.
bool RemoveDrawBuffer(GLenum attachment) {
  for (int i = 0; i < shared.drawBufferCount; ++i) {
    if (shared.drawBuffers[i] != attachment) continue;
    for (int j = i + 1; j < shared.drawBufferCount; ++j) shared.drawBuffers[j - 1] = shared.drawBuffers[j];
    --shared.drawBufferCount;
    return true;
  }
  return false;
}

// Once a target is finished: back to the window when no colour target is
// left, otherwise draw to the remaining ones.
void ApplyDrawListAfterFinish() {
  if (shared.drawBufferCount == 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowMetrics.windowWidth, windowMetrics.windowHeight);
  } else {
    glDrawBuffers(shared.drawBufferCount, shared.drawBuffers);
  }
}

}  // namespace

RenderBuffer::RenderBuffer(int width, int height, int format, int componentSize) {
  texture.reset(new (std::nothrow) Texture());
  if (texture == nullptr) {
    LogError("[RenderBuffer] Cannot create texture for render buffer.");
  } else {
    TextureDesc desc;
    desc.levels = 1;
    desc.generateMipmaps = false;
    desc.componentSize = componentSize;
    desc.format = format;
    desc.dimension = 2;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    // A failed load is reported by Load; the buffer keeps its (empty) texture.
    texture->Load(desc, "Render Buffer");
  }
  if (shared.framebuffer.Id() == 0) shared.framebuffer = GenerateName<FramebufferName>(glGenFramebuffers);
}

RenderBuffer::~RenderBuffer() { DetachEverywhere(); }

void RenderBuffer::DetachEverywhere() {
  // Left attached, the deleted texture would keep its memory and still limit
  // the framebuffer's render area, and a later buffer at the same address
  // would be taken for this one and not attached at all.
  GLint previousFramebuffer = 0;
  bool framebufferBound = false;
  bool drawListShrank = false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (shared.attached[slot] != this) continue;
    if (!framebufferBound) {
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, shared.framebuffer.Id());
      framebufferBound = true;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, SlotAttachment(slot), GL_TEXTURE_2D, 0, 0);
    shared.attached[slot] = nullptr;
    if (slot < kColourSlotCount && RemoveDrawBuffer(SlotAttachment(slot))) drawListShrank = true;
  }
  if (!framebufferBound) return;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  // Destroyed in the middle of a pass: as if it had been finished.
  if (drawListShrank) ApplyDrawListAfterFinish();
}

bool RenderBuffer::UseAsRenderTarget(int slot) {
  if (slot < 0 || slot >= kSlotCount) {
    LogError("[RenderBuffer::UseAsRenderTarget] Slot %d is out of range (0 to %d).", slot, kSlotCount - 1);
    return false;
  }
  if (texture == nullptr) {
    LogError("[RenderBuffer::UseAsRenderTarget] The render buffer has no texture.");
    return false;
  }
  if (shared.drawBufferCount == 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, shared.framebuffer.Id());
    LogGLError("[RenderBuffer::UseAsRenderTarget] glBindFramebuffer failed.");
    glViewport(0, 0, texture->width, texture->height);
  }
  const GLenum attachment = SlotAttachment(slot);
  if (shared.attached[slot] != this) {
    shared.attached[slot] = this;
    AttachTexture(attachment, *texture);
    LogGLError("[RenderBuffer::UseAsRenderTarget] glFramebufferTexture failed.");
  }
  if (slot < kColourSlotCount) {
    AddDrawBuffer(attachment);
    glDrawBuffers(shared.drawBufferCount, shared.drawBuffers);
    LogGLError("[RenderBuffer::UseAsRenderTarget] glDrawBuffers failed.");
  }
  return true;
}

void RenderBuffer::FinishRenderTarget() {
  int slot = 0;
  while (slot < kSlotCount && shared.attached[slot] != this) ++slot;
  if (slot == kSlotCount) return;
  RemoveDrawBuffer(SlotAttachment(slot));
  ApplyDrawListAfterFinish();
}

const RenderBuffer::SharedState& RenderBuffer::Shared() { return shared; }

void RenderBuffer::DeleteSharedFramebuffer() {
  if (shared.framebuffer.Id() == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  shared = SharedState{};  // deletes the framebuffer
}

}  // namespace Qel
