/*
 * Loads a part program from disk into the BenchProgram that the rest of the app plots and runs.
 * LoadProgram looks at the first meaningful line and hands the file to the moves-file or the
 * G-code loader. Both begin with NewProgram, which puts the origin at the front of the programmed
 * path, then extend that path and box it with FitBounds. Only the G-code loader fills the moves,
 * and ProgramTargets uses that to tell the two kinds apart when it returns one target list for
 * either.
 */
#include "app/program/bench_program.h"

#include <QStringList>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <numbers>

#include <korvath/program/gcode/gcode_reader.h>
#include <korvath/program/moves_file.h>

namespace korvath {
namespace {

// "1 arc", "3 arcs".
QString Counted(std::size_t count, const char* one, const char* many) {
  return QString("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// Lines looked at to tell a moves file from a G-code program.
inline constexpr int kSniffedLines = 64;
// An arc is drawn from its centre and radius with chords this share of the program's extent high
// at most: finer than a pixel until the view is zoomed far in.
inline constexpr double kArcDrawShare = 1e-4;
inline constexpr int kMaxArcPoints = 4096;  // a full circle needs far fewer

// The first line that is neither blank nor a comment decides: "-3.5,0" makes a moves file, "G1 X5"
// a G-code program. A file with no such line among those looked at goes to the G-code reader.
bool LooksLikeMovesFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;  // the reader names the problem
  for (int i = 0; i < kSniffedLines && !file.atEnd(); ++i) {
    const QByteArray line = file.readLine().trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const char c = line.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
  }
  return false;
}

// Starts both corners at the origin, so low is never above 0 nor high below it: a path with X from
// 10 to 20 gets an X range of 0 to 20.
void FitBounds(BenchProgram& program) {
  program.low = program.high = PathPoint{};
  for (const PathPoint& p : program.programmedPath)
    for (std::size_t axis = 0; axis < 3; ++axis) {
      program.low[axis] = std::min(program.low[axis], p[axis]);
      program.high[axis] = std::max(program.high[axis], p[axis]);
    }
}

double LargestExtent(const BenchProgram& program) {
  double extent = 0.0;
  for (std::size_t axis = 0; axis < 3; ++axis) extent = std::max(extent, program.high[axis] - program.low[axis]);
  return extent;
}

PathPoint PathPointOf(const AxisPosition& p) { return {p[0], p[1], p[2]}; }

std::shared_ptr<BenchProgram> NewProgram(const QString& path) {
  auto program = std::make_shared<BenchProgram>();
  program->path = path;
  program->name = QFileInfo(path).fileName();
  program->programmedPath.push_back(PathPoint{});
  return program;
}

ProgramLoad LoadMovesFile(const QString& path) {
  const MovesFile file = ReadMovesFile(path.toStdString());
  if (!file.ok()) return {nullptr, QString::fromStdString(file.error), false};
  auto program = NewProgram(path);
  program->targets = file.targets;
  // The path ends up one point longer than the targets, because NewProgram already put the origin
  // in it.
  for (const AxisPosition& target : file.targets) program->programmedPath.push_back(PathPointOf(target));
  FitBounds(*program);
  program->summary = Counted(file.targets.size(), "move", "moves");
  return {std::move(program), {}, false};
}

// An arc is drawn from points on it, in whatever plane it lies: each view shows their shadow.
void AddArc(const ProgramMotion& arc, double drawTolerance, std::vector<PathPoint>& path) {
  // When the two radii differ, the larger one sets the step, as it needs the finer division.
  const double radius = std::max(arc.arc.startRadius, arc.arc.endRadius);
  // A chord spanning angle a rises radius * (1 - cos(a / 2)) from its arc; this solves that for
  // the tolerance. Radius 50 with tolerance 0.01 gives a step of about 0.04 rad, so 158 points for
  // a full circle. A radius within the tolerance takes quarter turns instead, which also keeps
  // acos within its domain.
  const double step = radius > drawTolerance ? 2.0 * std::acos(1.0 - drawTolerance / radius) : std::numbers::pi / 2.0;
  const int points = std::clamp(static_cast<int>(std::ceil(std::fabs(arc.arc.sweep) / step)), 8, kMaxArcPoints);
  // Starts at 1 because the arc's start is taken to be the path's last point already; the last
  // pass lands on the arc's end.
  for (int i = 1; i <= points; ++i) path.push_back(PathPointOf(PointOnArc(arc, static_cast<double>(i) / points)));
}

void AddProgrammedPath(const std::vector<ProgramMotion>& motions, BenchProgram& program) {
  for (const ProgramMotion& m : motions)  // the extent first: the arcs' drawing tolerance follows it
    if (m.kind == MotionKind::Rapid || m.kind == MotionKind::Feed || m.kind == MotionKind::Arc)
      program.programmedPath.push_back(PathPointOf(m.end));
  FitBounds(program);
  // The floor of 1 keeps the tolerance above zero when no motion leaves the origin. An extent of
  // 200 gives 0.02.
  const double tolerance = kArcDrawShare * std::max(LargestExtent(program), 1.0);
  // Drops the end points that served only to measure the extent and keeps the origin.
  program.programmedPath.resize(1);
  for (const ProgramMotion& m : motions) {
    if (m.kind == MotionKind::Arc) AddArc(m, tolerance, program.programmedPath);
    else if (m.kind == MotionKind::Rapid || m.kind == MotionKind::Feed)
      program.programmedPath.push_back(PathPointOf(m.end));
  }
  FitBounds(program);  // arcs can bulge past their ends
}

// As the command line lists them: each word once, with its count and the line it was first on.
QString IgnoredWords(const GcodeStats& stats) {
  QStringList words;
  for (const IgnoredWord& word : stats.ignored)
    words << QString("%1%2 (line %3)")
                 .arg(QString::fromStdString(word.word))
                 .arg(word.count > 1 ? QString(" x%1").arg(word.count) : QString())
                 .arg(word.firstLine);
  return words.join(", ");
}

ProgramLoad LoadGcode(const QString& path, const ReadProgress& progress) {
  GcodeProgressCallback report;
  if (progress)
    report = [&](const GcodeProgress& p) {
      // An unknown or zero size reports 0 rather than dividing by zero.
      return progress(p.totalBytes > 0 ? static_cast<double>(p.bytes) / static_cast<double>(p.totalBytes) : 0.0);
    };
  GcodeProgram read = ReadGcodeFile(path.toStdString(), GcodeOptions{}, report);
  // Tested before the error, so that a cancelled reading comes back as cancelled with no error
  // text.
  if (read.cancelled) return {nullptr, {}, true};
  if (!read.ok()) return {nullptr, QString::fromStdString(read.error), false};
  // A G-code program that loads therefore has at least one move, which lets empty moves stand for
  // a moves file elsewhere.
  if (read.moves.empty()) return {nullptr, QString("%1 moves no axis.").arg(path), false};
  auto program = NewProgram(path);
  // Must come before the motions are moved out of the reader's result on the next line.
  AddProgrammedPath(read.path, *program);
  program->motions = std::move(read.path);
  program->moves = std::move(read.moves);
  for (const ProgramMotion& motion : program->motions)
    program->wholeArcMoves.push_back(motion.kind == MotionKind::Arc ? WholeArc(motion) : MoveFor(motion));
  program->plane = MainPlane(read.stats);
  program->summary = Counted(read.stats.lines, "line", "lines") + ", " + Counted(program->moves.size(), "move", "moves") +
                     ", " + Counted(read.stats.arcs, "arc", "arcs");
  program->ignored = IgnoredWords(read.stats);
  return {std::move(program), {}, false};
}

}  // namespace

ProgramLoad LoadProgram(const QString& path, const ReadProgress& progress) {
  // Asks once before the file is opened; a moves file gets no further progress calls.
  if (progress && !progress(0.0)) return {nullptr, {}, true};
  return LooksLikeMovesFile(path) ? LoadMovesFile(path) : LoadGcode(path, progress);
}

std::vector<AxisPosition> ProgramTargets(const BenchProgram& program) {
  if (program.moves.empty()) return program.targets;
  std::vector<AxisPosition> targets;
  targets.reserve(program.moves.size());
  for (const ProgramMove& move : program.moves) targets.push_back(move.target);
  return targets;
}

}  // namespace korvath
