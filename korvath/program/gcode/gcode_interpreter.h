#pragma once

// The modal machine of a program: which motion, plane, units, distance and feed modes are in
// effect, and where the axes are. Each line read becomes at most a dwell, a motion and a stop, in
// the order RS274/NGC executes them.

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include <korvath/program/gcode/gcode_block.h>
#include <korvath/program/gcode/gcode_error.h>
#include <korvath/program/gcode/gcode_stats.h>
#include <korvath/program/gcode/program_motion.h>

namespace korvath {

struct GcodeOptions {
  // mm/s of G0 (degrees/s for rotary axes alone). The tour caps every move's feedrate by its
  // limit, so the default runs rapids at the limit, as the machine's fastest path speed.
  double rapid = std::numeric_limits<double>::max();
  double arcTolerance = 0.001;  // mm: the largest sagitta of an arc's chords
  // Refuse an M code the reader does not know instead of listing it as ignored: such a code may
  // do something to the machine that the moves here cannot show.
  bool strict = false;
  // Hand out each arc as one move that keeps its shape (PathShape::Arc), for a planner that runs
  // arcs as they are; otherwise as its chords.
  bool keepArcs = false;
};

// The modal states a program starts in.
enum class MotionMode { None, Rapid, Feed, Clockwise, Counterclockwise };

class GcodeInterpreter {
 public:
  explicit GcodeInterpreter(const GcodeOptions& options) : options_(options) {}

  // Executes one line's words; its motions are then Motions(). False with `error` set when a word
  // is refused or the line asks for something impossible; the state is then undefined.
  bool Execute(const GcodeBlock& block, std::size_t line, GcodeError& error);

  std::size_t MotionCount() const { return motionCount_; }
  const ProgramMotion& Motion(std::size_t index) const { return motions_[index]; }
  bool Ended() const { return ended_; }  // M2 or M30 was read
  const AxisPosition& Position() const { return position_; }
  GcodeStats& Stats() { return stats_; }
  const GcodeStats& Stats() const { return stats_; }

 private:
  struct Code {
    int code = -1;  // G or M number times ten (G90.1 is 901); -1 when absent
    std::size_t column = 0;
  };
  // The codes of one line, one slot per modal group that the reader acts on.
  struct LineCodes {
    Code dwell, motion, plane, distance, arcDistance, feedMode, units, pathControl, lathe, stop;
    bool toolLength = false;  // G43, whose H is read and ignored
    bool ignoredM = false;    // an M code the reader does not know, which may take P and Q
  };

  bool ReadGCodes(const GcodeBlock& block, LineCodes& codes, GcodeError& error);
  bool ReadMCodes(const GcodeBlock& block, LineCodes& codes, GcodeError& error);
  bool CheckWordUse(const GcodeBlock& block, const LineCodes& codes, GcodeError& error) const;
  void SetModes(const GcodeBlock& block, const LineCodes& codes);
  bool Move(const GcodeBlock& block, const LineCodes& codes, GcodeError& error);
  bool MoveOnArc(const GcodeBlock& block, const AxisPosition& target, std::size_t column, GcodeError& error);
  bool FeedFor(const GcodeBlock& block, const AxisPosition& target, double pathLength, std::size_t column,
               double& feedrate, GcodeError& error) const;
  double AxisValue(std::size_t axis, double written) const;  // mm (X halved in diameter mode) or degrees
  void NoteIgnored(const char* letter, int code);
  ProgramMotion& Emit(MotionKind kind);
  double Scale() const { return inches_ ? 25.4 : 1.0; }

  GcodeOptions options_;
  MotionMode motion_ = MotionMode::None;
  GcodePlane plane_ = GcodePlane::XY;
  bool inches_ = false;
  bool incremental_ = false;
  bool arcCentreAbsolute_ = false;
  bool inverseTime_ = false;
  bool exactStop_ = false;
  std::optional<double> pathTolerance_;  // mm, from G64 P
  bool diameterMode_ = false;
  double feed_ = 0.0;  // F as written: units per minute, or 1/minutes under G93
  bool feedGiven_ = false;
  AxisPosition position_;  // mm and degrees
  bool ended_ = false;
  std::array<ProgramMotion, 3> motions_;  // a dwell, a motion and a stop
  std::size_t motionCount_ = 0;
  std::size_t line_ = 0;
  GcodeStats stats_;
};

}  // namespace korvath
