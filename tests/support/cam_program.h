#pragma once

// A long part program in the style a CAM post writes for a 3-axis finishing raster: numbered
// lines, modal G1 moves of a millimetre or so with three decimals, an F word now and then, and a
// half-circle G2/G3 with I and J at the end of every pass. Made on demand, so that no huge file
// sits in the repository.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ostream>

namespace korvath::testing {

inline constexpr std::size_t kCamLinesPerPass = 60;  // 58 G1 moves, a step-down, an arc
inline constexpr double kCamStep = 1.2;              // mm between two G1 targets along a pass
inline constexpr double kCamStepOver = 0.8;          // mm between passes: the arcs' diameter

// Writes exactly `lines` lines (at least 5) to `out`.
inline void WriteCamProgram(std::ostream& out, std::size_t lines) {
  char text[96];
  std::size_t written = 0;
  const auto put = [&](const char* line) {
    out << line << '\n';
    ++written;
  };
  put("%");
  put("(FINISH RASTER, BALL D6)");
  put("N10 G90 G94 G17 G21");
  std::snprintf(text, sizeof text, "N20 G0 X0. Y0. Z5. S12000 M3");
  put(text);
  double y = 0.0;
  int direction = 1;
  std::size_t number = 30;
  for (std::size_t pass = 0; written + 1 < lines; ++pass) {
    double x = direction > 0 ? 0.0 : kCamStep * (kCamLinesPerPass - 2);
    for (std::size_t k = 0; k + 2 < kCamLinesPerPass && written + 1 < lines; ++k) {
      x += direction * kCamStep;
      const double z = -1.0 - 0.5 * std::sin(0.07 * x) * std::cos(0.05 * y);
      if (k == 0)
        std::snprintf(text, sizeof text, "N%zu G1 X%.3f Y%.3f Z%.3f F%d.", number, x, y, z,
                      6000 + 1000 * int(pass % 3));
      else
        std::snprintf(text, sizeof text, "N%zu X%.3f Z%.3f", number, x, z);
      put(text);
      number += 10;
    }
    if (written + 1 >= lines) break;
    std::snprintf(text, sizeof text, "N%zu G1 Z%.3f", number, -0.8);
    put(text);
    number += 10;
    if (written + 1 >= lines) break;
    // A half circle to the next pass, turning the way the raster goes.
    std::snprintf(text, sizeof text, "N%zu %s X%.3f Y%.3f I0. J%.3f", number, direction > 0 ? "G3" : "G2", x,
                  y + kCamStepOver, kCamStepOver / 2);
    put(text);
    number += 10;
    y += kCamStepOver;
    direction = -direction;
  }
  put("M30");
}

}  // namespace korvath::testing
