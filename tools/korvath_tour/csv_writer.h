#pragma once

// The tour's samples as CSV: one row per produced sample, every number in the shortest form that
// reads back as the same double.

#include <cstddef>
#include <string_view>

#include <korvath/program/number_text.h>
#include "tools/korvath_tour/sample_row.h"

namespace korvath {

inline constexpr std::string_view kCsvHeader =
    "t,x1,x2,x3,x4,x5,x6,x7,x8,x9,v1,v2,v3,v4,v5,v6,v7,v8,v9,a1,a2,a3,a4,a5,a6,a7,a8,a9,path_speed,path_accel";

// The longest row, its commas and line end included, and the room WriteCsvRow needs for it.
inline constexpr std::size_t kMaxCsvRowChars = kSampleColumns * (kMaxShortestChars + 1);
inline constexpr std::size_t kCsvRowRoom = kMaxCsvRowChars + kShortestRoom;

// Writes the row at `out`, which has kCsvRowRoom bytes; returns its end.
char* WriteCsvRow(char* out, const SampleRow& row);

}  // namespace korvath
