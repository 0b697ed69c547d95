// The procedural kernels for AVX-512 (F, DQ, BW, VL): one register per vector.
// CMakeLists.txt gives this file its instruction-set flags.
namespace Qel {
namespace {

constexpr int kLanes = 16;

}  // namespace
}  // namespace Qel

#include "demo/procedural/procedural_kernels_impl.h"

namespace Qel {

const ProceduralKernels avx512Kernels = MakeKernels();

}  // namespace Qel
