#include "tools/korvath_tour/sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include <korvath/analysis/motion_report.h>
#include <korvath/program/number_text.h>

namespace korvath {
namespace {

constexpr char kFormat[] = "NAME=FROM:TO:lin|log:COUNT";

struct SettingName {
  SweepSetting setting;
  const char* name;
};
constexpr SettingName kSettings[] = {{SweepSetting::Accel, "accel"},
                                     {SweepSetting::Jerk, "jerk"},
                                     {SweepSetting::Feedrate, "feedrate"},
                                     {SweepSetting::Cv, "cv"},
                                     {SweepSetting::Tolerance, "tolerance"}};

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(TrimSpaces(text.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

ParsedSweep Refuse(std::string message) { return {{}, "--sweep: " + std::move(message)}; }

std::string CheckOne(const TourCommand& command) {
  if (const TourCheck check = CheckTourLimits(command.request.limits); !check.ok()) return DescribeTourCheck(check);
  if (std::string error = CheckPlannerChoice(command.planner); !error.empty()) return error;
  if (!command.gcodePath.empty()) return {};
  return DescribeTourCheck(CheckTourInputs(command.request), command.targetNoun);
}

// Runs the command's tour or program through `planner` with `sink`, a reader of its own per run.
template <class Run>
TourOutcome OnTour(const TourCommand& command, Run&& run) {
  if (command.gcodePath.empty()) return run(nullptr);
  GcodeReader reader(command.gcodePath, command.gcode);
  return run(&reader);
}

}  // namespace

const char* SweepSettingName(SweepSetting setting) {
  for (const SettingName& s : kSettings)
    if (s.setting == setting) return s.name;
  return "?";
}

ParsedSweep ParseSweep(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return Refuse("write it as " + std::string(kFormat) + ".");
  const std::string_view name = TrimSpaces(text.substr(0, equals));
  ParsedSweep parsed;
  const auto known =
      std::find_if(std::begin(kSettings), std::end(kSettings), [&](const SettingName& s) { return name == s.name; });
  if (known == std::end(kSettings))
    return Refuse("\"" + std::string(name) + "\" is no setting to sweep; take accel, jerk, feedrate, cv or tolerance.");
  parsed.range.setting = known->setting;
  const std::vector<std::string_view> parts = Split(text.substr(equals + 1), ':');
  if (parts.size() != 4)
    return Refuse("write it as " + std::string(kFormat) + "; it has " + std::to_string(parts.size()) +
                  " parts after the '='.");
  const ParsedNumber from = ParseNumber(parts[0]);
  if (!from.ok()) return Refuse("FROM: " + from.error + ".");
  const ParsedNumber to = ParseNumber(parts[1]);
  if (!to.ok()) return Refuse("TO: " + to.error + ".");
  if (!std::isfinite(from.value) || !std::isfinite(to.value)) return Refuse("FROM and TO must be finite numbers.");
  if (parts[2] == "lin") {
    parsed.range.scale = SweepScale::Linear;
  } else if (parts[2] == "log") {
    parsed.range.scale = SweepScale::Log;
    if (!(from.value > 0.0 && to.value > 0.0)) return Refuse("a log sweep needs FROM and TO greater than 0.");
  } else {
    return Refuse("the scale is lin or log, not \"" + std::string(parts[2]) + "\".");
  }
  const ParsedCount count = ParseCount(parts[3]);
  if (!count.ok()) return Refuse("COUNT: " + count.error + ".");
  if (count.value == 0) return Refuse("COUNT must be 1 or more.");
  if (count.value > 1 && from.value == to.value) return Refuse("FROM and TO are the same; take COUNT 1.");
  parsed.range.from = from.value;
  parsed.range.to = to.value;
  parsed.range.count = count.value;
  return parsed;
}

std::vector<double> SweepValues(const SweepRange& range) {
  std::vector<double> values(range.count);
  const double steps = range.count > 1 ? static_cast<double>(range.count - 1) : 1.0;
  for (std::size_t i = 0; i < range.count; ++i) {
    const double t = static_cast<double>(i) / steps;
    values[i] = range.scale == SweepScale::Log ? range.from * std::pow(range.to / range.from, t)
                                              : range.from + (range.to - range.from) * t;
  }
  if (range.count > 1) values.back() = range.to;
  return values;
}

std::string CheckSweepSetting(const PlannerChoice& planner, SweepSetting setting) {
  switch (setting) {
    case SweepSetting::Tolerance:
      // Only a planner that keeps its path within a tolerance has one to sweep.
      if (planner.kind != PlannerKind::Blend) return {};
      return "--sweep tolerance: the chosen planner has no tolerance setting; sweep accel, jerk, feedrate or cv.";
    case SweepSetting::Cv:
      return planner.kind == PlannerKind::Blend ? std::string() : "--sweep cv: the chosen planner has no CV setting.";
    default:
      return {};
  }
}

TourCommand WithSweepValue(const TourCommand& command, SweepSetting setting, double value) {
  TourCommand one = command;
  switch (setting) {
    case SweepSetting::Accel:
      one.request.limits.accel = value;
      break;
    case SweepSetting::Jerk:
      one.request.limits.jerk = value;
      break;
    case SweepSetting::Feedrate:
      // A rapid left at the feedrate follows it; a slower one typed stays, capped by it.
      one.gcode.rapid =
          command.gcode.rapid == command.request.limits.feedrate ? value : std::min(command.gcode.rapid, value);
      one.request.limits.feedrate = value;
      break;
    case SweepSetting::Cv:
      one.planner.blend.blendLength = value;
      break;
    case SweepSetting::Tolerance:
      one.planner.smooth.tolerance = value;
      break;
  }
  return one;
}

SweepRow RunSweepValue(const TourCommand& command, SweepSetting setting, double value, bool timeOnly) {
  SweepRow row;
  row.value = value;
  const TourCommand one = WithSweepValue(command, setting, value);
  if (row.error = CheckOne(one); !row.error.empty()) return row;
  const std::unique_ptr<MotionPlanner> planner = MakePlanner(one.planner);
  TourOutcome outcome;
  if (timeOnly) {
    const auto ignore = [](const MoveTiming&) {
    };
    outcome = OnTour(one, [&](GcodeReader* reader) {
      return reader ? TimeTour(*planner, one.request, *reader, one.window, ignore)
                    : TimeTour(*planner, one.request, one.window, ignore);
    });
    row.error = outcome.error;
    row.time = outcome.totalTime;
    return row;
  }
  MotionAnalysis analysis;
  outcome = OnTour(one, [&](GcodeReader* reader) {
    return reader ? StreamTour(*planner, one.request, *reader, one.window, analysis)
                  : StreamTour(*planner, one.request, one.window, analysis);
  });
  if (!outcome.ok()) {
    row.error = outcome.error;
    return row;
  }
  const MotionReport report = analysis.Finish();
  row.time = report.totals.totalTime;
  row.feedShare = report.limit(Quantity::PathSpeed).share();
  row.accelShare = report.limit(Quantity::PathAccel).share();
  row.jerkShare = report.limit(Quantity::PathJerk).share();
  for (const CornerRow& corner : report.corners) row.maxDeviation = std::max(row.maxDeviation, corner.deviation);
  return row;
}

std::vector<SweepRow> RunSweep(const TourCommand& command, const SweepRange& range, bool timeOnly, unsigned threads) {
  const std::vector<double> values = SweepValues(range);
  std::vector<SweepRow> rows(values.size());
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, values.size()));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < values.size();)
      rows[i] = RunSweepValue(command, range.setting, values[i], timeOnly);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  return rows;
}

void WriteSweepCsv(std::ostream& out, const std::vector<SweepRow>& rows, bool timeOnly) {
  out << (timeOnly ? "value,time_s\n" : "value,time_s,feed_share,accel_share,jerk_share,max_deviation\n");
  for (const SweepRow& row : rows) {
    out << FormatShortest(row.value) << ',' << FormatShortest(row.time);
    if (!timeOnly)
      for (double v : {row.feedShare, row.accelShare, row.jerkShare, row.maxDeviation}) out << ',' << FormatShortest(v);
    out << '\n';
  }
}

}  // namespace korvath
