/*
 * Chooses at run time which of three kernel tables the procedural code runs, based on what the
 * processor reports. The choice lives in two file-scope variables: ActiveSimdPath and
 * ActiveKernels settle it on first use with BestSimdPath, unless UseSimdPath set it earlier.
 * Nothing guards these variables, so the first choice must be made on one thread. CpuSupports asks
 * the processor through compiler builtins.
 */
#include "demo/procedural/simd_path.h"

#include <cassert>

#include "demo/procedural/procedural_kernels.h"

namespace Qel {
namespace {

bool pathChosen = false;
SimdPath activePath = SimdPath::kBaseline;

}  // namespace

const char* SimdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::kAvx512:
      return "AVX-512";
    case SimdPath::kAvx2:
      return "AVX2";
    case SimdPath::kBaseline:
      break;
  }
  // The baseline path is reported as SSE2.
  return "SSE2";
}

bool CpuSupports(SimdPath path) {
  // Also false when the operating system does not save the wider registers.
  __builtin_cpu_init();
  switch (path) {
    case SimdPath::kAvx512:
      // All four AVX-512 subsets must be present.
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    case SimdPath::kAvx2:
      return __builtin_cpu_supports("avx2");
    case SimdPath::kBaseline:
      break;
  }
  return true;
}

// The widest path is checked first, so a processor with AVX-512 never falls back to AVX2.
SimdPath BestSimdPath() {
  if (CpuSupports(SimdPath::kAvx512)) return SimdPath::kAvx512;
  if (CpuSupports(SimdPath::kAvx2)) return SimdPath::kAvx2;
  return SimdPath::kBaseline;
}

SimdPath ActiveSimdPath() {
  if (!pathChosen) UseSimdPath(BestSimdPath());
  return activePath;
}

void UseSimdPath(SimdPath path) {
  assert(CpuSupports(path) && "this processor cannot run the requested SIMD path");
  activePath = path;
  pathChosen = true;
}

const ProceduralKernels& ActiveKernels() {
  switch (ActiveSimdPath()) {
    case SimdPath::kAvx512:
      return avx512Kernels;
    case SimdPath::kAvx2:
      return avx2Kernels;
    case SimdPath::kBaseline:
      break;
  }
  return baselineKernels;
}

}  // namespace Qel
