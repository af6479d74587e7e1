/*
 * Feeds PathDeviation with the programmed motions just as far as each sample requires, so the path
 * is never loaded whole from a program. The motions come from a reader of its own or from the
 * command's targets.
 */
#include "tools/korvath_tour/path_deviation_meter.h"

#include <cstdio>

namespace korvath {

// Only the address of the targets is kept, so the command must outlive the meter.
PathDeviationMeter::PathDeviationMeter(const TourCommand& command) : targets_(&command.request.targets) {
  if (!command.gcodePath.empty()) reader_ = std::make_unique<GcodeReader>(command.gcodePath, command.gcode);
}

bool PathDeviationMeter::NextMotion(ProgramMotion& motion) {
  if (reader_) return reader_->ReadMotion(motion);
  if (nextTarget_ == targets_->size()) return false;
  motion = ProgramMotion{};
  motion.start = last_;
  // Each end becomes the next start, which keeps the path unbroken.
  motion.end = last_ = (*targets_)[nextTarget_++];
  return true;
}

void PathDeviationMeter::operator()(const MotionSample& sample) {
  ProgramMotion motion;
  while (deviation_.WantsMotions() && NextMotion(motion)) deviation_.Add(motion);
  deviation_.Measure(sample);
}

std::string PathDeviationMeter::Summary() const {
  if (deviation_.Samples() == 0) return "largest path deviation: no samples\n";
  const PathDeviationPeak& peak = deviation_.Largest();
  const std::string place = peak.sourceLine > 0 ? "line " + std::to_string(peak.sourceLine)
                                                : "move " + std::to_string(peak.move + 1);
  char text[128];
  std::snprintf(text, sizeof text, "largest path deviation: %.3g mm at t %.3f s, %s\n", peak.distance, peak.time,
                place.c_str());
  return text;
}

}  // namespace korvath
