/*
 * Measures the time between successive Lap calls in seconds, using the steady clock as its
 * counter.
 */
#include "engine/core/stopwatch.h"

#include <chrono>

namespace Qel {
namespace {

using Clock = std::chrono::steady_clock;
// With a numerator of 1 the period is 1/den seconds, so den is the number of ticks per second.
static_assert(Clock::period::num == 1, "the counter frequency must be a whole number of ticks per second");
constexpr std::uint64_t kCounterFrequency = Clock::period::den;

std::int64_t ReadCounter() { return Clock::now().time_since_epoch().count(); }

}  // namespace

double Stopwatch::Lap() {
  const std::int64_t previous = stamp;
  stamp = ReadCounter();
  // Unsigned subtraction keeps the difference right across a counter wrap. On the first Lap,
  // previous is 0, so it returns the clock's time since its epoch.
  const std::uint64_t ticks = static_cast<std::uint64_t>(stamp) - static_cast<std::uint64_t>(previous);
  return static_cast<double>(ticks) / static_cast<double>(kCounterFrequency);
}

}  // namespace Qel
