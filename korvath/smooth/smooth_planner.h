#pragma once

// A planner that keeps every limit by construction: moves become pieces along the path (lines,
// clothoid pairs that turn corners within a tolerance of the programmed point and carry the
// further axes smoothly from one rate to the next, arcs and fitted curves as they are, and
// quintics where a curve meets another piece with a jump in heading or curvature), grouped into
// sections of constant limits. Every section runs a jerk-limited speed change with no
// acceleration at its ends, so that speed, acceleration and jerk stay within the moves' limits on
// every cycle; chains of motion start and end at rest exactly on their points.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <korvath/motion/defaults.h>
#include <korvath/motion/motion_planner.h>
#include <korvath/smooth/path/curves.h>
#include <korvath/smooth/path/pieces.h>
#include <korvath/smooth/schedule/speed_change.h>

namespace korvath {

struct SmoothSettings {
  double tolerance = 0.01;        // units: how far a corner's path may pass from the corner point
  double cycleTime = kCycleTime;  // s
};

enum class SmoothSettingsCheck : int { Ok, BadTolerance, BadCycleTime };
SmoothSettingsCheck CheckSmoothSettings(const SmoothSettings& settings);

class SmoothPlanner final : public MotionPlanner {
 public:
  explicit SmoothPlanner(const SmoothSettings& settings = {});

  void Reset(const AxisPosition& start) override;
  MoveVerdict Add(const MoveRequest& request) override;
  MoveVerdict AddDwell(double seconds, std::size_t sourceLine) override;
  bool Step() override;
  std::span<const MotionSample> StepSamples() override;
  MovePlan Plan() const override;
  SkipResult SkipMove(MoveTiming& timing) override;
  double PlannedTime() const override;
  std::size_t Queued() const override;
  bool WantsMore() const override;
  bool TakesCurves() const override { return true; }
  const MotionSample& Sample() const override { return sample_; }
  std::uint64_t QueueChanges() const override { return queueChanges_; }
  AxisPosition LastTarget() const override { return lastTarget_; }
  double CycleTime() const override { return settings_.cycleTime; }

  const SmoothSettings& Settings() const { return settings_; }

 private:
  // A piece of a section of pairs, from `start` on the section.
  struct RunPiece {
    bool turn = true;
    smooth::TurnPiece corner;
    smooth::LinePiece line;
    double start = 0.0;

    double Length() const { return turn ? corner.length : line.length; }
    const AxisPosition& End() const { return turn ? corner.to : line.to; }
  };

  // A stretch of path with constant limits, and its speeds: the largest it may start with
  // (backward pass) and those it starts and ends with (forward pass).
  struct Section {
    bool turn = false;  // clothoid pairs, else a line or a stretch of a curve
    // A stretch of `curve` from `curveStart` on, `length` long; `line` then holds its end points.
    std::shared_ptr<const smooth::Curve> curve;
    double curveStart = 0.0;
    // Of a quintic join: how far it cut back either side, and how close it passes the point
    // where the programmed pieces meet.
    double joinReach = 0.0, joinDeviation = 0.0;
    smooth::LinePiece line;
    // Pairs of equal limits, with the short lines left between them: one section, so that the
    // speed may change over all of them at once.
    std::vector<RunPiece> pieces;
    mutable std::size_t cursor = 0;  // the piece the last position was on
    double length = 0.0;
    double cap = 0.0, accel = 0.0, jerk = 0.0;
    double startCap = 0.0;  // at the junction before it; 0 where a chain starts from rest
    double maxStart = 0.0, v0 = 0.0, v1 = 0.0;
    bool stopAfter = false;      // comes to rest at its end: an exact stop, a dwell, a join it cannot blend
    bool fixed = false;          // has started running: its speeds never change again
    std::size_t holdCycles = 0;  // of dwells after its end
    std::size_t dwells = 0;
    std::size_t holdLine = 0;

    // What a collinear move needs to continue the line.
    Vector3 direction;  // unit, of X, Y, Z (of the further axes when X, Y, Z stand)
    AxisValues rate{};  // change of every axis per unit of s
    double feedrate = 0.0, moveAccel = 0.0, moveJerk = 0.0;
    double programmed = 0.0;  // the line's length between its corner points
    double mergeLimit = 0.0;  // longer than this, it takes no more moves (a line) or pairs

    mutable smooth::SectionProfile profile;
    mutable bool profiled = false;
    const smooth::SectionProfile& Profile() const;
    std::size_t PieceAt(double s) const;  // the piece on which s lies
    void PositionAt(double s, AxisPosition& position) const;
    const AxisPosition& End() const { return turn ? pieces.back().End() : line.to; }
    bool IsLine() const { return !turn && !curve; }
  };

  // A queued move, and where on the sections it starts and ends.
  struct Move {
    MoveRequest request;
    std::uint64_t serial = 0;
    std::uint64_t startSection = 0, endSection = 0, lineSection = 0;
    double startS = 0.0, endS = 0.0;
    double length = 0.0, auxLength = 0.0;
    Vector3 direction;
    Vector3 endDirection;  // where it reaches its target
    bool turnOut = false;  // ends in a clothoid pair, in endSection
    bool joinOut = false;  // ends in a quintic join, in endSection
  };

  Section& SectionAt(std::uint64_t serial) { return sections_[serial - sectionBase_]; }
  const Section* FindSection(std::uint64_t serial) const;
  std::uint64_t LastSerial() const { return sectionBase_ + sections_.size() - 1; }
  void Push(Section&& section);
  bool TryTurn(const Move& move, const Vector3& direction, double length, Section& line);
  MoveVerdict AddCurve(const MoveRequest& request);
  // The sections of `curve` at the move's limits.
  void CurveSections(const std::shared_ptr<const smooth::Curve>& curve, const MoveRequest& request,
                     std::vector<Section>& out) const;
  // The highest speed at which a curve of these bounds on |P''| and |P'''| keeps the limits.
  static double CurveTop(double curvature, double third, double feed, double accel, double jerk);
  // The cap, and the limits left for speed changes, of a section of a curve with those bounds:
  // the highest cap, or a lower one under which `run` units are run from rest to rest sooner.
  static void CurveLimits(double curvature, double third, double feed, double accel, double jerk, double run,
                          Section& section);
  // Joins the last section to what follows it, of which `outgoing` holds the first section(s):
  // directly where heading and curvature run on, else by a quintic. False, with nothing changed,
  // where neither can be run: the caller stops at the join.
  bool JoinCurve(const Move& move, std::vector<Section>& outgoing);
  // Queues `outgoing`, the sections of `move`, after the last section: joined where JoinCurve can,
  // else from rest.
  void Queue(Move move, std::vector<Section>& outgoing);
  void JoinPairs();
  bool Settles(std::size_t index, double start) const;
  bool Backward(std::size_t& from);
  void Forward(std::size_t from);
  void Replan();
  void FixFront();
  void PopFront();
  void FinishMoves(std::uint64_t serial, double s);
  double SectionStart(std::uint64_t serial) const;
  double TimeOn(std::uint64_t serial, double s) const;
  double SpeedOn(std::uint64_t serial, double s) const;
  void Record(const AxisPosition& position, bool dwell, std::uint64_t move, std::size_t line);
  std::size_t RunCycles();
  std::size_t HoldCycles(double seconds) const;
  std::size_t CyclesToReach(double time) const;

  // The samples of the cycles that StepSamples runs at once.
  static constexpr std::size_t kRunCapacity = 32;

  SmoothSettings settings_;
  MotionSample sample_;  // of the last cycle run
  std::uint64_t queueChanges_ = 0;
  std::array<MotionSample, kRunCapacity> run_{};
  AxisPosition lastTarget_;
  std::deque<Section> sections_;
  std::uint64_t sectionBase_ = 0;  // serial of sections_.front()
  std::deque<Move> moves_;
  std::uint64_t nextMove_ = 0;
  std::vector<double> scratch_;  // tentative start speeds of the backward pass
  bool stopNext_ = false;        // the next move starts from rest

  // The clock: chains of motion start on a cycle, from rest.
  std::uint64_t chainCycle_ = 0;  // where the current chain started (or, between chains, the last sample)
  std::uint64_t cycles_ = 0;      // stepped since
  double passed_ = 0.0;           // s of the chain's sections already left behind
  double inFront_ = 0.0;          // s into the front section, when skipping
  double frontStart_ = 0.0;       // s, absolute, when the front section started
  double endTime_ = 0.0;          // s, where the last chain came to rest, unrounded
  std::size_t holdLeft_ = 0;      // dwell cycles to give before the front section starts
  std::size_t holdLine_ = 0;
  std::size_t sectionDwells_ = 0;  // dwells waiting at section ends
  std::uint64_t lastMove_ = 0;     // of the last sample
  bool sampledAny_ = false;
  bool frontReached_ = false;  // moves_.front() has reached its end
  double queuedLength_ = 0.0;
  double stopReach_ = 0.0;  // the longest stopping distance among the sections queued
  // Whether the sections ahead can shed the highest cap, known since the sections last changed.
  mutable bool shedKnown_ = false, shedsEnough_ = false;
  // The section left last, for the plan of a move that began in it.
  smooth::SectionProfile previous_;
  std::uint64_t previousSerial_ = UINT64_MAX;
  double previousStart_ = 0.0;
};

}  // namespace korvath
