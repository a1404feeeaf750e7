// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// PolygonSelection: a polygon clicked point by point, or a free-hand lasso, collected from the
// pointer over one viewport (viewport coordinates, origin bottom-left, y up), drawn over it
// while it is made and filled into a selection mask when it is finished.
//
//   press    a press within 0.33 s of the previous one finishes the polygon when the current
//            point lies within 2 units of the last point (and does nothing with no points);
//            otherwise the cursor becomes the current point and is appended
//   release  polygon: closes (finishes) with 3+ points and the current point within 4 units of
//            the first; else appends the current point when it moved off the last one.
//            Lasso: finishes
//   drag     the cursor becomes the current point; the lasso also appends it when it moved
//   key      polygon, no button held: Return with points appends the current point and
//            finishes; either mode: Escape with points empties it. Both are handled (true)
//
// Finishing calls the finished callback, which fills the mask and empties the polygon.
// STAND-IN for the painting engine's polygon selection until it lands: the rules the viewport's
// polygon and lasso tools rely on, its own outline drawing and the mask fill; the painting
// engine's version replaces it with the same operations. Main thread only.
#pragma once

#include <vector>

#include "core/function.h"

namespace orvo {

class Input;
class QuickDraw;

class PolygonSelection {
 public:
  struct Point {
    float x = 0.0f, y = 0.0f;
    bool operator==(const Point& p_other) const { return x == p_other.x && y == p_other.y; }
  };

  // p_now: seconds on the GUI clock.
  bool press(float p_x, float p_y, double p_now);
  void release();
  void drag(float p_x, float p_y);
  bool key(const Input& p_input, bool p_buttonHeld);
  // The rubber band's end follows the pointer.
  void setCurrent(float p_x, float p_y) { current = {p_x, p_y}; }
  void clear();
  bool empty() const { return points.empty(); }

  // The outline (points, then the current point; closed for the lasso) in a viewport-space
  // drawer translated to the viewport: black, then white one pixel off.
  void draw(QuickDraw& r_draw) const;
  // The points as (x, y) pairs for SelectionMask::fillPolygon.
  std::vector<float> outline() const;

  std::vector<Point> points;
  Point current;
  bool lasso = false;
  Function<void()> finished;

 private:
  void finish();

  double m_lastPress = -1.0e30;
  bool m_finishedByPress = false;
};

}  // namespace orvo
