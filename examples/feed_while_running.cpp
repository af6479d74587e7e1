// Feeds a planner as a machine controller does: it reads a few blocks of the part program ahead
// of the running move and queues the next one between two cycles, whenever a move has ended.
// Every cycle's commanded position is checked against the most a cycle may travel.
//
// feed_while_running [BLOCKS_AHEAD]   (3 by default)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <korvath/korvath.h>

namespace {

constexpr double kFeedrate = 200.0;  // mm/s
constexpr double kAccel = 400.0;     // mm/s²
constexpr double kJerk = 1000.0;     // mm/s³
constexpr double kCycle = 0.001;     // s
using korvath::kPi;

// A zigzag of short strokes, then a circle of 36 chords, then home: the blocks of a part program.
std::vector<korvath::AxisPosition> PartProgram() {
  std::vector<korvath::AxisPosition> blocks;
  for (int k = 1; k <= 12; ++k) blocks.push_back({{10.0 * k, k % 2 == 0 ? 0.0 : 5.0}});
  const double cx = 150.0, cy = 0.0, r = 30.0;
  for (int k = 0; k <= 36; ++k) {
    const double angle = kPi + 2.0 * kPi * k / 36.0;
    blocks.push_back({{cx + r * std::cos(angle), cy + r * std::sin(angle)}});
  }
  blocks.push_back({{0.0, 0.0}});
  return blocks;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t ahead = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 3;
  if (ahead == 0) {
    std::fprintf(stderr, "BLOCKS_AHEAD must be a whole number greater than 0.\n");
    return 2;
  }
  const std::vector<korvath::AxisPosition> blocks = PartProgram();

  korvath::BlendSettings settings;
  settings.blendLength = 2.0;  // mm cut from each side of a corner
  settings.cycleTime = kCycle;
  korvath::BlendPlanner blend(settings);
  korvath::MotionPlanner& planner = blend;
  planner.Reset(korvath::AxisPosition{});

  // The most one cycle may travel: the feedrate, which the synchronisation of the further axes
  // may raise to feedrate / 0.8; the factor covers rounding.
  const double bound = kFeedrate / korvath::kSyncThreshold * kCycle * (1.0 + 1e-9);

  std::size_t next = 0;
  const auto readAhead = [&] {
    while (next < blocks.size() && planner.Queued() <= ahead) {
      korvath::MoveRequest move;
      move.target = blocks[next++];
      move.feedrate = kFeedrate;
      move.accel = kAccel;
      move.jerk = kJerk;
      planner.Add(move);
    }
  };

  readAhead();
  korvath::AxisPosition previous;  // the start
  std::size_t blended = 0;         // corners passed without a stop
  double longest = 0.0;
  std::size_t idle = 0;  // cycles without a new position
  for (std::size_t cycle = 0; cycle < 10'000'000; ++cycle) {
    if (!planner.Step()) {
      if (next == blocks.size()) break;  // the program has run out
      // Every queued move ended within this cycle (a block shorter than a cycle read only one
      // ahead): the axes hold their position, and the next block is read.
      ++idle;
      readAhead();
      continue;
    }
    const korvath::MotionSample& sample = planner.Sample();
    if (planner.StartedMove() && planner.Plan().rounded()) ++blended;
    const double travel = korvath::AxisDistance(previous, sample.position);
    if (travel > longest) longest = travel;
    if (travel > bound) {
      std::fprintf(stderr, "t %.3f s: the position jumped %.6f mm in one cycle (at most %.6f).\n", sample.time, travel,
                   bound);
      return 1;
    }
    previous = sample.position;
    readAhead();  // between two cycles, as the controller's interpolation task would
  }

  std::printf(
      "%zu blocks read %zu ahead: %.3f s, %zu corners blended, %zu idle cycles, longest cycle %.4f mm (bound %.4f)\n",
      blocks.size(), ahead, planner.Sample().time, blended, idle, longest, bound);
  return next == blocks.size() ? 0 : 1;
}
