#pragma once
// Splits work over the processor's cores with plain threads.
#include <functional>

namespace Qel {

// Calls work(first, end) on contiguous, disjoint ranges covering [0, count),
// one range per hardware thread, and returns once all of them are done:
// true when every call returned true. The calling thread takes the first
// range itself; when a thread cannot be started (no memory, no threads left)
// the calling thread takes that range and every later one.
bool ForEachRangeInParallel(int count, const std::function<bool(int first, int end)>& work);

}  // namespace Qel
