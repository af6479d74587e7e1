#pragma once

// The tour's samples as CSV: one row per produced sample, every number in the shortest form that
// reads back as the same double.

#include <ostream>
#include <string>
#include <string_view>

#include <korvath/tour/tour.h>

namespace korvath {

inline constexpr std::string_view kCsvHeader =
    "t,x1,x2,x3,x4,x5,x6,x7,x8,x9,v1,v2,v3,v4,v5,v6,v7,v8,v9,a1,a2,a3,a4,a5,a6,a7,a8,a9,path_speed,path_accel";

void WriteCsvHeader(std::ostream& out);
void WriteCsvRow(std::ostream& out, const MotionSample& sample);

}  // namespace korvath
