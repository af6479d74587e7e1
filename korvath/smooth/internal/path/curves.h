#pragma once

// Curved pieces parametrised by arc length in X, Y, Z: an arc or helix as a move states it, a
// fitted cubic B-spline, and the quintic that joins two pieces with continuous curvature. Each
// runs on its own parameter (the angle, or a polynomial's), mapped to arc length through a table
// of Gauss–Legendre lengths over short panels and Newton's method within a panel, so that
// positions follow s smoothly to the rounding of the doubles.

#include <cstddef>
#include <vector>

#include <korvath/motion/axes.h>
#include <korvath/motion/move_path.h>

namespace korvath::smooth {

// A curve's derivatives by arc length at one point: P', P'' (the curvature vector) and P'''.
struct CurveFrame {
  Vector3 position, tangent, curvature, third;
};

class Curve {
 public:
  // The arc of `arc` from `from` to `to`: the same point as the program's for the same share of
  // the angle; every further axis evenly with the angle.
  static Curve OfArc(const ArcPath& arc, const AxisPosition& from, const AxisPosition& to);
  // The spline from `from` to `to`; the further axes evenly with s.
  static Curve OfSpline(const SplinePath& spline, const AxisPosition& from, const AxisPosition& to);
  // The quintic from `from` to `to` that leaves with the first frame's tangent and curvature and
  // arrives with the second's; `span` sets the length of its parameter's tangents (about the
  // distance between the ends). X, Y, Z only.
  static Curve Join(const AxisPosition& from, const CurveFrame& start, const AxisPosition& to, const CurveFrame& end,
                    double span);

  // A length that is finite and above 0, with a tangent everywhere.
  bool Runs() const { return runs_; }
  double Length() const { return length_; }
  const AxisPosition& From() const { return from_; }
  const AxisPosition& To() const { return to_; }
  // Further axes' travel per unit of s, at most.
  double AuxRate() const { return auxRate_; }

  // The position `s` along (clamped to the curve); its ends exactly at 0 and Length().
  void PositionAt(double s, AxisPosition& position) const;
  CurveFrame FrameAt(double s) const;
  // Upper bounds of |P''| and |P'''| over [s0, s1], from dense samples with a margin for what
  // lies between them.
  void Bounds(double s0, double s1, double& curvature, double& third) const;
  // The places along s where the spline's knot spans meet; empty for other curves.
  std::vector<double> SpanEnds() const;

 private:
  enum class Kind : int { Arc, Polynomial };
  // A polynomial of up to the fifth degree over u in [0, 1].
  struct Segment {
    Vector3 c[6];
  };
  struct Panel {
    double p0 = 0.0, p1 = 0.0;  // parameter
    double s0 = 0.0, s1 = 0.0;  // arc length at its ends
  };

  void Derivatives(double p, Vector3 d[4]) const;
  double Speed(double p) const;
  double LengthOver(double p0, double p1) const;  // Gauss–Legendre
  double ParameterAt(double s, std::size_t& panel) const;
  CurveFrame FrameAtParameter(double p) const;
  void Tabulate(std::size_t panelsPerUnit, double parameterEnd);

  Kind kind_ = Kind::Polynomial;
  AxisPosition from_, to_;
  // Arc: plane axes, centre, start angle and radius, their rates per radian of φ = |angle swept|.
  std::size_t first_ = 0, second_ = 1, normal_ = 2;
  double centreFirst_ = 0.0, centreSecond_ = 0.0;
  double startAngle_ = 0.0, turn_ = 1.0;  // turn_: ±1, the sense of the sweep
  double startRadius_ = 0.0, radiusRate_ = 0.0, normalRate_ = 0.0;
  double sweep_ = 0.0;  // |sweep|
  std::vector<Segment> segments_;
  std::vector<Panel> panels_;
  double length_ = 0.0;
  double parameterEnd_ = 0.0;
  double auxRate_ = 0.0;
  bool runs_ = false;
};

}  // namespace korvath::smooth
