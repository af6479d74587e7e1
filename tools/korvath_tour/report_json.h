#pragma once

// The motion report as JSON for scripts: every row the report kept and every total, numbers as
// exact as the doubles they come from, moves numbered from 1 as in the readable report.

#include <string>

#include <korvath/analysis/motion_report.h>

namespace korvath {

std::string ReportJson(const MotionReport& report);

}  // namespace korvath
