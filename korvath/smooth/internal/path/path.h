#pragma once

// The path stage: a move's line, the clothoid pair that turns the corner between two lines, the
// quintic that joins a curve to what follows it, a curve cut into sections where its limits
// change, and the merging of pairs into one section. It shapes sections and stores the caps
// limits/ works out for them; the speeds are the look-ahead's.

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_request.h>
#include <korvath/smooth/internal/limits/limits.h>
#include <korvath/smooth/internal/queue.h>
#include <korvath/smooth/internal/sections.h>

namespace korvath::smooth {

class LookAhead;

// Directions closer than this run on as one line.
inline constexpr double kCollinear = 1e-12;  // rad

inline double TurnBetween(const Vector3& a, const Vector3& b) { return std::atan2(Length(Cross(a, b)), Dot(a, b)); }
// Of every axis from `first` on.
bool SameRate(const AxisValues& a, const AxisValues& b, std::size_t first = 0);
inline Limits LimitsOf(const Section& s) { return {s.cap, s.accel, s.jerk}; }
inline MoveLimits MoveLimitsOf(const Section& s) { return {s.feedrate, s.moveAccel, s.moveJerk}; }

// The junction before `section`: at the lower cap of the two, or from rest.
inline void JoinAt(Section& section, const Section& before) { section.startCap = std::min(before.cap, section.cap); }
inline void StartFromRest(Section& section) { section.startCap = 0.0; }

// A move's line from `from` to `to`: `length` is what s measures, X, Y, Z's unless they stand.
struct LineMeasure {
  AxisPosition delta;
  double pathLength = 0.0, auxLength = 0.0, length = 0.0;
  Vector3 direction;  // unit, of X, Y, Z; zero where they stand
};
LineMeasure MeasureLine(const AxisPosition& from, const AxisPosition& to);
Section LineSection(const AxisPosition& from, const MoveRequest& request, const LineMeasure& measure);
// Whether `line` runs on from the last section as one line: the same limits and direction.
bool RunsOn(const Section& last, const Section& line, const MoveRequest& request, double pathLength);
// The last line taken on to `to`, `length` further.
void Extend(Section& last, const AxisPosition& to, double length);

// Where the last section ends once a corner or a join has cut it back.
struct CutBack {
  AxisPosition to;
  double length = 0.0, lineLength = 0.0;
};
void CutLast(Section& last, const CutBack& cut);

// A corner turned by a clothoid pair: the last line cut back to where the pair leaves it, then the
// pair and the new line from where the pair joins it; and what the cut took off the queue.
struct TurnCut {
  CutBack in;
  std::array<Section, 2> after;  // the pair, the line
  std::array<double, 2> taken{};  // in this order
  std::size_t takes = 0;
  double reach = 0.0;  // cut from either line
  double half = 0.0;   // of the pair
};
// False where the corner cannot be turned within the tolerance and the limits.
bool PlanTurn(const Section& in, const Section& line, const MoveRequest& request, double tolerance, TurnCut& cut);

// How a curve's last section meets the first of what follows it.
enum class Joint : int { Stop, RunsOn, Quintic };
Joint JointBetween(const Section& in, const Section& out, double& turn);
// The quintic that joins them, `turn` apart, within the tolerance: the last section cut back,
// then the quintic and `outgoing` with its first section cut.
struct JoinCut {
  CutBack in;
  std::vector<Section> after;
  double reach = 0.0;  // d, cut from either side
  double half = 0.0;   // of the quintic
};
bool PlanQuintic(const Section& in, const std::vector<Section>& outgoing, const MoveRequest& request,
                 double tolerance, double turn, JoinCut& cut);

// The sections of `curve` at the move's limits.
void CurveSections(const std::shared_ptr<const Curve>& curve, const MoveRequest& request, std::vector<Section>& out);

// Where the last pair joins the run of pairs before it (an arc given as chords), one section.
void MergePairs(SectionQueue& queue, LookAhead& lookAhead);

}  // namespace korvath::smooth
