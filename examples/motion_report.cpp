// Runs a tour through the motion report and answers the first question a tuning session asks:
// did the motion keep its limits, and where did it not? motion_report [BLEND_LENGTH]

#include <cstdio>
#include <cstdlib>

#include <korvath/analysis/motion_report.h>
#include <korvath/tour/job.h>

int main(int argc, char** argv) {
  korvath::Job job;  // feedrate 200 mm/s, acceleration 400 mm/s², jerk 1000 mm/s³
  job.request.targets = korvath::ClosedTourTargets(korvath::kDefaultWaypoints);
  job.planner.blend.blendLength = argc > 1 ? std::atof(argv[1]) : korvath::kDefaultBlendLength;
  // The analysis is the run's sink: in Report mode it sees every sample and every move's settled plan.
  job.mode = korvath::JobMode::Report;

  korvath::MotionAnalysis analysis;
  const korvath::JobOutcome outcome = korvath::Run(job, analysis);
  if (!outcome.ok()) {
    std::fprintf(stderr, "%s\n", outcome.error().c_str());
    return 2;
  }
  const korvath::MotionReport report = analysis.Finish();

  using korvath::Quantity;
  for (Quantity q : {Quantity::PathSpeed, Quantity::PathAccel, Quantity::PathJerk}) {
    const korvath::LimitPeak& peak = report.limit(q);
    std::printf("%-18s peak %10.3f %-9s at %.3f s (%.1f %% of its limit)\n", korvath::QuantityName(q), peak.peak.value,
                korvath::QuantityUnit(q), peak.peak.place.time, 100.0 * peak.share());
  }
  for (const korvath::CornerRow& corner : report.corners)
    std::printf("corner after move %llu: %.3f mm/s through a %.3f mm blend, %.4f mm from the corner point\n",
                static_cast<unsigned long long>(corner.move + 1), corner.speed, corner.blendLength, corner.deviation);
  std::printf("%.3f s in all; the limits %s\n", report.totals.totalTime,
              report.limitsHeld() ? "held." : "were exceeded:");
  if (!report.limitsHeld()) std::printf("%s", korvath::FormatViolations(report).c_str());
}
