#pragma once

// What korvath-tour --sweep asks for: which setting, over which values.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvath {

enum class SweepSetting : int { Accel, Jerk, Feedrate, Cv, Tolerance };
enum class SweepScale : int { Linear, Log };

struct SweepRange {
  SweepSetting setting = SweepSetting::Accel;
  double from = 0.0;
  double to = 0.0;
  SweepScale scale = SweepScale::Linear;
  std::size_t count = 0;
};

struct ParsedSweep {
  SweepRange range;
  std::string error;  // "--sweep: …", empty when the text holds
};

// NAME=FROM:TO:lin|log:COUNT, NAME one of accel, jerk, feedrate, cv, tolerance.
ParsedSweep ParseSweep(std::string_view text);

const char* SweepSettingName(SweepSetting setting);  // "accel", …

// The values in order: FROM and TO exactly at the ends, evenly apart or in an even ratio between.
std::vector<double> SweepValues(const SweepRange& range);

}  // namespace korvath
