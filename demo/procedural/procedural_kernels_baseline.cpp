// The procedural kernels for the x86-64 baseline (SSE2): one register per vector.
// CMakeLists.txt gives this file its instruction-set flags.
namespace Qel {
namespace {

constexpr int kLanes = 4;

}  // namespace
}  // namespace Qel

#include "demo/procedural/procedural_kernels_impl.h"

namespace Qel {

const ProceduralKernels baselineKernels = MakeKernels();

}  // namespace Qel
