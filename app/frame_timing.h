#pragma once
// Re-arm arithmetic of the two periodic loops: each subtracts its own work
// time from its period so the rate holds while the work fits.

namespace Qel {

inline constexpr double kFramePeriodMs = 16.766666;
inline constexpr int kUpdatePeriodMs = 12;

// Delay until the next redraw tick: the rest of the frame period, truncated
// toward zero to whole milliseconds, never negative.
constexpr int RedrawDelayMs(double elapsedSeconds) {
  const int delay = static_cast<int>(kFramePeriodMs - elapsedSeconds * 1000.0);
  return delay > 0 ? delay : 0;
}

// Pause after one update pass: the work time is truncated first, then
// subtracted from the period, never negative.
constexpr int UpdatePauseMs(double elapsedSeconds) {
  const int pause = kUpdatePeriodMs - static_cast<int>(elapsedSeconds * 1000.0);
  return pause > 0 ? pause : 0;
}

}  // namespace Qel
