#include "demo/procedural/parallel_ranges.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace Qel {

void ForEachRangeInParallel(int count, const std::function<void(int first, int end)>& work) {
  if (count <= 0) return;
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, count);
  auto rangeStart = [&](int part) {
    return static_cast<int>(static_cast<long long>(count) * part / threads);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(threads - 1));
  std::vector<int> leftOver;
  for (int part = 1; part < threads; ++part) {
    try {
      helpers.emplace_back(work, rangeStart(part), rangeStart(part + 1));
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  work(0, rangeStart(1));
  for (int part : leftOver) work(rangeStart(part), rangeStart(part + 1));
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace Qel
