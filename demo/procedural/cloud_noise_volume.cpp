/*
 * Fills the cloud volume by handing disjoint ranges of z slices, one per thread, to the
 * cloudSlices kernel of the table ActiveKernels returns.
 */
#include "demo/procedural/cloud_noise_volume.h"

#include "demo/procedural/parallel_ranges.h"
#include "demo/procedural/procedural_kernels.h"
#include "demo/procedural/simd_path.h"

namespace Qel {

bool FillCloudNoiseVolume(unsigned char* texels) {
  const ProceduralKernels& kernels = ActiveKernels();
  return ForEachRangeInParallel(kCloudVolumeDepth, [&](int firstSlice, int endSlice) {
    return kernels.cloudSlices(texels, firstSlice, endSlice);
  });
}

}  // namespace Qel
