#pragma once

// The sample a planner shows after a step: its own record, or one it made ahead and keeps, shown
// where it lies rather than copied. A copy shows the sample it was copied showing, from its own
// record, so that a planner holding one can be copied member by member.

#include <korvath/motion/motion_sample.h>

namespace korvath {

class ShownSample {
 public:
  ShownSample() = default;
  ShownSample(const ShownSample& other) : own_(other.Get()) {}
  ShownSample& operator=(const ShownSample& other) {
    own_ = other.Get();
    shown_ = &own_;
    return *this;
  }

  const MotionSample& Get() const { return *shown_; }
  // The planner's own record, shown from now on.
  MotionSample& Own() {
    shown_ = &own_;
    return own_;
  }
  // A sample the planner keeps elsewhere, for as long as it keeps it there.
  void Show(const MotionSample& kept) { shown_ = &kept; }

 private:
  MotionSample own_;
  const MotionSample* shown_ = &own_;
};

}  // namespace korvath
