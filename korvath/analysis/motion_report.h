#pragma once

// The motion report: did a tour keep its limits, and where did it not. Built in one pass over the
// stream of samples that the CSV and the plots get, with memory that does not grow with the
// program: peaks and totals cover every sample, while the tables keep only their worst rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <korvath/motion/defaults.h>
#include <korvath/motion/motion_sample.h>
#include <korvath/motion/move_plan.h>

namespace korvath {

// Rows kept per table (violations, corners, moves) unless the settings say otherwise.
inline constexpr std::size_t kDefaultReportRows = 20;

// A value counts as over its limit when it exceeds the limit by more than this share of it. The
// phase polynomials are quintics through the ends of half-cosine ramps: between the ends their
// acceleration overshoots the ramp's peak by up to 0.049 %, which this tolerates twice over, while
// rounding of the difference quotients stays near 1e-9 of the limits.
inline constexpr double kLimitTolerance = 1e-3;

// Time below this share of the feedrate counts as slow.
inline constexpr double kSlowSpeedShare = 0.1;

// The values checked against a limit: those of the X, Y, Z path and those of the further axes
// taken together, each the length of the vector of its axes' values. The acceleration of a path
// thus includes the turn of a corner, which its tangential pathAccel does not.
enum class Quantity : int {
  PathSpeed,
  PathAccel,
  PathJerk,
  AuxSpeed,
  AuxAccel,
  AuxJerk,
};
inline constexpr std::size_t kQuantityCount = 6;

enum class LimitKind : int { Feedrate, Accel, Jerk };
LimitKind LimitOf(Quantity quantity);
const char* QuantityName(Quantity quantity);  // "path speed", …
const char* QuantityUnit(Quantity quantity);  // "units/s", "units/s^2", "units/s^3"

// What the report checks against. Unset limits are each move's own, as it was queued; set ones
// stand for a machine whose limits differ from those the tour was planned with.
struct ReportSettings {
  double cycleTime = kCycleTime;
  std::size_t rowsKept = kDefaultReportRows;
  std::optional<double> feedrate;
  std::optional<double> accel;
  std::optional<double> jerk;
};

// The jerk of a sample: the difference quotient of its acceleration over the cycle, as its
// velocity and acceleration are of the position and the velocity. `path` is that of pathAccel,
// the path curve the plots show. Before the first sample the planner is at rest: pass a
// default MotionSample as `previous`.
struct SampleJerk {
  AxisValues axis{};
  double path = 0.0;
};
SampleJerk JerkOf(const MotionSample& previous, const MotionSample& sample, double cycleTime = kCycleTime);

// Where a sample was produced.
struct SamplePlace {
  double time = 0.0;  // s
  std::uint64_t move = 0;
  std::size_t sourceLine = 0;  // 0 when the tour was not read from a program
  AxisPosition position;
};

// The largest magnitude of a value and where it occurred; `place` is the first sample reaching it.
struct Peak {
  double value = 0.0;
  SamplePlace place;
};

struct AxisPeaks {
  Peak velocity;  // units/s
  Peak accel;     // units/s^2
  Peak jerk;      // units/s^3
};

// A checked value's peak against its limit. With per-move limits the largest value and the
// largest share of its limit can lie apart; with one limit they are the same sample.
struct LimitPeak {
  Quantity quantity = Quantity::PathSpeed;
  Peak peak;
  double limitAtPeak = 0.0;
  Peak worst;  // the largest value ÷ limit
  double limitAtWorst = 0.0;

  double share() const { return limitAtWorst > 0.0 ? worst.value / limitAtWorst : 0.0; }
};

// Why a value was over its limit, as far as the planner's design says.
enum class ExcessCause : int {
  Exceeded,         // no design reason
  Synchronisation,  // a synchronised move's path re-timed to its further axes: up to 1/0.8 of the feedrate
};

// Where on its move the worst sample of a stretch lies.
enum class MovePart : int { Line, CornerBlend, AuxOnly };

// A run of consecutive samples over a limit by more than kLimitTolerance.
struct Violation {
  Quantity quantity = Quantity::PathSpeed;
  double start = 0.0;  // s, first sample over
  double end = 0.0;    // s, last sample over
  std::size_t samples = 0;
  Peak worst;          // largest share of the limit in the stretch
  double limit = 0.0;  // at the worst sample
  ExcessCause cause = ExcessCause::Exceeded;
  MovePart part = MovePart::Line;

  double share() const { return limit > 0.0 ? worst.value / limit : 0.0; }
};

// The corner at the end of a move, towards the next one.
struct CornerRow {
  std::uint64_t move = 0;  // the move that ends at the corner
  std::size_t sourceLine = 0;
  double time = 0.0;          // s, when the path passes it: the end of that move
  Vector3 point;              // the programmed corner point
  double turn = 0.0;          // rad, 0 straight on, π a reversal
  double speed = 0.0;         // units/s, path speed planned at the corner (through the blend when blended)
  double speedLimit = 0.0;    // units/s, what the corner itself allows; equal to speed unless lowered
  bool blended = false;
  bool lowered = false;       // the speed is below the corner's own: a neighbouring move could not reach it
  bool exactStop = false;     // the path comes to rest at the corner
  double blendLength = 0.0;   // units before and after the point
  double deviation = 0.0;     // units, closest distance of the planned path to the point
};

struct MoveRow {
  std::uint64_t move = 0;
  std::size_t sourceLine = 0;
  double start = 0.0;     // s
  double end = 0.0;       // s
  double duration = 0.0;  // s
  double dwell = 0.0;     // s held at the target after the end, before the next move starts
  double length = 0.0;    // units of the X, Y, Z line as programmed
  double auxLength = 0.0;
  double feedrate = 0.0;   // units/s, the move's own
  double peakSpeed = 0.0;  // units/s, highest path speed among its samples (further axes' for an AuxOnly move)
  bool synchronised = false;
};

struct ReportTotals {
  double totalTime = 0.0;    // s, planned: the end of the last move and its dwell
  double dwellTime = 0.0;    // s held at targets by dwells
  double steppedTime = 0.0;  // s, the time of the last sample
  double slowTime = 0.0;     // s, with neither the path nor the further axes above kSlowSpeedShare of the feedrate
  std::size_t samples = 0;
  std::size_t moves = 0;            // that produced a sample
  std::size_t movesWithoutSample = 0;  // shorter than the rest of a cycle: ended inside one
  std::size_t corners = 0;
  std::size_t blendedCorners = 0;
  std::size_t loweredCorners = 0;
  std::size_t exactStops = 0;
  std::size_t violations = 0;  // stretches, of every quantity
  std::array<std::size_t, kQuantityCount> violationsOf{};
};

struct MotionReport {
  ReportSettings settings;
  std::array<AxisPeaks, kAxisCount> axes{};
  std::array<LimitPeak, kQuantityCount> limits{};  // indexed by Quantity
  std::vector<Violation> violations;  // worst first: by share of the limit
  std::vector<CornerRow> corners;     // worst first: by deviation, then by the slower speed
  std::vector<MoveRow> moves;         // worst first: by duration
  ReportTotals totals;

  bool limitsHeld() const { return totals.violations == 0; }
  const LimitPeak& limit(Quantity q) const { return limits[static_cast<std::size_t>(q)]; }
};

// Builds the report from the tour's stream: give every move record and every sample in the order
// the tour hands them over (it can be passed to SampleTour and StreamTour as the sink), then
// Finish. Nothing it does per sample allocates.
class MotionAnalysis {
 public:
  explicit MotionAnalysis(const ReportSettings& settings = {});

  void operator()(const MovePlan& move);
  void operator()(const MotionSample& sample);

  // Closes the open move and stretches and returns the report; the analysis is spent afterwards.
  MotionReport Finish();

 private:
  struct OpenStretch {
    bool open = false;
    Violation violation;
  };
  struct MoveState {
    bool open = false;
    MovePlan record;
    MoveRow row;
  };

  double Limit(LimitKind kind) const;
  void OpenMove(const MovePlan& move);
  void StartUnrecordedMove(const MotionSample& sample);
  void CloseMove(const MovePlan* next);
  void AddCorner(const MovePlan* next);
  void Check(Quantity q, double value, const MotionSample& sample);
  void CloseStretch(Quantity q);
  MovePart PartOf(const MotionSample& sample) const;

  MotionReport report_;
  MoveState move_;
  std::array<OpenStretch, kQuantityCount> stretches_{};
  MotionSample previous_;  // at rest before the first sample
  std::uint64_t nextSerial_ = 0;
};

// The report as a readable table: limits, violations worst first, peaks per axis, corners, moves
// and totals, each number with its unit.
std::string FormatReport(const MotionReport& report);

// Violations only, one line each, for an error stream.
std::string FormatViolations(const MotionReport& report);

}  // namespace korvath
