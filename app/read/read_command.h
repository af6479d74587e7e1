#pragma once

// The test bench's single action: plan the closed tour through the dialog's three waypoints and
// plot one of three views of it, one sample per millisecond.

#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "app/graph/graph_control.h"
#include "app/program/bench_program.h"
#include <korvath/analysis/motion_report.h>
#include <korvath/motion/defaults.h>
#include <korvath/motion/motion_planner.h>
#include <korvath/tour/job.h>
#include <korvath/tour/planner_choice.h>
#include <korvath/tour/tour.h>

namespace korvath {

enum PlotMode : int { kVelocityView = 0, kAccelView = 1, kPositionView = 2 };

// Views beyond the radio buttons' three, chosen from the plot's menu. While one is chosen it
// replaces the radio buttons' view.
enum class ExtraView : int { kNone, kJerk, kPositionOverTime };

// The view a Read draws: one of the three, or an extra one.
enum class ReadView : int { kVelocity, kAccel, kPosition, kJerk, kPositionOverTime };

// Curve roles in the velocity and acceleration views, in curve order.
inline constexpr int kCurveCount = 5;
inline constexpr CurveColourValue kCurveColours[kCurveCount] = {
    0x000000FF,  // X: red
    0x00FF0000,  // Y: blue
    0x0000FF00,  // path: green
    0x00000000,  // Z: black
    0x00A737FF,  // A: pink
};

inline constexpr double kVelocityFloor = -5.0;    // lower y limit of the velocity view
inline constexpr double kHeadroom = 1.1;          // y range beyond the feedrate or acceleration
inline constexpr double kPositionMin = -5.0;      // the position view's fixed square
inline constexpr double kPositionMax = 105.0;
inline constexpr double kProgramMargin = 0.05;    // share of a program's extent shown around it

// Moves queued ahead of the running one for a program: memory stays bounded however long it is,
// as on the command line.
inline constexpr std::size_t kProgramWindow = kDefaultWindow;
// A long run asks whether to go on about this often, in samples.
inline constexpr std::size_t kProgressSamples = 4096;

// The dialog's members that a Read uses.
struct ReadInputs {
  double accel = MotionLimits{}.accel;
  double jerk = MotionLimits{}.jerk;
  double feedrate = MotionLimits{}.feedrate;
  double cv = kDefaultBlendLength;
  PlannerKind planner = PlannerKind::Blend;
  double tolerance = SmoothSettings{}.tolerance;  // the smooth planner's; CV is the blending one's
  int plotMode = kVelocityView;
  ExtraView extraView = ExtraView::kNone;
  std::array<TourWaypoint, 3> waypoints = kDefaultWaypoints;  // X, Y, Z, A
  std::shared_ptr<const BenchProgram> program;  // runs in place of the waypoints when set
  GcodePlane plane = GcodePlane::XY;  // the position view's: its first axis across, its second up
  bool measurePathDeviation = false;  // costs a search of the programmed path per sample
};

// Axes past A (B, C, U, V, W) that a program moves each get a curve after the five, in axis order.
inline constexpr std::size_t kFirstFurtherAxis = 4;  // B, the axis after X, Y, Z and A
inline constexpr std::size_t kFurtherAxisCount = kAxisCount - kFirstFurtherAxis;
inline constexpr char kFurtherAxisNames[kFurtherAxisCount][2] = {"B", "C", "U", "V", "W"};
inline constexpr CurveColourValue kFurtherAxisColours[kFurtherAxisCount] = {
    0x00008CFF,  // B: orange
    0x00999900,  // C: teal
    0x0013458B,  // U: brown
    0x00800080,  // V: purple
    0x00808080,  // W: grey
};

// The axes past A that the run moves, by axis index: those of a program that a target takes away
// from 0. The square moves none.
struct FurtherAxes {
  std::array<std::size_t, kFurtherAxisCount> axis{};
  std::size_t count = 0;
};
FurtherAxes FurtherAxesOf(const ReadInputs& inputs);

// How far a run has gone: its time, and the program's place in the program when there is one.
struct RunPlace {
  double time = 0.0;       // s of motion stepped
  std::size_t done = 0;    // lines of a G-code program (moves of a moves file) run so far
  std::size_t total = 0;   // the program's; 0 for the square

  double share() const { return total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0.0; }
};

// Called every kProgressSamples samples with the place reached; false stops the run there.
using RunProgress = std::function<bool(const RunPlace& place)>;

// Rows of each report table a Read keeps: every move and corner of the square and of a short
// program; a long one keeps its worst.
inline constexpr std::size_t kReadReportRows = 500;

struct ReadOutcome {
  TourOutcome tour;            // tour.error names the field and the rule
  bool plotted = false;        // the graph was reset and set up; false leaves the previous plot
  double peakPathSpeed = 0.0;  // over the produced samples
  std::optional<MotionReport> report;  // of the plotted run, against the limits it was planned with
  bool cancelled = false;              // the progress said stop: the plot holds what came before
  double pathDeviation = 0.0;  // mm, the largest distance from the programmed path, when measured
};

// The planner a Read runs, with its settings from the dialog's fields.
PlannerChoice PlannerChoiceFor(const ReadInputs& inputs);

// The run the inputs describe: the square, or the program streamed through kProgramWindow, on the
// chosen planner, for the motion report (JobMode::Report).
Job JobFor(const ReadInputs& inputs);

// The rule the limits or the planner's settings break, as a person reads it; empty when they hold.
// What runs that differ only in their planner check before the first of them draws; the targets
// are checked by each run (RunReadCommand), before it draws.
std::string CheckReadSettings(const ReadInputs& inputs);

// Plans with `planner`, made from PlannerChoiceFor(inputs), and, when the tour is accepted, replaces
// the graph's plot. A rejected tour sends nothing to the graph, so the previous plot stays.
// A program is streamed through the planner, its time known only at the end: the time views'
// x range is set again then, and the position view shows the program's extent. It has no sample
// bound: however long it runs, the plot keeps a bounded number of points and the report is whole.
ReadOutcome RunReadCommand(MotionPlanner& planner, const ReadInputs& inputs, GraphControl& graph,
                           const RunProgress& progress = {});

// Any plot mode but velocity and acceleration draws the position view.
ReadView ViewOf(const ReadInputs& inputs);
inline bool IsTimeView(ReadView view) { return view != ReadView::kPosition; }

// What the legend calls the curves of a view: the five, then the further axes moved.
QStringList CurveNamesFor(ReadView view, const FurtherAxes& further = {});
inline QStringList CurveNamesFor(int plotMode) {
  ReadInputs inputs;
  inputs.plotMode = plotMode;
  return CurveNamesFor(ViewOf(inputs));
}

}  // namespace korvath
