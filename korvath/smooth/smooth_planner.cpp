#include <korvath/smooth/smooth_planner.h>

#include <cmath>

#include <korvath/smooth/internal/engine.h>

namespace korvath {

SmoothSettingsCheck CheckSmoothSettings(const SmoothSettings& settings) {
  if (!(std::isfinite(settings.tolerance) && settings.tolerance > 0.0)) return SmoothSettingsCheck::BadTolerance;
  if (!(std::isfinite(settings.cycleTime) && settings.cycleTime > 0.0)) return SmoothSettingsCheck::BadCycleTime;
  return SmoothSettingsCheck::Ok;
}

SmoothPlanner::SmoothPlanner(const SmoothSettings& settings)
    : settings_(settings), engine_(std::make_unique<smooth::Engine>(settings)) {
  Reset(AxisPosition{});
}

SmoothPlanner::SmoothPlanner(const SmoothPlanner& other)
    : MotionPlanner(other),
      settings_(other.settings_),
      sample_(other.sample_),
      queueChanges_(other.queueChanges_),
      engine_(std::make_unique<smooth::Engine>(*other.engine_)) {}

SmoothPlanner& SmoothPlanner::operator=(const SmoothPlanner& other) {
  if (this != &other) {
    MotionPlanner::operator=(other);
    settings_ = other.settings_;
    sample_ = other.sample_;
    queueChanges_ = other.queueChanges_;
    engine_ = std::make_unique<smooth::Engine>(*other.engine_);
  }
  return *this;
}

SmoothPlanner::~SmoothPlanner() = default;

void SmoothPlanner::Reset(const AxisPosition& start) {
  ++queueChanges_;
  engine_->Reset(start, sample_);
}

MoveVerdict SmoothPlanner::Add(const MoveRequest& request) {
  ++queueChanges_;
  return engine_->Add(request);
}

MoveVerdict SmoothPlanner::AddDwell(double seconds, std::size_t sourceLine) {
  ++queueChanges_;
  return engine_->AddDwell(seconds, sourceLine);
}

bool SmoothPlanner::Step() {
  ++queueChanges_;  // what the look-ahead wants moves with the path travelled
  return engine_->Step(sample_);
}

std::span<const MotionSample> SmoothPlanner::StepSamples() {
  if (const std::size_t run = engine_->RunCycles(sample_); run > 0) {
    ++queueChanges_;
    return engine_->Run(run);
  }
  if (!Step()) return {};
  return {&sample_, 1};
}

MovePlan SmoothPlanner::Plan() const { return engine_->Plan(sample_); }

MotionPlanner::SkipResult SmoothPlanner::SkipMove(MoveTiming& timing) {
  ++queueChanges_;
  return engine_->SkipMove(timing);
}

double SmoothPlanner::PlannedTime() const { return engine_->PlannedTime(); }
std::size_t SmoothPlanner::Queued() const { return engine_->Queued(); }
bool SmoothPlanner::WantsMore() const { return engine_->WantsMore(); }
AxisPosition SmoothPlanner::LastTarget() const { return engine_->LastTarget(); }

}  // namespace korvath
