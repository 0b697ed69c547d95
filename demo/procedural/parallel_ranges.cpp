/*
 * Runs a range function on contiguous parts of [0, count) over plain threads; the calling thread
 * takes part 0 and every part no helper could be started for.
 */
#include "demo/procedural/parallel_ranges.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "engine/core/log.h"

namespace Qel {

bool ForEachRangeInParallel(int count, const std::function<bool(int first, int end)>& work) {
  if (count <= 0) return true;
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, count);
  auto rangeStart = [&](int part) {
    // Widened so count * part cannot overflow: count 64 over 6 threads starts the parts at 0, 10,
    // 21, 32, 42, 53 and ends at 64.
    return static_cast<int>(static_cast<long long>(count) * part / threads);
  };
  // Atomic because helpers may clear it at the same time; nothing sets it back to true.
  std::atomic<bool> allDone{true};
  auto runPart = [&](int part) {
    if (!work(rangeStart(part), rangeStart(part + 1))) allDone = false;
  };
  std::vector<std::thread> helpers;
  int started = 1;  // parts 1 ... started - 1 run on helpers
  try {
    helpers.reserve(static_cast<std::size_t>(threads - 1));
    for (; started < threads; ++started) helpers.emplace_back(runPart, started);
  } catch (const std::exception& failure) {
    // std::bad_alloc or std::system_error: nothing was started for this part.
    LogError("[ForEachRangeInParallel] Could not start a thread (%s); the calling thread takes its work.",
             failure.what());
  }
  runPart(0);
  // Parts from the first one that failed to start run here in turn, after part 0.
  for (int part = started; part < threads; ++part) runPart(part);
  for (std::thread& helper : helpers) helper.join();
  return allDone;
}

}  // namespace Qel
