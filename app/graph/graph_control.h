#pragma once

// The plotting operations the Read command needs, behind one interface so the command can be
// checked against a recording stand-in. CNtgraphctrl1 draws with Qt Charts.

#include <QString>
#include <cstdint>

namespace korvath {

// A curve colour with red in the lowest byte, green next and blue third (the Windows layout).
using CurveColourValue = std::uint32_t;

class GraphControl {
 public:
  virtual ~GraphControl() = default;

  // Empties the plot down to one curve, curve 0, without points.
  virtual void ResetPlot() = 0;
  virtual void SetAxisRanges(double xMin, double xMax, double yMin, double yMax) = 0;
  virtual void AppendCurve() = 0;
  // Appends after the points added before; a curve that does not exist takes nothing.
  virtual void AddPoint(double x, double y, std::int16_t curve) = 0;
  // One point at `x` on each of the curves 0 to count − 1: a sample of every curve at once.
  virtual void AddPoints(double x, const double* ys, std::int16_t count) {
    for (std::int16_t k = 0; k < count; ++k) AddPoint(x, ys[k], k);
  }
  // The curve that CurveColour addresses.
  virtual void ActiveCurve(std::int16_t curve) = 0;
  virtual void CurveColour(CurveColourValue colour) = 0;
  virtual void SetHorizontalCaption(QString caption) = 0;
  virtual void SetVerticalCaption(QString caption) = 0;
};

}  // namespace korvath
