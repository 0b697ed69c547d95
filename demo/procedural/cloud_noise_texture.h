#pragma once
// The cloud noise volume as a GPU texture.
#include <memory>

namespace Qel {

namespace Graphic::Material {
class Texture;
}

// Builds and uploads the "Cloud Noise" 3D texture (GL_R8, mipmapped).
// Returns null, after Texture::Load has logged why, when the upload fails.
std::unique_ptr<Graphic::Material::Texture> BuildCloudNoiseVolume();

}  // namespace Qel
