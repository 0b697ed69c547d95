#pragma once
// Run-time choice of the instruction set for the procedural kernels: one
// binary runs on every x86-64 processor and uses AVX-512 or AVX2 where the
// processor (and the operating system) support them.

namespace Qel {

struct ProceduralKernels;

enum class SimdPath { kBaseline, kAvx2, kAvx512 };

inline constexpr SimdPath kAllSimdPaths[] = {SimdPath::kBaseline, SimdPath::kAvx2, SimdPath::kAvx512};

const char* SimdPathName(SimdPath path);

bool CpuSupports(SimdPath path);

// The widest path this processor supports.
SimdPath BestSimdPath();

// The path the kernels run on: BestSimdPath unless UseSimdPath chose another.
SimdPath ActiveSimdPath();

// Makes the kernels run on `path` (tests and benchmarks compare the paths);
// the processor must support it. Main thread only.
void UseSimdPath(SimdPath path);

const ProceduralKernels& ActiveKernels();

}  // namespace Qel
