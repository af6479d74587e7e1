/*
 * Puts a run's settings into words from a single table that pairs each label with its field and
 * the planner it belongs to. The listing and the comparison both walk that table, so a setting
 * added there turns up in both, in table order. They differ in the filter: a listing goes by the
 * flags its caller passes, a comparison by the planners of the two runs.
 */
#include "app/read/run_text.h"

#include <QStringList>

#include "app/compare/planner_comparison.h"

namespace korvath {
namespace {

// Six significant digits: 100000 stays as it is, while 1000000 becomes 1e+06.
QString Value(double value) { return QString::number(value, 'g', 6); }

struct NamedSetting {
  const char* name;
  double ReadInputs::*field;
  // A setting with neither flag set applies to both planners.
  bool blendOnly = false;
  bool smoothOnly = false;
};

constexpr NamedSetting kSettings[] = {{"Accel", &ReadInputs::accel},
                                      {"Jerk", &ReadInputs::jerk},
                                      {"Feedrate", &ReadInputs::feedrate},
                                      {"CV", &ReadInputs::cv, true, false},
                                      {"Tolerance", &ReadInputs::tolerance, false, true}};

// CV means nothing to the smooth planner, nor Tolerance to the blending one.
bool Uses(const ReadInputs& inputs, const NamedSetting& setting) {
  if (setting.blendOnly) return inputs.planner == PlannerKind::Blend;
  if (setting.smoothOnly) return inputs.planner == PlannerKind::Smooth;
  return true;
}

}  // namespace

QString RunInput(const ReadInputs& inputs) {
  return inputs.program ? inputs.program->name : QString("the three waypoints");
}

QString RunSettings(const ReadInputs& inputs) {
  return QString("%1 planner, ").arg(PlannerName(inputs.planner)) +
         SettingsFor(inputs, inputs.planner == PlannerKind::Blend, inputs.planner == PlannerKind::Smooth);
}

QString SettingsFor(const ReadInputs& inputs, bool blend, bool smooth, const QString& except) {
  QStringList parts;
  for (const NamedSetting& setting : kSettings)
    if ((!setting.blendOnly || blend) && (!setting.smoothOnly || smooth) && except != setting.name)
      parts << QString("%1 %2").arg(setting.name, Value(inputs.*setting.field));
  return parts.join(", ");
}

QString SettingChanges(const ReadInputs& before, const ReadInputs& after) {
  const QString arrow = QString::fromUtf8(" \u2192 ");
  QStringList parts;
  if (before.planner != after.planner)
    parts << QString("planner %1%2%3").arg(PlannerName(before.planner), arrow, PlannerName(after.planner));
  for (const NamedSetting& setting : kSettings) {
    const double a = before.*setting.field, b = after.*setting.field;
    // One run using the setting is enough: CV 10 to 2 is listed when the planner goes from blend
    // to smooth, but not between two smooth runs.
    if (a != b && (Uses(before, setting) || Uses(after, setting)))
      parts << QString("%1 %2%3%4").arg(setting.name, Value(a), arrow, Value(b));
  }
  return parts.join(", ");
}

}  // namespace korvath
