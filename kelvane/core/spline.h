// Spline: a natural cubic spline through a list of points, the curve type behind curve editors,
// curve presets and effect curves. Each point carries the curve's second derivative there,
// filled by computeDerivatives. Owners keep the points in increasing x (equal x allowed); a list
// in any other order (a script appends points) still gives the curve through its points, taken
// in increasing x. The owner calls computeDerivatives (or invalidateDerivatives) after adding,
// moving or removing points.
#pragma once

#include <vector>

namespace orvo {

class Spline {
 public:
  struct Point {
    float x;
    float y;
    float d2;  // second derivative of the curve at x; written by computeDerivatives
  };

  std::vector<Point> points;

  // Recomputes every point's second derivative with zero curvature at both ends. Gaps in x
  // below 0.001 are clamped in the slopes, so points sharing an x never divide by zero.
  void computeDerivatives();

  // For an owner changing points in bursts (a script adding them one call at a time), where a
  // solve after each change would make n changes cost n squared: marks the derivatives out of
  // date instead, and the next evaluate or ensureDerivatives solves once. Copies keep the mark.
  void invalidateDerivatives() { m_derivativesStale = true; }
  // Solves the derivatives when they were marked out of date; readers of a point's d2 call it.
  void ensureDerivatives() const;

  // The curve at p_x: 0 without points, the first point's y at or below the first x, the last
  // point's y at or beyond the last x, otherwise the cubic between the bracketing points.
  float evaluate(float p_x) const;

  // The identity line: exactly the points (0, 0) and (1, 1), both with second derivative 0
  // (the list's storage is kept).
  void resetToIdentity();

 private:
  // The points' d2 were not solved since their last change (invalidateDerivatives). Only the
  // solve writes the d2 it guards, so solving from a const reader changes no observable state.
  mutable bool m_derivativesStale = false;
};

}  // namespace orvo
