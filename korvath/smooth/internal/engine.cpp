/*
 * Resets queue, intake and stepper together, and turns an accepted dwell into a hold placed
 * according to whether sections are queued.
 */
#include <korvath/smooth/internal/engine.h>

#include <cmath>

namespace korvath::smooth {

void Engine::Reset(const AxisPosition& start, MotionSample& sample) {
  queue_.Clear();
  intake_.Reset(start);
  stepper_.Reset();
  sample = MotionSample{};
  sample.position = start;
}

MoveVerdict Engine::AddDwell(double seconds, std::size_t sourceLine) {
  const MoveVerdict verdict = CheckDwell(seconds);
  if (!verdict.accepted() || seconds == 0.0) return verdict;
  // Rounds to the nearest cycle: at a cycleTime of 0.001, 0.0026 s gives 3 cycles.
  const auto cycles = static_cast<std::size_t>(std::llround(seconds / settings_.cycleTime));
  if (queue_.sections.empty())
    stepper_.Hold(cycles, sourceLine);
  else
    intake_.HoldAtEnd(queue_, cycles, sourceLine);
  return verdict;
}

}  // namespace korvath::smooth
