#pragma once
// The nearest-rank percentile of the benches' latency samples.
#include <algorithm>
#include <cstddef>
#include <vector>

inline double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(index, samples.size() - 1)];
}
