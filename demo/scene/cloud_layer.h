#pragma once
// Turns the frame's terrain image into the final picture with three
// full-screen passes: the clouds, ray-marched through a tiling noise volume
// scrolled by the wind for one texel of each 2 x 2 block of the cloud buffer
// (a quarter of the window size); the blend, which fills in the other texels
// and blends with the previous frames into the cloud buffer; then the sky,
// which composites scene colour, scene depth and the clouds onto the window.
#include <memory>

#include "demo/scene/cloud_history.h"
#include "engine/core/stopwatch.h"
#include "engine/core/vector.h"

namespace Qel {

class RenderBuffer;
class Shader;
namespace Graphic::Material {
class Texture;
}

class CloudLayer {
 public:
  CloudLayer();
  ~CloudLayer();
  CloudLayer(const CloudLayer&) = delete;
  CloudLayer& operator=(const CloudLayer&) = delete;

  // Advances the wind and draws both passes; the window's framebuffer must be
  // current with its depth cleared.
  void Render(const Graphic::Material::Texture* sceneDepth, const Graphic::Material::Texture* sceneColour);
  // Keeps a camera at `position` over the middle of the box, which is
  // 2.2 x farPlane wide; its height range stays.
  void CentreBoxOn(const Vec3& position, float farPlane);
  // Re-makes the cloud buffers for a window of this size and tells the sky
  // pass its new size. A failed allocation is reported and leaves the layer
  // without that buffer, as at construction: without the cloud buffer the
  // cloud pass is skipped, without the history it blends nothing in.
  void MatchWindowSize(int windowWidth, int windowHeight);

  std::unique_ptr<Graphic::Material::Texture> noiseTexture;  // null after a failed upload
  std::unique_ptr<RenderBuffer> marchTarget;                 // half the cloud buffer's size, RGBA32F (MarchBufferSize)
  std::unique_ptr<RenderBuffer> cloudTarget;                 // quarter window size, RGBA8 (CloudBufferSize)
  // The previous frame's cloud buffer, which the cloud pass blends into its
  // own; the two swap after each frame's sky pass.
  std::unique_ptr<RenderBuffer> historyTarget;
  CloudHistory history;  // not valid after a change of size or a frame without the cloud pass
  std::unique_ptr<Shader> cloudProgram;                      // the march; null when it could not be built
  std::unique_ptr<Shader> blendProgram;                      // null when it could not be built
  std::unique_ptr<Shader> skyProgram;                        // null when it could not be built
  float parameterX = 4.6f;
  float parameterY;  // 1 - time of day, set by the scene every frame
  Vec3 windVelocity{2.0f, 0.0f, 2.1f};
  Vec3 colourBright;  // lit cloud colour, set by the scene every frame
  Vec3 colourDark;    // shadowed cloud colour, set by the scene every frame
  Stopwatch stopwatch;  // time between frames, for the wind
  Vec3 windOffset;      // noise scroll, each component kept in [0, 1]
  Vec3 boxMin{-225.0f, 20.0f, -225.0f};
  Vec3 boxMax{225.0f, 80.0f, 225.0f};
  Vec3 boxSize;

 private:
  void MakeCloudTargets(int windowWidth, int windowHeight);
  void SetCloudResolution(int windowWidth, int windowHeight);
  void AdvanceWind();
  void RenderClouds(const Graphic::Material::Texture* sceneDepth);
  // Sets the march's uniforms and draws it into marchTarget on `plane`
  // (null: nothing to draw); false when it drew nothing.
  bool MarchClouds(const CloudHistoryBlend& blend, const Vec3& baseWind, const Vec4* plane);
  void UseBlendProgram(const CloudHistoryBlend& blend);
  void RenderSky(const Graphic::Material::Texture* sceneColour);
};

// The plane through the point 4 x nearPlane ahead of the camera, facing it:
// (n.x, n.y, n.z, w) with n . X + w = 0.
Vec4 CloudPlaneInFrontOf(const Vec3& position, const Vec3& direction, float nearPlane);

// The cloud buffer's width or height for a window's: a quarter, rounded
// down, and at least one pixel, so that a window squeezed to a few pixels
// does not get an empty buffer.
int CloudBufferSize(int windowSize);

// The march buffer's width or height for a window's: half the cloud
// buffer's, rounded up, so that every texel of the cloud buffer has one
// that marches for it.
int MarchBufferSize(int windowSize);

// Brings a wind offset component back into [0, 1] with at most one added or
// subtracted 1: a step of more than 1 stays outside for a frame.
float WrapWindOffset(float v);

}  // namespace Qel
