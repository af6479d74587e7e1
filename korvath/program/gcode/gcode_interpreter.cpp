/*
 * Turns the words of one G-code line into at most three motions while carrying the modal state
 * from line to line. The line's codes are first sorted into one slot per modal group and its other
 * words checked against them; only afterwards do modes change and motions get built. The checks
 * therefore work out ahead of time which mode and unit the line itself will set. Straight moves
 * and arcs start from the shared position_ and advance it last, because an emitted motion copies
 * its start from there. Feed moves and arcs take their speed from one common calculation, and
 * ignored words and counts gather in the statistics.
 */
#include <korvath/program/gcode/gcode_interpreter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <korvath/program/gcode/gcode_arc.h>

namespace korvath {
namespace {

// The place of a letter here is its index in an AxisPosition, so X is 0 and W is 8; kRotary
// follows the same order.
constexpr char kAxisLetters[kAxisCount + 1] = "XYZABCUVW";  // axes 1 to 9
constexpr bool kRotary[kAxisCount] = {false, false, false, true, true, true, false, false, false};
constexpr double kMinutes = 60.0;  // seconds per minute: F is per minute
// A G or M number written as an expression may miss its value by this much.
constexpr double kCodeTolerance = 1e-4;
// Checked before P is converted to an integer, so the conversion stays in range.
constexpr double kMaxTurns = 1e6;  // P of an arc

// Six significant digits for use in a refusal: 90.15 gives "90.15". The longest such text, with
// sign and exponent, fits well within the buffer.
std::string Shown(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  return std::string(text, end);
}

// The reverse of CodeOf for messages: 901 with 'G' gives G90.1, while 900 gives G90 without a
// decimal.
std::string CodeName(char letter, int code) {
  std::string name(1, letter);
  name += std::to_string(code / 10);
  if (code % 10 != 0) name += "." + std::to_string(code % 10);
  return name;
}

// A word's value as a code times ten (G90.1 is 901); -1 when it names no code.
int CodeOf(double value) {
  // 90.1 becomes 901 and is accepted; 64.05 becomes 640.5, half a step from the nearest whole
  // number, and gives -1. The range test is written as a negation so that NaN, which fails every
  // comparison, is refused before the cast to int.
  const double tenths = value * 10.0;
  const double whole = std::round(tenths);
  if (!(whole >= 0.0 && whole < 10000.0) || std::abs(tenths - whole) > kCodeTolerance) return -1;
  return static_cast<int>(whole);
}

// The values from Dwell to Lathe index the slots array in ReadGCodes, so their order must match
// it. Ignored and Refused have no slot and must stay after them.
enum class Slot { Dwell, Motion, Plane, Distance, ArcDistance, FeedMode, Units, PathControl, Lathe, Ignored, Refused };

// Where a G code belongs, or why it is refused (the refusal follows the code's name).
Slot SlotOfG(int code, const char*& refusal) {
  // Stays null for every accepted code. The default text completes the sentence "G12 is not
  // supported", while the others stand after the code's name as the reason.
  refusal = nullptr;
  // A table reads best one group to a line.
  // clang-format off
  switch (code) {
    case 0: case 10: case 20: case 30: case 800: return Slot::Motion;
    case 40: return Slot::Dwell;
    case 70: case 80: return Slot::Lathe;
    case 170: case 180: case 190: return Slot::Plane;
    case 200: case 210: return Slot::Units;
    case 610: case 611: case 640: return Slot::PathControl;
    case 900: case 910: return Slot::Distance;
    case 901: case 911: return Slot::ArcDistance;
    case 930: case 940: return Slot::FeedMode;
    // Modes that are off from the start, or concern only the spindle or refused cycles.
    // The output is the tool tip in program coordinates, which a tool length offset leaves as is.
    case 400: case 430: case 490: case 540: case 960: case 970: case 980: case 990: return Slot::Ignored;
    case 50: case 51: case 52: case 53: refusal = "splines and NURBS are not supported"; break;
    case 100: refusal = "offset tables are not supported"; break;
    case 150: case 160: refusal = "polar coordinates are not supported"; break;
    case 280: case 281: case 300: case 301: refusal = "home positions are not supported"; break;
    case 330: case 331: case 760: refusal = "spindle-synchronised motion is not supported"; break;
    case 382: case 383: case 384: case 385: refusal = "probing is not supported"; break;
    case 410: case 411: case 420: case 421: refusal = "cutter compensation is not supported"; break;
    case 431: case 432: refusal = "tool length offsets are not supported"; break;
    case 500: case 510: refusal = "scaling is not supported"; break;
    case 520: case 550: case 560: case 570: case 580: case 590: case 591: case 592: case 593:
    case 920: case 921: case 922: case 923: refusal = "work offsets are not supported"; break;
    case 530: refusal = "machine coordinates are not supported"; break;
    case 680: case 690: refusal = "coordinate rotation is not supported"; break;
    case 700: case 710: case 720: case 730: case 740: case 810: case 820: case 830: case 840: case 850:
    case 860: case 870: case 880: case 890: refusal = "canned cycles are not supported"; break;
    case 950: refusal = "feed per revolution is not supported"; break;
    default: refusal = "is not supported"; break;
  }
  // clang-format on
  return Slot::Refused;
}

// The column of the line's first axis word, and its letter; 0 when there is none.
std::size_t FirstAxisWord(const GcodeBlock& block, char& letter) {
  // Column 0 means absent, so it also serves as "nothing found yet". For "Y5 X3" the result is Y,
  // although X comes first in the axis letters; without an axis word `letter` is left untouched.
  std::size_t column = 0;
  for (const char axis : std::string_view(kAxisLetters))
    if (block.Has(axis) && (column == 0 || block.Column(axis) < column)) {
      column = block.Column(axis);
      letter = axis;
    }
  return column;
}

bool IsArc(MotionMode mode) { return mode == MotionMode::Clockwise || mode == MotionMode::Counterclockwise; }

// G2 or G3 written with centre words and no axis word: a full circle from the current point back
// to it. The arc's word must be on the line, so that a stray centre word under a modal arc is not
// taken for a whole turn.
bool IsFullCircle(const GcodeBlock& block, int motionCode) {
  // motionCode is the code written on this line, -1 when there is none, and not the modal motion.
  char axisLetter = 0;
  return (motionCode == 20 || motionCode == 30) && FirstAxisWord(block, axisLetter) == 0 &&
         (block.Has('I') || block.Has('J') || block.Has('K'));
}

// Takes only codes that SlotOfG puts in the motion group; 800 is then the one left for the
// default.
MotionMode ModeOf(int code) {
  switch (code) {
    case 0:
      return MotionMode::Rapid;
    case 10:
      return MotionMode::Feed;
    case 20:
      return MotionMode::Clockwise;
    case 30:
      return MotionMode::Counterclockwise;
    default:
      return MotionMode::None;  // G80
  }
}

// The sum of squares over all nine axes, from which every distance is taken.
double SquaredDistance(const AxisPosition& from, const AxisPosition& to) {
  // Overflows to infinity when the axes are too far apart, which Move uses to refuse a move whose
  // length could not be computed.
  double squares = 0.0;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) squares += (to[axis] - from[axis]) * (to[axis] - from[axis]);
  return squares;
}

// Covers X, Y and Z only. The other axes enter the inverse time feed separately, through
// FurtherAxesLength.
double PathLength(const AxisPosition& from, const AxisPosition& to) {
  return std::hypot(to[0] - from[0], to[1] - from[1], to[2] - from[2]);
}

// U, V and W count as linear here along with X, Y and Z; only A, B and C do not.
bool MovesLinearAxis(const AxisPosition& from, const AxisPosition& to) {
  for (std::size_t axis = 0; axis < kAxisCount; ++axis)
    if (!kRotary[axis] && from[axis] != to[axis]) return true;
  return false;
}

// Valid for axes 0 to 2 only, the ones that can span a plane or stand normal to it.
char OffsetLetter(std::size_t axis) { return static_cast<char>('I' + axis); }  // X I, Y J, Z K

const char* PlaneName(GcodePlane plane) {
  switch (plane) {
    case GcodePlane::ZX:
      return "the ZX plane (G18)";
    case GcodePlane::YZ:
      return "the YZ plane (G19)";
    case GcodePlane::XY:
      break;
  }
  return "the XY plane (G17)";
}

}  // namespace

// Motions of the previous line are dropped at the start, so a caller has to take them before
// executing the next one.
bool GcodeInterpreter::Execute(const GcodeBlock& block, std::size_t line, GcodeError& error) {
  motionCount_ = 0;
  line_ = line;
  LineCodes codes;
  // These steps leave the modes and the position alone; they fill `codes` and note ignored words.
  // CheckWordUse comes last because it needs the G and M codes of the whole line, wherever they
  // were written.
  if (!ReadGCodes(block, codes, error) || !ReadMCodes(block, codes, error) || !CheckWordUse(block, codes, error))
    return false;
  // The -1 lists the bare letter, so every S word is counted under one entry whatever its value.
  if (block.Has('S')) NoteIgnored("S", -1);
  if (block.Has('T')) NoteIgnored("T", -1);

  // RS274/NGC's order: feed mode, feed, dwell, the modes, the motion, then a stop or the end.
  if (codes.feedMode.code >= 0) inverseTime_ = codes.feedMode.code == 930;
  // F is stored even when the line has no move. F0 passes here and is refused by FeedFor only once
  // a move needs a feedrate under units per minute.
  if (block.Has('F')) {
    if (block.Value('F') < 0.0) return Refuse(error, block.Column('F'), "F must be 0 or more");
    feed_ = block.Value('F');
    feedGiven_ = true;
  }
  // CheckWordUse has already ensured that P is present and serves the dwell alone.
  if (codes.dwell.code >= 0) {
    const double seconds = block.Value('P');
    if (seconds < 0.0) return Refuse(error, block.Column('P'), "G4's P, the dwell in seconds, must be 0 or more");
    ProgramMotion& dwell = Emit(MotionKind::Dwell);
    dwell.dwell = seconds;
    ++stats_.dwells;
  }
  // Must follow the dwell and precede the move: a dwell on a line with G61 still carries the
  // earlier path control, whereas Move reads the motion, plane, units and distance mode set here.
  SetModes(block, codes);
  char axisLetter = 0;
  const bool moves = FirstAxisWord(block, axisLetter) != 0 || IsFullCircle(block, codes.motion.code);
  if (moves && !Move(block, codes, error)) return false;
  // M2 and M30 end the program and emit nothing; M0, M1 and M60 emit a stop. Either way the line's
  // own move has been emitted first.
  if (codes.stop.code == 20 || codes.stop.code == 300) {
    ended_ = true;
  } else if (codes.stop.code >= 0) {
    Emit(MotionKind::Stop).exactStop = true;
    ++stats_.stops;
  }
  return true;
}

bool GcodeInterpreter::ReadGCodes(const GcodeBlock& block, LineCodes& codes, GcodeError& error) {
  for (const GcodeWord& word : block.gWords) {
    const int code = CodeOf(word.value);
    if (code < 0) return Refuse(error, word.column, "G" + Shown(word.value) + " is not a G code");
    const char* refusal = nullptr;
    const Slot slot = SlotOfG(code, refusal);
    if (slot == Slot::Refused) return Refuse(error, word.column, CodeName('G', code) + " " + refusal);
    if (slot == Slot::Ignored) {
      // G43 is ignored itself but must be remembered, or CheckWordUse would refuse the H that
      // belongs to it. G49 does not allow an H.
      codes.toolLength = codes.toolLength || code == 430;
      NoteIgnored("G", code);
      continue;
    }
    // One pointer for each acting value of Slot, in the order of the enum.
    Code* const slots[] = {&codes.dwell,    &codes.motion, &codes.plane,       &codes.distance, &codes.arcDistance,
                           &codes.feedMode, &codes.units,  &codes.pathControl, &codes.lathe};
    Code& target = *slots[static_cast<std::size_t>(slot)];
    // Writing the same code twice is refused too, as is G80 beside G1, since both belong to the
    // motion group.
    if (target.code >= 0)
      return Refuse(error, word.column,
                    CodeName('G', target.code) + " and " + CodeName('G', code) +
                        " are in one modal group: a line may hold only one of them");
    target = {code, word.column};
  }
  return true;
}

bool GcodeInterpreter::ReadMCodes(const GcodeBlock& block, LineCodes& codes, GcodeError& error) {
  for (const GcodeWord& word : block.mWords) {
    const int code = CodeOf(word.value);
    // M codes have no decimals here: M3 is 30 and passes, M3.5 is 35 and is refused.
    if (code < 0 || code % 10 != 0) return Refuse(error, word.column, "M" + Shown(word.value) + " is not an M code");
    // clang-format off
    switch (code / 10) {
      // All five share the stop slot, so M0 and M30 cannot stand on one line.
      case 0: case 1: case 2: case 30: case 60:
        if (codes.stop.code >= 0)
          return Refuse(error, word.column,
                        CodeName('M', codes.stop.code) + " and " + CodeName('M', code) +
                            " both stop the program: a line may hold only one of them");
        codes.stop = {code, word.column};
        break;
      case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 48: case 49:
        NoteIgnored("M", code);
        break;
      // Known, and each changes what runs next: ignored, the tool would go where the program does not mean.
      case 70: case 71: case 72: case 73:
        return Refuse(error, word.column,
                      CodeName('M', code) + " saving and restoring the modal state is not supported");
      case 98: case 99:
        return Refuse(error, word.column, CodeName('M', code) + " subroutines and program flow are not supported");
      default:
        // A control's own or a user's code (M100 to M199 and the like) switches something beside
        // the path; it moves no axis, so the path stays as written.
        if (options_.strict) return Refuse(error, word.column, CodeName('M', code) + " is not supported");
        // Lets CheckWordUse accept a P or Q that nothing else on the line claims, because it may
        // be an argument of this code.
        codes.ignoredM = true;
        NoteIgnored("M", code);
        break;
    }
    // clang-format on
  }
  return true;
}

bool GcodeInterpreter::CheckWordUse(const GcodeBlock& block, const LineCodes& codes, GcodeError& error) const {
  // motion_ still holds the mode of earlier lines, so a motion code on this line has to take
  // precedence over it.
  const MotionMode mode = codes.motion.code >= 0 ? ModeOf(codes.motion.code) : motion_;
  char axisLetter = 0;
  const std::size_t axisColumn = FirstAxisWord(block, axisLetter);
  if (axisColumn != 0 && mode == MotionMode::None) {
    if (codes.motion.code == 800)
      return Refuse(error, axisColumn,
                    std::string(1, axisLetter) + " has no move to make: G80 cancels the motion mode");
    return Refuse(error, axisColumn,
                  std::string(1, axisLetter) + " has no move to make: no G0, G1, G2 or G3 is in effect");
  }
  // True for an arc with an end point, modal or not, and for a full circle, which needs its G2 or
  // G3 on the line. The centre words and P are judged by it.
  const bool arcMove = (axisColumn != 0 && IsArc(mode)) || IsFullCircle(block, codes.motion.code);
  for (const char letter : {'I', 'J', 'K', 'R'}) {
    if (!block.Has(letter) || arcMove) continue;
    const std::string name(1, letter);
    // With G2 in effect from an earlier line, "R5" alone ends here and "I5" alone at the next
    // refusal; outside an arc mode, both are told that they need G2 or G3.
    if (letter == 'R' && IsArc(mode))
      return Refuse(error, block.Column(letter), "R needs an end point on its line: a full circle takes I J K");
    if (IsArc(mode))
      return Refuse(error, block.Column(letter),
                    name + " without an end point makes a full circle only with G2 or G3 on its line");
    return Refuse(error, block.Column(letter), name + " belongs to an arc: it needs G2 or G3");
  }

  // "G4 P1 G64" has two users and is refused, since it would be unclear whether P is a time or a
  // tolerance. G61 and G61.1 take no P and do not count.
  const int pUsers = (codes.dwell.code >= 0 ? 1 : 0) + (arcMove ? 1 : 0) + (codes.pathControl.code == 640 ? 1 : 0);
  // An ignored M code may take P and Q as its own, when nothing else on the line does.
  if (block.Has('P') && pUsers == 0 && !codes.ignoredM)
    return Refuse(error, block.Column('P'), "P has no use on this line");
  if (block.Has('P') && pUsers > 1)
    return Refuse(error, block.Column('P'), "P would serve more than one of G4, an arc and G64 on this line");
  if (block.Has('P') && codes.pathControl.code == 640) {
    const double tolerance = block.Value('P');
    // Negated so that NaN is refused as well as a negative value.
    if (!(tolerance >= 0.0)) return Refuse(error, block.Column('P'), "G64's P, the path tolerance, must be 0 or more");
    // SetModes cannot fail, so the converted tolerance is tested here, with the unit that SetModes
    // will use: "G20 G64 P0.01" means 0.254 mm even if the program ran in millimetres until now.
    const bool inches = codes.units.code >= 0 ? codes.units.code == 200 : inches_;  // the line's own G20 counts
    if (!std::isfinite(tolerance * (inches ? 25.4 : 1.0)))
      return Refuse(error, block.Column('P'), "G64's P is too large");
  }
  if (codes.dwell.code >= 0 && !block.Has('P'))
    return Refuse(error, codes.dwell.column, "G4 needs P, the dwell in seconds");
  if (block.Has('H') && !codes.toolLength)
    return Refuse(error, block.Column('H'), "H has no use on this line: only G43 takes it");
  if (block.Has('Q') && codes.pathControl.code != 640 && !codes.ignoredM)
    return Refuse(error, block.Column('Q'), "Q has no use on this line: only G64 takes it");
  return true;
}

void GcodeInterpreter::SetModes(const GcodeBlock& block, const LineCodes& codes) {
  if (codes.plane.code >= 0)
    plane_ = codes.plane.code == 170 ? GcodePlane::XY : codes.plane.code == 180 ? GcodePlane::ZX : GcodePlane::YZ;
  // Has to come before the path control, whose P and Q are converted with Scale() and so with the
  // line's own unit.
  if (codes.units.code >= 0) inches_ = codes.units.code == 200;
  // G61 and G61.1 both set the exact stop; G64 clears it.
  if (codes.pathControl.code >= 0) exactStop_ = codes.pathControl.code != 640;
  if (codes.pathControl.code == 640) {
    // G64 alone goes back to the run's own blending; G61 and G61.1 leave the tolerance as it is.
    pathTolerance_ = block.Has('P') ? std::optional<double>(block.Value('P') * Scale()) : std::nullopt;
    // 0 stands for "no such line yet", so only the first G64 with P is kept.
    if (block.Has('P') && stats_.firstPLine == 0) stats_.firstPLine = line_;
    if (block.Has('P') || block.Has('Q')) {
      PathTolerance tolerance{line_, block.Has('P'), block.Has('Q'), block.Value('P') * Scale(),
                              block.Value('Q') * Scale()};
      // Compares the presence and the values in mm but not the line, so a repeated setting is
      // listed once, at its first line. toleranceLines still counts each one.
      const auto same = [&](const PathTolerance& t) {
        return t.hasP == tolerance.hasP && t.hasQ == tolerance.hasQ && t.p == tolerance.p && t.q == tolerance.q;
      };
      ++stats_.toleranceLines;
      if (stats_.tolerances.size() < kMaxListedTolerances &&
          std::none_of(stats_.tolerances.begin(), stats_.tolerances.end(), same))
        stats_.tolerances.push_back(tolerance);
    }
  }
  if (codes.distance.code >= 0) incremental_ = codes.distance.code == 910;
  if (codes.arcDistance.code >= 0) arcCentreAbsolute_ = codes.arcDistance.code == 901;
  if (codes.lathe.code >= 0) diameterMode_ = codes.lathe.code == 70;
  if (codes.motion.code >= 0) motion_ = ModeOf(codes.motion.code);
}

// Example: X2 under G20 and G7 is 50.8 mm across and gives 25.4 mm. Halving applies to X alone,
// and rotary axes skip the inch factor because they are in degrees.
double GcodeInterpreter::AxisValue(std::size_t axis, double written) const {
  if (kRotary[axis]) return written;
  const double value = written * Scale();
  return axis == 0 && diameterMode_ ? value / 2.0 : value;
}

// Expects SetModes to have run and CheckWordUse to have ruled out MotionMode::None, since
// everything that is neither an arc nor a rapid is treated as a feed move here.
bool GcodeInterpreter::Move(const GcodeBlock& block, const LineCodes& codes, GcodeError& error) {
  // Axes not named on the line keep their place.
  AxisPosition target = position_;
  for (std::size_t axis = 0; axis < kAxisCount; ++axis) {
    if (!block.Has(kAxisLetters[axis])) continue;
    const double value = AxisValue(axis, block.Value(kAxisLetters[axis]));
    // With X at 5, "X10" goes to 15 under G91 and to 10 under G90.
    target[axis] = incremental_ ? position_[axis] + value : value;
    if (!std::isfinite(target[axis]))
      return Refuse(error, block.Column(kAxisLetters[axis]), "the axis position is too large");
  }
  char axisLetter = 0;
  // Where a refusal of the whole move points: at the motion word if the line has one, otherwise at
  // the first axis word that set off the modal move.
  const std::size_t column = codes.motion.code >= 0 ? codes.motion.column : FirstAxisWord(block, axisLetter);
  if (!std::isfinite(SquaredDistance(position_, target))) return Refuse(error, column, "the move is too long to compute");
  if (IsArc(motion_)) return MoveOnArc(block, target, column, error);

  double feedrate = options_.rapid;
  // A rapid needs no F and keeps the rapid speed from the options.
  if (motion_ == MotionMode::Feed && !FeedFor(block, target, PathLength(position_, target), column, feedrate, error))
    return false;
  // Emitted only after the last possible refusal and before position_ changes; the other way
  // round, the motion would start at its own end.
  ProgramMotion& motion = Emit(motion_ == MotionMode::Rapid ? MotionKind::Rapid : MotionKind::Feed);
  motion.end = target;
  motion.feedrate = feedrate;
  ++(motion_ == MotionMode::Rapid ? stats_.rapids : stats_.feeds);
  ++stats_.planeMotions[static_cast<std::size_t>(plane_)];
  position_ = target;
  return true;
}

bool GcodeInterpreter::MoveOnArc(const GcodeBlock& block, const AxisPosition& target, std::size_t column,
                                 GcodeError& error) {
  const PlaneAxes axes = AxesOf(plane_);
  const char name[] = {'G', motion_ == MotionMode::Clockwise ? '2' : '3', '\0'};
  const char normalOffset = OffsetLetter(axes.normal);
  if (block.Has(normalOffset))
    return Refuse(error, block.Column(normalOffset),
                  std::string(1, normalOffset) + " is not used by an arc in " + PlaneName(plane_));
  const char first = OffsetLetter(axes.first), second = OffsetLetter(axes.second);

  ArcInputs in;
  in.plane = plane_;
  in.start = position_;
  in.end = target;
  in.clockwise = motion_ == MotionMode::Clockwise;
  // One thousandth of the program's unit: 0.001 mm, or 0.0254 mm under G20.
  in.radiusTolerance = 0.001 * Scale();
  in.chordTolerance = options_.arcTolerance;
  if (block.Has('R')) {
    if (block.Has(first) || block.Has(second))
      return Refuse(error, block.Column('R'), std::string(name) + " takes its centre by R or by I J K, not both");
    in.byRadius = true;
    // A length like the incremental offsets, so it is scaled but not halved in diameter mode.
    in.radius = block.Value('R') * Scale();
    if (in.radius == 0.0) return Refuse(error, block.Column('R'), "R of an arc must not be 0");
  } else {
    // One of the two offsets is enough; the missing one puts the centre level with the start on
    // that axis.
    if (!block.Has(first) && !block.Has(second))
      return Refuse(
          error, column,
          std::string(name) + " needs its centre: " + first + " and " + second + ", or R, in " + PlaneName(plane_));
    const double offsetFirst = block.Value(first) * (block.Has(first) ? 1.0 : 0.0);
    const double offsetSecond = block.Value(second) * (block.Has(second) ? 1.0 : 0.0);
    // Absolute centres are coordinates and go through AxisValue: in diameter mode under G90.1, I20
    // places the centre at X 10 mm. Under G91.1 the same word means 20 mm from the start.
    if (arcCentreAbsolute_) {
      in.centreFirst = block.Has(first) ? AxisValue(axes.first, offsetFirst) : position_[axes.first];
      in.centreSecond = block.Has(second) ? AxisValue(axes.second, offsetSecond) : position_[axes.second];
    } else {
      // Incremental offsets are lengths from the start, in radius even in diameter mode.
      in.centreFirst = position_[axes.first] + offsetFirst * Scale();
      in.centreSecond = position_[axes.second] + offsetSecond * Scale();
    }
  }
  if (block.Has('P')) {
    const double turns = block.Value('P');
    // P2.5 fails the comparison with its floor, and P0 the lower bound.
    if (turns < 1.0 || turns > kMaxTurns || turns != std::floor(turns))
      return Refuse(error, block.Column('P'), "P of an arc counts its turns: a whole number from 1");
    in.turns = static_cast<std::size_t>(turns);
  }

  ProgramArc arc;
  // An empty reason means that `arc` is filled in; otherwise the reason becomes the message.
  if (std::string reason = BuildArc(in, arc); !reason.empty()) return Refuse(error, column, reason);
  const double chords = static_cast<double>(arc.chords);
  const double meanRadius = (arc.startRadius + arc.endRadius) / 2.0;
  // The length that sets the inverse time feed is that of the chords, not of the curve. With
  // radius 10, a sweep of a quarter turn and 10 chords, each is 20 * sin(pi / 40) = 1.569,
  // together 15.69 against 15.71 along the arc. The mean radius covers an arc whose start and end
  // radii differ.
  const double chordInPlane = 2.0 * meanRadius * std::sin(std::abs(arc.sweep) / (2.0 * chords));
  // The share of a helix's travel along the normal that falls to one chord.
  const double rise = (target[axes.normal] - position_[axes.normal]) / chords;
  double feedrate = 0.0;
  if (!FeedFor(block, target, chords * std::hypot(chordInPlane, rise), column, feedrate, error)) return false;

  ProgramMotion& motion = Emit(MotionKind::Arc);
  motion.end = target;
  motion.arc = arc;
  motion.feedrate = feedrate;
  ++stats_.arcs;
  stats_.chords += arc.chords;
  ++stats_.planeMotions[static_cast<std::size_t>(plane_)];
  // Last, because FeedFor and Emit above both read position_ as the start.
  position_ = target;
  return true;
}

// Gives mm/s, or degrees/s when only rotary axes move. pathLength matters only under inverse time,
// and position_ must still be the start of the move.
bool GcodeInterpreter::FeedFor(const GcodeBlock& block, const AxisPosition& target, double pathLength,
                               std::size_t column, double& feedrate, GcodeError& error) const {
  const char* name = motion_ == MotionMode::Feed ? "G1" : motion_ == MotionMode::Clockwise ? "G2" : "G3";
  if (inverseTime_) {
    // An earlier F cannot be reused, as it would give the time of a different move.
    if (!block.Has('F'))
      return Refuse(error, column, std::string(name) + " under G93 inverse time needs F on its own line");
    if (block.Value('F') <= 0.0)
      return Refuse(error, block.Column('F'), "F under G93 inverse time must be greater than 0");
    // F is the inverse of the move's time in minutes; the slower of path and further axes sets it.
    const double seconds = kMinutes / block.Value('F');
    const double length = std::max(pathLength, FurtherAxesLength(position_, target));
    feedrate = length > 0.0 ? length / seconds : 1.0;  // a move of no length runs nowhere
    return true;
  }
  if (!feedGiven_) return Refuse(error, column, std::string(name) + " needs a feedrate: no F has been given");
  // The F in effect may come from an earlier line, in which case the refusal points at the move
  // instead.
  if (feed_ == 0.0)
    return Refuse(error, block.Has('F') ? block.Column('F') : column, std::string(name) + " needs a feedrate: F is 0");
  // Rotary axes alone take F in degrees per minute, whatever the length unit.
  const bool lengths = motion_ != MotionMode::Feed || MovesLinearAxis(position_, target);
  // F60 under G20 gives 25.4 mm/s; F360 for a turn of A alone gives 6 degrees/s in either unit.
  feedrate = feed_ * (lengths ? Scale() : 1.0) / kMinutes;
  return true;
}

// Entries stay in the order of first appearance, each with the line where its word was first met
// and a count of its uses.
void GcodeInterpreter::NoteIgnored(const char* letter, int code) {
  const std::string word = code < 0 ? std::string(letter) : CodeName(letter[0], code);
  for (IgnoredWord& ignored : stats_.ignored)
    if (ignored.word == word) {
      ++ignored.count;
      return;
    }
  stats_.ignored.push_back({word, 1, line_});
}

ProgramMotion& GcodeInterpreter::Emit(MotionKind kind) {
  // The array holds three because Execute emits at most one dwell, one motion and one stop per
  // line. A further motion would need a larger array.
  ProgramMotion& motion = motions_[motionCount_++];
  // Slots are reused from line to line, so an old arc or dwell time has to be cleared first.
  motion = ProgramMotion{};
  motion.kind = kind;
  motion.start = position_;
  // Without a new end the motion stays in place, as a dwell or a stop needs; moves overwrite the
  // end and the feedrate.
  motion.end = position_;
  motion.feedrate = kind == MotionKind::Rapid ? options_.rapid : 1.0;
  motion.exactStop = exactStop_;
  motion.pathTolerance = pathTolerance_;
  motion.line = line_;
  return motion;
}

}  // namespace korvath
