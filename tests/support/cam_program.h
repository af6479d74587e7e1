#pragma once

// A long part program in the style a CAM post writes for a 3-axis finishing raster: numbered
// lines, modal G1 moves of a millimetre or so with three decimals, an F word now and then, and a
// half-circle G2/G3 with I and J at the end of every pass. Made on demand, so that no huge file
// sits in the repository.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>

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

// A five-axis contour finish on a table-table A/C machine, as a CAM post writes it: numbered
// lines, G1 moves of a fraction of a millimetre over X Y Z A C, four decimals with trailing zeros
// dropped ("C4.", "Y-0."), a word left out when its value is written as on the line before (Z on
// the level half of each contour, so lines hold four or five axis words), an F word now and then,
// a comment at the start of every contour and a small G2/G3 link to the next one.
inline constexpr std::size_t kFiveAxisStepsPerContour = 1440;  // C in quarter degrees, a whole turn
inline constexpr std::size_t kFiveAxisLinesPerFeed = 50;       // lines between two F words
inline constexpr double kFiveAxisRadius = 40.0;                // mm of the first contour
inline constexpr double kFiveAxisStepOver = 0.1;               // mm between contours: the links' diameter
inline constexpr std::size_t kFiveAxisContoursPerBand = 100;   // then the step-over turns back

// `value` as the post writes it: four decimals, trailing zeros dropped, the point kept.
inline std::string CamNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  std::string written(text);
  while (written.back() == '0') written.pop_back();
  return written;
}

// Writes exactly `lines` lines (at least 8) to `out`.
inline void WriteFiveAxisCamProgram(std::ostream& out, std::size_t lines) {
  constexpr double kDegree = 3.14159265358979323846 / 180.0;
  constexpr char kAxes[] = "XYZAC";
  std::size_t written = 0;
  std::size_t number = 5;
  const auto put = [&](const std::string& line) {
    out << line << '\n';
    ++written;
  };
  const auto numbered = [&](const std::string& words) {
    out << 'N' << number << ' ';
    put(words);
    number += 5;
  };
  put("%");
  put("(FIVE-AXIS CONTOUR FINISH, TABLE-TABLE A/C, BALL D6)");
  numbered("G90 G94 G17 G21 G40 G49");
  numbered("T1 M6");
  numbered("S14000 M3");
  numbered("G0 X40. Y0. Z5. A0. C0.");
  numbered("G1 Z-1. F1500.");
  std::string last[5] = {"40.", "0.", "-1.", "0.", "0."};  // as last written, X Y Z A C
  double radius = kFiveAxisRadius;
  double outward = -1.0;  // the step-over's direction
  std::size_t feeds = 0;
  for (std::size_t contour = 0; written + 1 < lines; ++contour) {
    put("(CONTOUR " + std::to_string(contour + 1) + ")");
    const bool forward = contour % 2 == 0;
    const double depth = -1.0 - 0.01 * static_cast<double>(contour % kFiveAxisContoursPerBand);
    for (std::size_t step = 1; step <= kFiveAxisStepsPerContour && written + 1 < lines; ++step) {
      const double c = static_cast<double>(forward ? step : kFiveAxisStepsPerContour - step) / 4.0;
      // A floor with three bumps per turn, and the table tilting twice a turn.
      const double values[5] = {radius * std::cos(c * kDegree), radius * std::sin(c * kDegree),
                                depth - 0.25 * std::max(0.0, std::sin(3.0 * c * kDegree)),
                                20.0 * std::sin(2.0 * c * kDegree), c};
      std::string words = step == 1 ? "G1" : "";
      for (int axis = 0; axis < 5; ++axis) {
        const std::string text = CamNumber(values[axis]);
        if (text == last[axis]) continue;
        if (!words.empty()) words += ' ';
        words += kAxes[axis];
        words += text;
        last[axis] = text;
      }
      if (step == 1 || step % kFiveAxisLinesPerFeed == 0) {
        words += " F";
        words += std::to_string(2400 + 600 * (feeds++ % 3));
        words += '.';
      }
      numbered(words);
    }
    if (written + 1 >= lines) break;
    // The contour ends where it began, on the X axis: a half circle to the next radius.
    if (contour % kFiveAxisContoursPerBand == kFiveAxisContoursPerBand - 1) outward = -outward;
    const double next = radius + outward * kFiveAxisStepOver;
    last[0] = CamNumber(next);
    last[1] = "0.";
    numbered(std::string(forward ? "G3" : "G2") + " X" + last[0] + " Y0. I" +
             CamNumber(outward * kFiveAxisStepOver / 2.0) + " J0.");
    radius = next;
  }
  put("M30");
}

}  // namespace korvath::testing
