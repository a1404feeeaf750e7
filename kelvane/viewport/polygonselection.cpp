// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/polygonselection.h"

#include <cmath>

#include "gui/input.h"
#include "renderer/quickdraw.h"

namespace orvo {

namespace {

// Builds a polygon from pointer events as a growing point list plus a current point that floats
// until it is appended. Press, release and key each decide whether the shape is complete and then
// go through finish, which hands over to the callback. Drawing and outline only read that state.
constexpr double kDoublePressSeconds = 0.33;
constexpr float kFinishDistance = 2.0f;
constexpr float kCloseDistance = 4.0f;

float distance(const PolygonSelection::Point& a, const PolygonSelection::Point& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

void PolygonSelection::finish() {
  if (finished) {
    finished();
  } else {
    // With no callback installed nobody else would empty the list, and the next press would extend
    // the old shape.
    clear();
  }
}

void PolygonSelection::clear() { points.clear(); }

bool PolygonSelection::press(float p_x, float p_y, double p_now) {
  const bool quick = p_now - m_lastPress < kDoublePressSeconds;
  m_lastPress = p_now;
  m_finishedByPress = false;
  if (quick && points.empty()) return true;
  // The distance is taken from the current point as last moved, not from this press's coordinates;
  // the return above guarantees that back() has a point.
  if (quick && distance(current, points.back()) < kFinishDistance) {
    m_finishedByPress = true;
    // A press that ends a polygon does not start the next one's timing.
    m_lastPress = -1.0e30;
    finish();
    return true;
  }
  current = {p_x, p_y};
  points.push_back(current);
  return true;
}

void PolygonSelection::release() {
  if (lasso) {
    finish();
    return;
  }
  // The release paired with a finishing press must not append to or close whatever the callback
  // left.
  if (m_finishedByPress) {
    m_finishedByPress = false;
    return;
  }
  // The press has already appended its point, so it counts towards the three: corners (0, 0) and
  // (50, 0), then a click at (1, 1), finish at distance 1.41.
  if (points.size() >= 3 && distance(current, points.front()) < kCloseDistance) {
    finish();
    return;
  }
  // A plain click adds nothing here, while press, drag and release add both ends of an edge.
  if (!points.empty() && !(current == points.back())) points.push_back(current);
}

void PolygonSelection::drag(float p_x, float p_y) {
  current = {p_x, p_y};
  if (lasso && !points.empty() && !(current == points.back())) points.push_back(current);
}

bool PolygonSelection::key(const Input& p_input, bool p_buttonHeld) {
  if (!lasso && !p_buttonHeld && p_input.key(Input::KEY_RETURN).pressed && !points.empty()) {
    points.push_back(current);
    finish();
    return true;
  }
  if (p_input.key(Input::KEY_ESCAPE).pressed && !points.empty()) {
    clear();
    return true;
  }
  return false;
}

std::vector<float> PolygonSelection::outline() const {
  std::vector<float> xy;
  xy.reserve(points.size() * 2);
  for (const Point& point : points) {
    xy.push_back(point.x);
    xy.push_back(point.y);
  }
  return xy;
}

void PolygonSelection::draw(QuickDraw& r_draw) const {
  if (points.empty()) return;
  for (int pass = 0; pass < 2; ++pass) {
    r_draw.pushTransform();
    if (pass == 1) r_draw.translate(-1.0f, 1.0f);
    r_draw.setColor(float(pass), float(pass), float(pass), 1.0f);
    r_draw.begin(lasso ? QuickDraw::LineLoop : QuickDraw::LineStrip);
    for (const Point& point : points) r_draw.addVertex(point.x, point.y, 0.0f);
    if (!lasso) r_draw.addVertex(current.x, current.y, 0.0f);
    r_draw.end();
    r_draw.popTransform();
  }
}

}  // namespace orvo
