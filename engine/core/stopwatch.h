#pragma once
#include <cstdint>

namespace Qel {

// Lap timer on the monotonic high-resolution clock. Timing an interval takes
// two laps: the first starts it, the second returns the seconds since then and
// starts the next interval at the same instant.
class Stopwatch {
 public:
  double Lap();

 private:
  std::int64_t stamp = 0;  // counter reading taken at the previous Lap
};

}  // namespace Qel
