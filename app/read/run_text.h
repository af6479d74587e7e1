#pragma once

// A run in words, for the windows that show one: what ran (the program or the square) and under
// which settings, and which settings differ between two runs.

#include <QString>

#include "app/read/read_command.h"

namespace korvath {

// "bracket.ngc" or "the three waypoints".
QString RunInput(const ReadInputs& inputs);

// "blend planner, Accel 400, Jerk 1000, Feedrate 200, CV 10": the settings the run's planner uses.
QString RunSettings(const ReadInputs& inputs);

// "Accel 400, Feedrate 200, CV 10, Tolerance 0.01": the limits, and CV and Tolerance where the
// blending or the smooth planner runs, but for the setting named `except`.
QString SettingsFor(const ReadInputs& inputs, bool blend, bool smooth, const QString& except = {});

// "Jerk 1000 → 100000, CV 10 → 2": the settings whose values differ, the planner first; empty when
// none does.
QString SettingChanges(const ReadInputs& before, const ReadInputs& after);

}  // namespace korvath
