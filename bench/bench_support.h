#pragma once

// Helpers shared by the benchmark sources of one binary.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstddef>
#include <string>

namespace korvath::bench {

// A counter shown as time per item (seconds with an SI prefix: "41.3n" is 41.3 ns).
inline benchmark::Counter PerItem(double items) {
  return benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Page faults of this process so far. Queuing touches fresh storage, and on a virtual machine a
// fault can cost more than planning a move: the figure tells storage costs from planning costs.
inline double MinorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// Registers the queue-scale benchmarks whose largest size runs for minutes; main() calls it only
// when asked to with --scale.
void RegisterLargeScaleBenchmarks();

}  // namespace korvath::bench
