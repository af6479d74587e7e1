#pragma once

// Intake: checks each request and appends its move, and the sections of path it runs on, to the
// queue. A line runs on from the line before it, turns the corner between them by a clothoid
// pair, or meets it at a junction; a curve runs on from what is before it or is joined to it by a
// quintic; where none of those can run, the motion stops between them. A corner or join that
// would ask the running motion to slow down more than it can is not taken.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <korvath/motion/move_request.h>
#include <korvath/smooth/internal/queue.h>
#include <korvath/smooth/internal/schedule/look_ahead.h>

namespace korvath::smooth {

struct LineMeasure;

class Intake {
 public:
  explicit Intake(double tolerance) : tolerance_(tolerance) {}

  void Reset(const AxisPosition& start);
  MoveVerdict Add(const MoveRequest& request, SectionQueue& queue, LookAhead& lookAhead);
  // Dwell cycles after the last section, which comes to rest for them.
  void HoldAtEnd(SectionQueue& queue, std::size_t cycles, std::size_t sourceLine);
  const AxisPosition& LastTarget() const { return lastTarget_; }

 private:
  MoveVerdict AddLine(const MoveRequest& request, SectionQueue& queue, LookAhead& lookAhead);
  MoveVerdict AddCurve(const MoveRequest& request, SectionQueue& queue, LookAhead& lookAhead);
  Move NewMove(const MoveRequest& request, const LineMeasure& measure);
  // The last section, where the next one may run on from it without a stop.
  Section* OpenEnd(SectionQueue& queue) const;
  // The tolerance of the corner or join after the last queued move.
  double Tolerance(const SectionQueue& queue) const;
  void RunOn(Move& move, const LineMeasure& measure, SectionQueue& queue, LookAhead& lookAhead);
  bool Turn(const Move& move, const Section& line, SectionQueue& queue, LookAhead& lookAhead);
  bool Join(const MoveRequest& request, std::vector<Section>& outgoing, bool& quintic, SectionQueue& queue,
            LookAhead& lookAhead);
  // Queues `outgoing`, the sections of `move`, after the last section: joined where Join can, else
  // from rest; then the move.
  void QueueAfter(Move move, std::vector<Section>& outgoing, SectionQueue& queue, LookAhead& lookAhead);
  // Appends `move`, which runs over the last `count` sections (from the middle of the quintic
  // before them where `quintic`), and plans again.
  void Append(Move move, std::size_t count, bool quintic, SectionQueue& queue, LookAhead& lookAhead);

  double tolerance_;
  AxisPosition lastTarget_;
  std::uint64_t nextMove_ = 0;
  bool stopNext_ = false;  // the next move starts from rest
};

}  // namespace korvath::smooth
