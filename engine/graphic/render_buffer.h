#pragma once
// An off-screen render target: one 2D texture that can be attached to a slot
// of the framebuffer object shared by all render buffers. A pass uses its
// buffers (depth at slot 16 first, then colour at slot 0), draws, and finishes
// them (colour first); finishing the last colour target returns drawing to
// the window. The texture is then sampled by later passes.
#include <GL/glew.h>

#include <memory>

#include "engine/graphic/gl_name.h"

namespace Qel {

namespace Graphic::Material {
class Texture;
}

class RenderBuffer {
 public:
  // Slots 0-15: GL_COLOR_ATTACHMENT0-15; 16 depth; 17 stencil; 18 depth-stencil.
  static constexpr int kSlotCount = 19;
  static constexpr int kColourSlotCount = 16;
  static constexpr int kDepthSlot = 16;

  // State shared by all render buffers.
  struct SharedState {
    FramebufferName framebuffer;                    // created with the first render buffer
    const RenderBuffer* attached[kSlotCount] = {};  // whose texture is attached at each slot
    GLenum drawBuffers[kColourSlotCount] = {};      // enabled colour attachments, highest first
    int drawBufferCount = 0;
  };

  // format and componentSize are the TextureDesc codes, e.g.
  // kFormatRgbUnsignedNormalised with kComponent8Bit for GL_RGB8.
  RenderBuffer(int width, int height, int format, int componentSize);
  ~RenderBuffer();
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;

  // Redirects drawing to this buffer at `slot` (0-18). False, with nothing
  // changed, when the buffer has no texture or the slot is out of range; the
  // caller then skips its pass.
  bool UseAsRenderTarget(int slot);
  // Takes this buffer out of the draw list; with no colour target left,
  // drawing returns to the window. Does nothing for a buffer never used.
  void FinishRenderTarget();
  // The texture to sample; null when it could not be created.
  Graphic::Material::Texture* GetTexture() const { return texture.get(); }

  static const SharedState& Shared();
  // Engine shutdown: unbinds and deletes the shared framebuffer, if any.
  // Forgets its attachments, so a later render buffer starts afresh.
  static void DeleteSharedFramebuffer();

 private:
  // Detaches the texture from every slot that holds it and forgets it there.
  void DetachEverywhere();

  std::unique_ptr<Graphic::Material::Texture> texture;
};

}  // namespace Qel
