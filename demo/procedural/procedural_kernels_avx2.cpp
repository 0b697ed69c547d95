// The procedural kernels for AVX2: one register per vector.
// CMakeLists.txt gives this file its instruction-set flags.
namespace Qel {
namespace {

constexpr int kLanes = 8;

}  // namespace
}  // namespace Qel

#include "demo/procedural/procedural_kernels_impl.h"

namespace Qel {

const ProceduralKernels avx2Kernels = MakeKernels();

}  // namespace Qel
