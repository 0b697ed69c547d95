#pragma once
#include <cstdint>

namespace Qel {

// Wall-clock milliseconds since the process started, as a 32-bit counter
// (wraps after about 49 days; differences stay correct across the wrap).
std::uint32_t WallClockMilliseconds();

}  // namespace Qel
