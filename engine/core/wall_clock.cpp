/*
 * Milliseconds measured from a steady-clock reading taken during static initialisation.
 */
#include "engine/core/wall_clock.h"

#include <chrono>

namespace Qel {
namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point processStart = Clock::now();

}  // namespace

std::uint32_t WallClockMilliseconds() {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - processStart);
  // Narrowing to 32 bits keeps the count modulo 2^32, which gives the wraparound.
  return static_cast<std::uint32_t>(elapsed.count());
}

}  // namespace Qel
