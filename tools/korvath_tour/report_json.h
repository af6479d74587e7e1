#pragma once

// The motion report as JSON for scripts: every row the report kept and every total, numbers as
// exact as the doubles they come from, moves numbered from 1 as in the readable report.

#include <optional>
#include <string>

#include <korvath/analysis/motion_report.h>
#include <korvath/fit/curve_fit_source.h>

namespace korvath {

// With `fitted`, a "fit" object says how many of the program's moves became how many curves.
std::string ReportJson(const MotionReport& report, const std::optional<FitStats>& fitted = std::nullopt);

}  // namespace korvath
