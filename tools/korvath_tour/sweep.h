#pragma once

// korvath-tour --sweep: one setting stepped over a range, each value planned as a run of its own
// on every core, one CSV row per value in the order of the values.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tools/korvath_tour/sweep_range.h"
#include "tools/korvath_tour/tour_command.h"

namespace korvath {

inline constexpr char kSweepOptionHelp[] =
    "Plan the run once per value of a setting, NAME=FROM:TO:lin|log:COUNT with NAME accel, jerk, feedrate, cv "
    "or tolerance, on every core; write value,time_s,feed_share,accel_share,jerk_share,max_deviation to --csv "
    "(or standard output), a row per value in order; with --time-only value,time_s on standard output, unsampled";

// Why the command's planner cannot take the setting; empty when it can.
std::string CheckSweepSetting(const PlannerChoice& planner, SweepSetting setting);

// The command with one value of the setting put in, the rapid speed following the feedrate.
TourCommand WithSweepValue(const TourCommand& command, SweepSetting setting, double value);

struct SweepRow {
  double value = 0.0;
  double time = 0.0;                                          // s, planned
  double feedShare = 0.0, accelShare = 0.0, jerkShare = 0.0;  // worst sample ÷ limit of the path
  double maxDeviation = 0.0;  // units, the largest distance of the planned path from a corner point
  std::string error;
};

// One value on its own planner and reader. With `timeOnly` it is planned without sampling
// (TimeTour), the time alone; otherwise stepped through the motion report, whose planned time, shares
// and deviation are those --report-json gives for the value.
SweepRow RunSweepValue(const TourCommand& command, SweepSetting setting, double value, bool timeOnly);

// Every value, `threads` at a time (0: one per core); the rows in the order of the values.
std::vector<SweepRow> RunSweep(const TourCommand& command, const SweepRange& range, bool timeOnly, unsigned threads = 0);

// value,time_s[,feed_share,accel_share,jerk_share,max_deviation], every number to the last digit, the
// value in plain digits as a person types it (100000, not 1e+05).
void WriteSweepCsv(std::ostream& out, const std::vector<SweepRow>& rows, bool timeOnly);

// korvath-tour --sweep from the parsed command to the exit status.
int RunSweepCommand(const TourCommand& command, std::ostream& out, std::ostream& err);

}  // namespace korvath
