/*
 * Turns a G-code stream into motions on demand: a line is read, parsed into a block and executed
 * by the interpreter, and its motions are handed out one at a time before the next line is
 * fetched. Next puts planner moves on top of that, splitting arcs into chords unless they are kept
 * whole, while ReadWhole drains a reader into a GcodeProgram. A failure leaves its message in
 * error_, which stops ReadMotion at once, and done_ marks that no more input is to be read.
 */
#include <korvath/program/gcode/gcode_reader.h>

#include <filesystem>
#include <fstream>

namespace korvath {
namespace {

std::unique_ptr<std::istream> OpenFile(const std::string& path, std::string& error, std::uint64_t& size) {
  std::error_code status;
  // On some systems an ifstream opens a folder and fails only when read, so folders are turned
  // away first. The error_code overloads keep these checks from throwing.
  if (std::filesystem::is_directory(path, status)) {
    error = "G-code file " + path + " is a folder, not a file.";
    return nullptr;
  }
  if (!std::filesystem::exists(path, status)) {
    error = "G-code file " + path + " does not exist.";
    return nullptr;
  }
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in) {
    error = "G-code file " + path + " cannot be opened for reading.";
    return nullptr;
  }
  const std::uintmax_t bytes = std::filesystem::file_size(path, status);
  // On failure file_size returns the largest uintmax_t, so the size falls back to 0, which stands
  // for unknown.
  size = status ? 0 : bytes;
  return in;
}

}  // namespace

GcodeReader::GcodeReader(std::istream& in, std::string name, const GcodeOptions& options)
    : in_(&in), name_(std::move(name)), keepArcs_(options.keepArcs), interpreter_(options) {}

GcodeReader::GcodeReader(const std::string& path, const GcodeOptions& options)
    : in_(nullptr), name_(path), keepArcs_(options.keepArcs), interpreter_(options) {
  // If opening fails in_ stays null, but error_ is then set and ReadMotion returns before it could
  // touch the stream.
  owned_ = OpenFile(path, error_, totalBytes_);
  in_ = owned_.get();
  done_ = !in_;
}

bool GcodeReader::ReadLine() {
  if (!std::getline(*in_, line_)) {
    if (in_->bad()) error_ = name_ + " could not be read to its end.";
    return false;
  }
  // Counted before the '\r' is dropped, plus one for the newline getline removes: "G0 X1\r\n"
  // counts 6 + 1 = 7 bytes, in step with a file opened in binary mode.
  bytes_ += line_.size() + 1;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  ++lineNumber_;
  return true;
}

bool GcodeReader::Fail(std::size_t column, const std::string& message) {
  error_ = name_ + ":" + std::to_string(lineNumber_) + ":" + std::to_string(column) + ": " + message;
  done_ = true;
  return false;
}

bool GcodeReader::ReportProgress() {
  if (!progress_ || lineNumber_ % kProgressLines != 0) return true;
  if (progress_({lineNumber_, bytes_, totalBytes_})) return true;
  cancelled_ = true;
  error_ = "Reading " + name_ + " was cancelled at line " + std::to_string(lineNumber_) + ".";
  done_ = true;
  return false;
}

bool GcodeReader::ReadMotion(ProgramMotion& motion) {
  if (!error_.empty()) return false;  // a refused line may have left part of its motions
  GcodeStats& stats = interpreter_.Stats();
  // Loops because a line may yield no motion at all. Skipped lines leave nextMotion_ at the end of
  // the list, so old motions are not handed out twice.
  while (nextMotion_ >= interpreter_.MotionCount()) {
    if (done_ || !ReadLine()) {
      done_ = true;
      return false;
    }
    stats.lines = lineNumber_;
    if (!ReportProgress()) return false;
    GcodeError error;
    if (!ReadBlock(line_, values_, block_, error)) return Fail(error.column, error.message);
    if (block_.percent) {
      // The first '%' may open the program; a later one closes it, and nothing after it is read.
      if (blockSeen_ || percentOpened_) {
        stats.ended = true;
        done_ = true;
        return false;
      }
      percentOpened_ = true;
      continue;
    }
    if (block_.deleted || block_.Empty()) continue;
    // Set only past the check above, so blank or deleted lines ahead of the first '%' do not turn
    // it into a closing one.
    blockSeen_ = true;
    if (!interpreter_.Execute(block_, lineNumber_, error)) return Fail(error.column, error.message);
    // Settings take effect once the whole line is read: its own values used the earlier ones.
    for (std::size_t i = 0; i < block_.settingCount; ++i)
      parameters_.Set(block_.settings[i].ref, block_.settings[i].value);
    nextMotion_ = 0;
    // No return here: motions made by the ending line itself are still handed out, and done_ stops
    // the loop once they run out.
    if (interpreter_.Ended()) {
      stats.ended = true;
      done_ = true;
    }
  }
  motion = interpreter_.Motion(nextMotion_++);
  return true;
}

bool GcodeReader::Next(ProgramMove& move) {
  // chord_ is 0 when no arc is in progress. With 3 chords, three calls return chords 1, 2 and 3,
  // and the fourth finds chord_ equal to the count and reads a new motion.
  if (chord_ == 0 || chord_ == arc_.arc.chords) {
    chord_ = 0;
    if (!ReadMotion(arc_)) return false;
    if (arc_.kind != MotionKind::Arc) {
      move = MoveFor(arc_);
      return true;
    }
    if (keepArcs_) {
      move = WholeArc(arc_);
      return true;
    }
  }
  move = ChordOf(arc_, ++chord_);
  return true;
}

ProgramMove MoveFor(const ProgramMotion& motion) {
  ProgramMove move;
  move.target = motion.end;
  move.feedrate = motion.feedrate;
  move.endCorner = motion.exactStop ? CornerMode::ExactStop : CornerMode::Blend;
  move.dwell = motion.dwell;
  move.sourceLine = motion.line;
  move.tolerance = motion.pathTolerance;
  return move;
}

ProgramMove ChordOf(const ProgramMotion& arc, std::size_t chord) {
  ProgramMove move = MoveFor(arc);
  const std::size_t chords = arc.arc.chords;
  // Chord 3 of 4 ends at fraction 0.75; the last divides a count by itself, giving exactly 1 and
  // so the programmed end without rounding.
  move.target = PointOnArc(arc, static_cast<double>(chord) / static_cast<double>(chords));
  // Blended within the arc; the arc's own end keeps the stop G61 asked for.
  move.endCorner = arc.exactStop && chord == chords ? CornerMode::ExactStop : CornerMode::Blend;
  return move;
}

ProgramMove WholeArc(const ProgramMotion& arc) {
  // The target stays the arc's end; only the shape is added. In the ZX plane first, second and
  // normal are axes 2, 0 and 1.
  ProgramMove move = MoveFor(arc);
  const PlaneAxes axes = AxesOf(arc.arc.plane);
  move.path.shape = PathShape::Arc;
  move.path.arc.first = axes.first;
  move.path.arc.second = axes.second;
  move.path.arc.normal = axes.normal;
  move.path.arc.centreFirst = arc.arc.centreFirst;
  move.path.arc.centreSecond = arc.arc.centreSecond;
  move.path.arc.sweep = arc.arc.sweep;
  return move;
}

namespace {

GcodeProgram ReadWhole(GcodeReader& reader, GcodeProgressCallback progress, bool keepArcs) {
  GcodeProgram program;
  reader.SetProgress(std::move(progress));
  ProgramMotion motion;
  // Uses ReadMotion rather than Next so that one pass fills both path and moves. After an error,
  // what was read before it stays in the program.
  while (reader.ReadMotion(motion)) {
    program.path.push_back(motion);
    if (motion.kind != MotionKind::Arc) {
      program.moves.push_back(MoveFor(motion));
      continue;
    }
    if (keepArcs) {
      program.moves.push_back(WholeArc(motion));
      continue;
    }
    for (std::size_t chord = 1; chord <= motion.arc.chords; ++chord) program.moves.push_back(ChordOf(motion, chord));
  }
  program.error = reader.Error();
  program.cancelled = reader.Cancelled();
  program.stats = reader.Stats();
  return program;
}

}  // namespace

GcodeProgram ReadGcodeProgram(std::istream& in, const std::string& name, const GcodeOptions& options,
                              GcodeProgressCallback progress) {
  GcodeReader reader(in, name, options);
  return ReadWhole(reader, std::move(progress), options.keepArcs);
}

GcodeProgram ReadGcodeFile(const std::string& path, const GcodeOptions& options, GcodeProgressCallback progress) {
  GcodeReader reader(path, options);
  return ReadWhole(reader, std::move(progress), options.keepArcs);
}

}  // namespace korvath
