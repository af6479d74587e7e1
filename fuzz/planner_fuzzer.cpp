// libFuzzer entry: every input is an odd machine program run through the tour and then through a
// re-used planner; a broken property aborts with the case spelled out for a regression test.

#include <cstdio>
#include <cstdlib>

#include "fuzz/planner_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvath::fuzzing::PlannerCase c = korvath::fuzzing::DecodeCase(data, size);
  const std::string failure = korvath::fuzzing::CheckCase(c);
  if (!failure.empty()) {
    std::fprintf(stderr, "\nPROPERTY FAILED: %s\n%s", failure.c_str(), korvath::fuzzing::Describe(c).c_str());
    std::abort();
  }
  return 0;
}
