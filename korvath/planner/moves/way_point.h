#pragma once

// One queued move: a straight XYZ line with its speed profile, the six further axes travelling
// under a common profile in the same time, the corner blends at either end, and the move's clock
// and last sample.

#include <array>
#include <type_traits>

#include <korvath/motion/motion_sample.h>
#include <korvath/planner/geometry/geometry.h>
#include <korvath/planner/profile/velocity_profile.h>

namespace korvath {

// One axis of a corner blend: the incoming line c0 + c2·u and the outgoing line c1 + c3·u.
struct BlendRow {
  double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;
};

using BlendRows = std::array<BlendRow, 3>;  // X, Y, Z

enum class PathType : int {
  Line = 0,     // the XYZ line has a length
  AuxOnly = 2,  // only the further axes move
};

enum class SyncMode : int {
  Independent = 0,   // the path keeps its own timing; the further axes are stretched to it
  Synchronised = 2,  // the path was re-timed to the auxiliary profile; such a move is not blended
};

// The auxiliary profile counts as the longer one beyond this share of the path profile's duration.
inline constexpr double kSyncThreshold = 0.8;

// lastStep before the first Advance: a move evaluated before it records velocities near 0.
inline constexpr double kNoStepYet = 9999.0;

struct WayPoint {
  VelocityProfile pathProfile;  // along the XYZ line, outside the corner blends
  VelocityProfile auxProfile;   // of the further axes; planned only when auxLength > 0
  BlendRows blendIn{};          // the previous move's blendOut
  BlendRows blendOut{};
  double blendOutLength = 0.0;  // blend length used at the end corner
  Vector3 blendPoint;           // last point computed on a blend curve
  double cornerSpeedLimit = 0.0;
  double cornerSpeed = 0.0;  // through the end blend; meaningful while blendOutTime ≠ 0
  Vector3 blendStartPoint;   // where the end blend leaves this line
  Vector3 blendEndPoint;     // where it joins the next line
  AxisValues axisVelocity{};
  AxisValues axisAccel{};
  AxisPosition lastPosition;
  double lastStep = 0.0;
  bool handedOver = false;  // the clock was taken over: the next Advance adds no step
  Vector3 cornerApproach;   // corner − blendStartPoint
  Vector3 cornerDeparture;  // blendEndPoint − corner
  SyncMode syncMode = SyncMode::Independent;
  PathType pathType = PathType::Line;
  bool replanPending = false;  // the profiles are re-planned before the duration is first read
  Vector3 startPoint;
  Vector3 endPoint;
  double time = 0.0;     // the move's clock
  double overrun = 0.0;  // how far the clock passed the end
  double pathSpeed = 0.0;
  double pathAccel = 0.0;
  double blendInTime = 0.0;   // half of the start blend; 0 without one
  double blendOutTime = 0.0;  // half of the end blend; 0 without one
  Vector3 aux1Start, aux1End, aux2Start, aux2End;
  Vector3 aux1Delta, aux2Delta;
  double pathLength = 0.0;  // as planned; blending does not change it
  double aux1Length = 0.0;
  double aux2Length = 0.0;
  double auxLength = 0.0;

  // Planning. SetUp takes the move's geometry and limits and leaves its profiles to the re-plan
  // that is pending before their first read; Plan plans them at once as well.
  WayPoint& SetUp(SyncMode syncMode, const AxisPosition& start, const AxisPosition& target, double feed,
                  double accel, double jerk);
  WayPoint& Plan(SyncMode syncMode, const AxisPosition& start, const AxisPosition& target, double feed,
                 double accel, double jerk);
  // A move as the queue takes it: set up, and planned at once only when it moves further axes, whose
  // plan decides whether it is synchronised and so whether its corners blend. A path alone is
  // planned by its blend, or else by the re-plan pending before its first read.
  WayPoint& SetUpToQueue(SyncMode syncMode, const AxisPosition& start, const AxisPosition& target, double feed,
                         double accel, double jerk);
  void ReplanProfiles();

  // Interpolation.
  double GetDuration();
  bool Advance(double step);
  void HandOver(const WayPoint& finished);
  AxisPosition Evaluate();
  // One control cycle, as the planner's Step runs it: Advance, then, while the move runs, Evaluate
  // into `position` (not this move's own lastPosition). False, with `position` untouched, once the
  // move has finished.
  bool AdvanceAndEvaluate(double step, AxisPosition& position);
  // Runs up to `capacity` further cycles at once, as many as stay in one segment of the move (the
  // start blend, the line within one phase of its profile, the end blend), and never the one that
  // ends the move: the same cycles, bit for bit, that AdvanceAndEvaluate would run one at a time.
  // Each writes its sample's time (`elapsed` plus a step, which `elapsed` keeps), position and
  // motion, and its clock into `clocks`. The count run: 0 where the next cycle is left to
  // AdvanceAndEvaluate, as in a move with further axes, at a hand-over or a pending re-plan. Needs
  // a cycle run before it.
  std::size_t RunCycles(double step, double& elapsed, MotionSample* samples, double* clocks,
                             std::size_t capacity);
  static Vector3 EvaluateBlend(const BlendRows& rows, double u);
  AxisPosition RecordSample(AxisPosition q);

 private:
  double Duration() const;
  void ReplanIfPending();
  double AuxDistance();
  void EvaluateInto(AxisPosition& position);
  void RecordMotion(const Vector3& p, double auxDistance, AxisPosition& position);
};

// Records move through the queue as plain bytes.
static_assert(std::is_trivially_copyable_v<WayPoint>);

}  // namespace korvath
