#pragma once
// Splits work over the processor's cores with plain threads.
#include <functional>

namespace Qel {

// Calls work(first, end) on contiguous, disjoint ranges covering [0, count),
// one range per hardware thread, and returns once all of them are done. The
// calling thread takes the first range itself; a thread that cannot be
// started leaves its range to the calling thread.
void ForEachRangeInParallel(int count, const std::function<void(int first, int end)>& work);

}  // namespace Qel
