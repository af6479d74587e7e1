// libFuzzer entry for the limit-keeping planner on curves: every input decodes to a program of
// lines, arcs (every plane and hand, whole circles, helices, A turning) and runs of short lines,
// which CurveFitSource fits into splines as korvath-tour does, under limits over decades. It runs
// queued whole and streamed a few moves ahead. Every limit must hold as the motion report
// measures it, and every run must end exactly on its last target.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include <korvath/analysis/motion_report.h>
#include <korvath/fit/curve_fit_source.h>
#include <korvath/smooth/smooth_planner.h>
#include <korvath/tour/tour.h>
#include "fuzz/curve_cases.h"
#include "fuzz/report_check.h"

namespace {

// Keeps one input's stepping short (10 s of motion, run twice, about 0.1 s under the sanitizers),
// so that a share of a minute tries many programs; a longer run ends with the sample bound.
constexpr std::size_t kMaxSamples = 10'000;

std::string CheckRun(const korvath::fuzzing::CurveCase& c, std::size_t window,
                     std::size_t rows = korvath::fuzzing::kReportRows) {
  korvath::SmoothPlanner planner({c.tolerance});
  korvath::MoveList list(c.moves);
  korvath::FitSettings fit;
  fit.tolerance = c.tolerance;
  korvath::CurveFitSource source(list, fit);
  korvath::TourRequest request;
  request.limits = c.limits;
  request.maxSamples = kMaxSamples;
  korvath::MotionAnalysis analysis(korvath::ReportSettings{.rowsKept = rows});
  korvath::AxisPosition last;
  bool sampled = false;
  std::uint64_t lastMove = 0;
  std::vector<double> feedrates;  // of every move that has started, by its number
  std::vector<korvath::fuzzing::Crossing> crossings;
  const auto sink = [&](const auto& item) {
    analysis(item);
    using Item = std::decay_t<decltype(item)>;
    if constexpr (std::is_same_v<Item, korvath::MovePlan>) {
      if (feedrates.size() <= item.move) feedrates.resize(item.move + 1, 0.0);
      feedrates[item.move] = item.request.feedrate;
    } else if constexpr (std::is_same_v<Item, korvath::MotionSample>) {
      if (sampled && item.move > lastMove && item.move < feedrates.size()) {
        // A move that ended within the cycle has no plan and counts as not fast.
        double fastest = 0.0;
        for (std::uint64_t m = lastMove; m <= item.move; ++m) fastest = std::max(fastest, feedrates[m]);
        if (fastest > feedrates[item.move]) crossings.push_back({item.time, fastest});
      }
      last = item.position;
      lastMove = item.move;
      sampled = true;
    }
  };
  const korvath::TourOutcome outcome = korvath::StreamTour(planner, request, source, window, sink);
  const std::string where =
      "window " + std::to_string(window) + " (" + korvath::DescribeFitStats(source.Stats()) + "): ";
  // Every move is valid: only the run's length may stop it.
  if (!outcome.ok()) return outcome.error.find("samples") != std::string::npos ? "" : where + outcome.error;
  const korvath::MotionReport report = analysis.Finish();
  // As the smooth target: every violation is judged, the run measured again where it had more.
  if (report.totals.violations > report.violations.size() && rows < report.totals.violations)
    return CheckRun(c, window, report.totals.violations);
  if (std::string broken = korvath::fuzzing::LimitsBroken(report, crossings); !broken.empty()) return where + broken;
  if (!sampled) return {};
  if (std::string off = korvath::fuzzing::EndsOffTarget(last, c.moves.back().target); !off.empty()) return where + off;
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvath::fuzzing::CurveCase c = korvath::fuzzing::DecodeCurveCase(data, size);
  if (c.moves.empty()) return 0;
  for (std::size_t window : {std::size_t{0}, c.window}) {
    const std::string failure = CheckRun(c, window);
    if (!failure.empty()) {
      const korvath::MotionLimits& l = c.limits;
      std::fprintf(stderr, "\nPROPERTY FAILED: %s\nlimits {%.17g, %.17g, %.17g}, tolerance %.17g\n%s", failure.c_str(),
                   l.feedrate, l.accel, l.jerk, c.tolerance, korvath::fuzzing::DescribeMoves(c.moves).c_str());
      std::abort();
    }
  }
  return 0;
}
