/*
 * Reads a sweep's text into a range, runs one job per value on several threads and writes the
 * results as CSV. RunSweep turns the range into values, and RunSweepValue puts one value into a
 * copy of the command and runs that. The threads claim values through a shared atomic index and
 * store each result in the slot of its value, so the rows keep the order of the values whichever
 * run ends first.
 */
#include "tools/korvath_tour/sweep.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <thread>

#include <korvath/analysis/motion_report.h>
#include <korvath/program/number_text.h>
#include <korvath/tour/sweep_points.h>

namespace korvath {
namespace {

constexpr char kFormat[] = "NAME=FROM:TO:lin|log:COUNT";

struct SettingName {
  SweepSetting setting;
  const char* name;
};
// Read in both directions: ParseSweep looks up the name, SweepSettingName the setting. A new
// setting needs a row here, a case in WithSweepValue, and its name in ParseSweep's refusal text.
constexpr SettingName kSettings[] = {{SweepSetting::Accel, "accel"},
                                     {SweepSetting::Jerk, "jerk"},
                                     {SweepSetting::Feedrate, "feedrate"},
                                     {SweepSetting::Cv, "cv"},
                                     {SweepSetting::Tolerance, "tolerance"}};

// Empty parts are kept, so the number of parts is the number of separators plus one: "1::lin"
// gives "1", "" and "lin", and an empty text gives one empty part.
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

// A sweep's value as a person types it: 100000, not 1e+05; every digit it needs to read back.
std::string PlainNumber(double value) {
  char text[400];  // the longest fixed form of a finite double has 309 digits before the point
  // to_chars writes no terminating null, so the string is built from the start and end pointers.
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return end.ec == std::errc{} ? std::string(text, end.ptr) : FormatShortest(value);
}

}  // namespace

const char* SweepSettingName(SweepSetting setting) {
  for (const SettingName& s : kSettings)
    if (s.setting == setting) return s.name;
  return "?";
}

// Checks from left to right and returns the first fault found. The range's numbers are filled in
// only after every check has passed: "accel=1000:4000:log:3" gives from 1000, to 4000, count 3 on
// the log scale. FROM may be greater than TO.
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
    // An even ratio from one end to the other exists only between positive numbers.
    if (!(from.value > 0.0 && to.value > 0.0)) return Refuse("a log sweep needs FROM and TO greater than 0.");
  } else {
    return Refuse("the scale is lin or log, not \"" + std::string(parts[2]) + "\".");
  }
  const ParsedCount count = ParseCount(parts[3]);
  if (!count.ok()) return Refuse("COUNT: " + count.error + ".");
  if (count.value == 0) return Refuse("COUNT must be 1 or more.");
  // With equal ends every run would be the same, so only a single value is accepted.
  if (count.value > 1 && from.value == to.value) return Refuse("FROM and TO are the same; take COUNT 1.");
  parsed.range.from = from.value;
  parsed.range.to = to.value;
  parsed.range.count = count.value;
  return parsed;
}

std::vector<double> SweepValues(const SweepRange& range) {
  return SweepPoints(range.from, range.to, range.count, range.scale == SweepScale::Log);
}

// The Blend planner takes cv but not tolerance, and every other kind takes tolerance but not cv.
// The default covers accel, jerk and feedrate, which are limits of the request and not of one
// planner.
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

// Works on a copy, so runs on different threads can start from the same command without changing
// it.
TourCommand WithSweepValue(const TourCommand& command, SweepSetting setting, double value) {
  TourCommand one = command;
  switch (setting) {
    case SweepSetting::Accel:
      one.request.limits.accel = value;
      break;
    case SweepSetting::Jerk:
      one.request.limits.jerk = value;
      break;
    // With feedrate and rapid both 100, a value of 200 makes both 200. With the rapid at 60, a
    // value of 200 leaves it at 60 and a value of 50 brings it down to 50. The comparison reads
    // the original command, so it sees the feedrate from before the sweep.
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

// A failed run is reported in the row's error, not thrown away: the caller must look at error
// before it uses the numbers, since the shares and the deviation then still hold 0.
SweepRow RunSweepValue(const TourCommand& command, SweepSetting setting, double value, bool timeOnly) {
  SweepRow row;
  row.value = value;
  const Job job = JobOf(WithSweepValue(command, setting, value), timeOnly ? JobMode::TimeOnly : JobMode::Report);
  if (timeOnly) {
    // The empty callback drops the timing of each move, because only the total from the outcome is
    // wanted.
    const JobOutcome outcome = Run(job, [](const MoveTiming&) {});
    row.error = outcome.error();
    row.time = outcome.tour.totalTime;
    return row;
  }
  MotionAnalysis analysis;
  const JobOutcome outcome = Run(job, analysis);
  if (!outcome.ok()) {
    row.error = outcome.error();
    return row;
  }
  const MotionReport report = analysis.Finish();
  row.time = report.totals.totalTime;
  row.feedShare = report.limit(Quantity::PathSpeed).share();
  row.accelShare = report.limit(Quantity::PathAccel).share();
  row.jerkShare = report.limit(Quantity::PathJerk).share();
  // Without corners the deviation stays 0.
  for (const CornerRow& corner : report.corners) row.maxDeviation = std::max(row.maxDeviation, corner.deviation);
  return row;
}

std::vector<SweepRow> RunSweep(const TourCommand& command, const SweepRange& range, bool timeOnly, unsigned threads) {
  const std::vector<double> values = SweepValues(range);
  std::vector<SweepRow> rows(values.size());
  // hardware_concurrency may return 0 when the number of cores is unknown, hence the floor of 1.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // More threads than values would find nothing to do: 5 values on 8 cores take 5 threads, 4 in
  // the pool and the calling one.
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, values.size()));
  std::atomic<std::size_t> next{0};
  // fetch_add gives each index to one thread only, and rows already has its full size, so the
  // threads write to separate elements without a lock. Taking the next index when free also evens
  // out runs of different length.
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < values.size();)
      rows[i] = RunSweepValue(command, range.setting, values[i], timeOnly);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The work lambda refers to local variables, so every thread must end before this function
  // returns.
  for (std::thread& thread : pool) thread.join();
  return rows;
}

void WriteSweepCsv(std::ostream& out, const std::vector<SweepRow>& rows, bool timeOnly) {
  out << (timeOnly ? "value,time_s\n" : "value,time_s,feed_share,accel_share,jerk_share,max_deviation\n");
  for (const SweepRow& row : rows) {
    out << PlainNumber(row.value) << ',' << FormatShortest(row.time);
    if (!timeOnly)
      for (double v : {row.feedShare, row.accelShare, row.jerkShare, row.maxDeviation}) out << ',' << FormatShortest(v);
    out << '\n';
  }
}

}  // namespace korvath
