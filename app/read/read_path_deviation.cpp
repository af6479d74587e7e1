/*
 * Turns a run's program or waypoints into a list of motions and hands them to the deviation meter
 * as it asks for more, measuring each sample in turn; the list is never rewound, so one object
 * serves one run.
 */
#include "app/read/read_path_deviation.h"

namespace korvath {

std::vector<ProgramMotion> StraightMotions(const std::vector<AxisPosition>& targets) {
  std::vector<ProgramMotion> motions;
  motions.reserve(targets.size());
  AxisPosition from{};
  for (const AxisPosition& to : targets) {
    ProgramMotion motion;
    motion.start = from;
    // `from` moves on together with `end`, so targets P, Q give origin to P, then P to Q.
    motion.end = from = to;
    motions.push_back(motion);
  }
  return motions;
}

ReadPathDeviation::ReadPathDeviation(const ReadInputs& inputs) : motions_(&tourMotions_) {
  if (inputs.program && !inputs.program->motions.empty())
    motions_ = &inputs.program->motions;
  else
    tourMotions_ = StraightMotions(inputs.program ? inputs.program->targets : ClosedTourTargets(inputs.waypoints));
}

void ReadPathDeviation::operator()(const MotionSample& sample) {
  while (deviation_.WantsMotions() && next_ < motions_->size()) deviation_.Add((*motions_)[next_++]);
  deviation_.Measure(sample);
}

}  // namespace korvath
