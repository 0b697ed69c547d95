#pragma once
// The median of a benchmark's samples: one slow sample on a shared machine
// does not move it, where it would move a mean.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace Qel::Bench {

// The upper median of a non-empty set of samples.
inline double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace Qel::Bench
