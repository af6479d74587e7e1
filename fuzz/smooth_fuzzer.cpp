// libFuzzer entry for the limit-keeping planner: every input decodes to a tour (limits over decades,
// corners of every angle, moves from micrometres to metres, further axes), which runs queued and
// streamed a few moves ahead. Every limit must hold as the motion report measures it, and the run
// must end exactly on its last target.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include <korvath/analysis/motion_report.h>
#include <korvath/smooth/smooth_planner.h>
#include "fuzz/planner_cases.h"
#include "fuzz/report_check.h"

namespace {

std::string CheckSmooth(const korvath::TourRequest& request, std::size_t window,
                        std::size_t rows = korvath::fuzzing::kReportRows) {
  korvath::SmoothPlanner planner;
  korvath::MotionAnalysis analysis(korvath::ReportSettings{.rowsKept = rows});
  korvath::AxisPosition last;
  bool sampled = false;
  const auto sink = [&](const auto& item) {
    analysis(item);
    if constexpr (std::is_same_v<std::decay_t<decltype(item)>, korvath::MotionSample>) {
      last = item.position;
      sampled = true;
    }
  };
  const korvath::TourOutcome outcome = korvath::StreamTour(planner, request, window, sink);
  const std::string where = "smooth, window " + std::to_string(window) + ": ";
  // Valid tours may be refused for their length alone.
  if (!outcome.ok()) return outcome.error.find("samples") != std::string::npos ? "" : where + outcome.error;
  const korvath::MotionReport report = analysis.Finish();
  // Each violation is judged against the rounding where it lies: a run with more of them than the
  // report kept is measured again, keeping them all.
  if (report.totals.violations > report.violations.size() && rows < report.totals.violations)
    return CheckSmooth(request, window, report.totals.violations);
  if (std::string broken = korvath::fuzzing::LimitsBroken(report); !broken.empty()) return where + broken;
  if (!sampled || outcome.movesQueued == 0) return {};
  if (std::string off = korvath::fuzzing::EndsOffTarget(last, request.targets.back()); !off.empty()) return where + off;
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvath::fuzzing::PlannerCase c = korvath::fuzzing::DecodeCase(data, size);
  if (!c.tourInputsValid || korvath::CheckTourInputs(c.tour).subject != korvath::TourCheck::Subject::None) return 0;
  for (std::size_t window : {std::size_t{0}, std::size_t{3}}) {
    const std::string failure = CheckSmooth(c.tour, window);
    if (!failure.empty()) {
      std::fprintf(stderr, "\nPROPERTY FAILED: %s\n%s", failure.c_str(), korvath::fuzzing::Describe(c).c_str());
      std::abort();
    }
  }
  return 0;
}
