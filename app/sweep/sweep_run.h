#pragma once

// The bench's sweep: the dialog's run planned once per value of one of its settings, each value on a
// planner of its own so that the values can run side by side.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "app/read/read_command.h"

namespace korvath {

// CV is the blending planner's setting, Tolerance the smooth one's.
enum class SweptSetting : int { Accel, Jerk, Feedrate, Cv, Tolerance };
inline constexpr SweptSetting kSweptSettings[] = {SweptSetting::Accel, SweptSetting::Jerk, SweptSetting::Feedrate,
                                                  SweptSetting::Cv, SweptSetting::Tolerance};
const char* SweptSettingName(SweptSetting setting);  // "Accel", …

// Which planners a sweep runs each value on.
enum class SweptPlanners : int { Blend, Smooth, Both };
std::vector<PlannerKind> PlannersOf(SweptPlanners planners);
// Why the setting means nothing to the planners chosen; empty when it does.
std::string CheckSweptSetting(SweptPlanners planners, SweptSetting setting);

// `count` values from `from` to `to`, both exact, evenly apart or, when `logarithmic`, in an even ratio.
std::vector<double> SweptValues(double from, double to, std::size_t count, bool logarithmic);

struct SweepPoint {
  PlannerKind planner = PlannerKind::Blend;
  double value = 0.0;
  double time = 0.0;        // s, planned
  double worstShare = 0.0;  // the largest of the path speed's, acceleration's and jerk's worst share of its limit
  std::string error;        // the inputs' broken rule, with this value put in
  bool stopped = false;     // cancelled before its end: time and share mean nothing
};

// How a caller stops a value's run and follows it from another thread: `cancel` is read at every
// move planned and every few thousand samples stepped, and the run stops there; `progress` is told,
// as often, the share of the program's moves planned and stepped, or of the square's time stepped.
struct SweepPointControl {
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(double share)> progress;
};

// The inputs with `value` put in the setting.
ReadInputs WithSweptValue(ReadInputs inputs, SweptSetting setting, double value);

// One value on the inputs' planner, through the motion report, nothing plotted. Safe to call from
// several threads at once.
SweepPoint RunSweepPoint(const ReadInputs& inputs, SweptSetting setting, double value,
                         const SweepPointControl& control = {});

}  // namespace korvath
