#include <korvath/planner/profile/velocity_profile.h>

#include <utility>

namespace korvath {

void VelocityProfile::Mirror(int k) {
  const int n = phaseCount;
  if (n <= 0) return;
  const double endTime = phases[n - 1].time;
  const double endPosition = phases[n - 1].position;
  // Images are read from the entries they overwrite: the fields they take are copied first, from
  // the entries in use only (a copy of the whole table would cost more than the mirror itself).
  struct Source {
    double time, position, speed, accel, duration;
  };
  Source old[kPhaseCapacity];
  for (int i = 0; i < n; ++i)
    old[i] = {phases[i].time, phases[i].position, phases[i].speed, phases[i].accel, phases[i].duration};

  if (k == 0) {
    for (int i = 0; i < n; ++i) {
      const Source& source = old[n - 1 - i];
      ProfilePhase image;
      image.time = endTime - source.time;
      image.position = endPosition - source.position;
      image.speed = source.speed;
      image.accel = -source.accel;
      // A phase keeps its length and moves to the mirrored place.
      image.duration = i == 0 ? 0.0 : old[n - i].duration;
      phases[i] = image;
    }
    std::swap(lowSpeed, highSpeed);
    reversed = false;
    return;
  }

  // Only the entries after k turn around; the image of entry k itself would land at n − 1 and is
  // dropped, so the climb appended after a copy of entry k becomes the descent that starts there.
  const double baseTime = phases[k].time;
  const double basePosition = phases[k].position;
  for (int j = 0; j <= n - k - 2; ++j) {
    const Source& source = old[n - 2 - j];
    ProfilePhase& image = phases[k + 1 + j];
    image.time = baseTime + (endTime - source.time);
    image.position = basePosition + (endPosition - source.position);
    image.speed = source.speed;
    image.accel = -source.accel;
  }
  for (int i = 1; i < n; ++i) phases[i].duration = phases[i].time - phases[i - 1].time;
  phaseCount = n - 1;
}

void VelocityProfile::Summarize() {
  const int n = phaseCount;
  duration = phases[n - 1].time;
  lowSpeed = phases[0].speed;
  highSpeed = phases[n - 1].speed;
  peakSpeed = 0.0;
  for (int i = 0; i < n; ++i)
    if (peakSpeed < phases[i].speed) peakSpeed = phases[i].speed;
}

}  // namespace korvath
