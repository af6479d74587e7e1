// Prints the programs that fuzz inputs decode to, and whether they keep every property, so that
// a finding can be read, minimised by hand and turned into a regression test.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/planner_cases.h"

int main(int argc, char** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
    const korvath::fuzzing::PlannerCase c = korvath::fuzzing::DecodeCase(bytes.data(), bytes.size());
    const std::string failure = korvath::fuzzing::CheckCase(c);
    std::printf("== %s\n%s%s\n", argv[i], korvath::fuzzing::Describe(c).c_str(),
                failure.empty() ? "all properties hold" : ("FAILED: " + failure).c_str());
    failures += failure.empty() ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
