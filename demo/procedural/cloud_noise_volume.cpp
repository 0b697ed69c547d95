#include "demo/procedural/cloud_noise_volume.h"

#include "demo/procedural/parallel_ranges.h"
#include "demo/procedural/procedural_kernels.h"
#include "demo/procedural/simd_path.h"

namespace Qel {

void FillCloudNoiseVolume(unsigned char* texels) {
  const ProceduralKernels& kernels = ActiveKernels();
  ForEachRangeInParallel(kCloudVolumeDepth, [&](int firstSlice, int endSlice) {
    kernels.cloudSlices(texels, firstSlice, endSlice);
  });
}

}  // namespace Qel
