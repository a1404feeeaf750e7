// Spline: a natural cubic spline through a list of points, the curve type behind curve editors,
// curve presets and effect curves. Each point carries the curve's second derivative there,
// filled by computeDerivatives. Owners keep the points in increasing x (equal x allowed); a list
// in any other order (a script appends points) still gives the curve through its points, taken
// in increasing x. The owner calls computeDerivatives after adding, moving or removing points.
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

  // The curve at p_x: 0 without points, the first point's y at or below the first x, the last
  // point's y at or beyond the last x, otherwise the cubic between the bracketing points.
  float evaluate(float p_x) const;

  // The identity line: exactly the points (0, 0) and (1, 1), both with second derivative 0
  // (the list's storage is kept).
  void resetToIdentity();
};

}  // namespace orvo
