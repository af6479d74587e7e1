// The benchmark binary's entry: Google Benchmark's flags, plus --scale to also queue a 100 000-move
// program at once, skipping settled corners and walking them all, and to feed AddMove with
// 100 000 moves queued (the whole walk runs for minutes and such a queue takes about 1 GB, so
// these are left out unless asked for).

#include <cstring>
#include <vector>

#include "bench/bench_support.h"

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool scale = false;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--scale") == 0)
      scale = true;
    else
      args.push_back(argv[i]);
  }
  if (scale) korvath::bench::RegisterLargeScaleBenchmarks();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
