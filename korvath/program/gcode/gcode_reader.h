#pragma once

// Reads a part program in G-code (RS274/NGC as open controllers read it) into the moves the
// planner runs: line by line and on demand, so that a program of any length streams in bounded
// memory, or whole, with the programmed path kept for drawing. Refused input ends reading with
// one message that names the place: "part.ngc:12:5: G81 canned cycles are not supported".

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <korvath/program/gcode/gcode_block.h>
#include <korvath/program/gcode/gcode_interpreter.h>
#include <korvath/program/gcode/gcode_parameters.h>
#include <korvath/program/gcode/gcode_stats.h>
#include <korvath/program/gcode/gcode_values.h>
#include <korvath/motion/move_source.h>
#include <korvath/program/gcode/program_motion.h>

namespace korvath {

inline constexpr std::size_t kProgressLines = 4096;  // lines between two progress reports

struct GcodeProgress {
  std::size_t lines = 0;         // read so far
  std::uint64_t bytes = 0;       // read so far
  std::uint64_t totalBytes = 0;  // the file's size; 0 when reading a stream of unknown length
};

// Called every kProgressLines lines; returning false cancels the reading.
using GcodeProgressCallback = std::function<bool(const GcodeProgress&)>;

class GcodeReader final : public MoveSource {
 public:
  // Reads `in`, which must outlive the reader; `name` is how messages refer to it.
  GcodeReader(std::istream& in, std::string name, const GcodeOptions& options = {});
  // Opens the file at `path`; a missing or unreadable file makes the first read fail.
  explicit GcodeReader(const std::string& path, const GcodeOptions& options = {});

  void SetProgress(GcodeProgressCallback callback) { progress_ = std::move(callback); }

  // The next programmed motion; false at the end of the program or on an error. Use either this
  // or Next on one reader, not both.
  bool ReadMotion(ProgramMotion& motion);
  // The next move for the planner, arcs as their chords unless the options keep them whole.
  bool Next(ProgramMove& move) override;
  // "name:line:column: message" after a refusal; empty while reading goes well.
  std::string Error() const override { return error_; }
  bool Cancelled() const { return cancelled_; }

  const GcodeStats& Stats() const { return interpreter_.Stats(); }

 private:
  bool ReadLine();
  bool Fail(std::size_t column, const std::string& message);
  bool ReportProgress();

  std::unique_ptr<std::istream> owned_;
  std::istream* in_;
  std::string name_;
  GcodeParameters parameters_;
  GcodeValues values_{parameters_};
  bool keepArcs_ = false;
  GcodeInterpreter interpreter_;
  GcodeBlock block_;
  std::string line_;  // reused for every line
  std::size_t lineNumber_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t totalBytes_ = 0;
  std::size_t nextMotion_ = 0;  // of the interpreter's motions of the last line
  bool done_ = false;
  bool blockSeen_ = false;  // a line with words has been read; a '%' now ends the program
  bool percentOpened_ = false;
  bool cancelled_ = false;
  std::string error_;
  GcodeProgressCallback progress_;
  // The arc being handed out as chords.
  ProgramMotion arc_;
  std::size_t chord_ = 0;
};

// A program read whole: the programmed path and the planner's moves, or why reading stopped.
struct GcodeProgram {
  std::vector<ProgramMotion> path;
  std::vector<ProgramMove> moves;
  GcodeStats stats;
  std::string error;
  bool cancelled = false;

  bool ok() const { return error.empty(); }
};

GcodeProgram ReadGcodeProgram(std::istream& in, const std::string& name, const GcodeOptions& options = {},
                              GcodeProgressCallback progress = {});
GcodeProgram ReadGcodeFile(const std::string& path, const GcodeOptions& options = {},
                           GcodeProgressCallback progress = {});

// The planner's move for a motion that is not an arc, for chord `chord` (1 to its count) of an
// arc, and for a whole arc that keeps its shape.
ProgramMove MoveFor(const ProgramMotion& motion);
ProgramMove ChordOf(const ProgramMotion& arc, std::size_t chord);
ProgramMove WholeArc(const ProgramMotion& arc);

}  // namespace korvath
