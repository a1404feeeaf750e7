#include "gui/splineeditor.h"

#include <algorithm>
#include <cmath>

#include "gui/guidraw.h"

namespace orvo {

namespace {

// Picking tolerance used when the handle image is missing.
constexpr float kFallbackHandleSize = 16.0f;
// Closest an end point may come to its neighbour or to the square's edge.
constexpr float kEndGap = 1.0f / 256.0f;

SmartReference<TextureResource> loadSkin(const char* p_name) {
  cpr::TextureDesc desc;
  desc.sRGB = 1;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  return loadControlImage(p_name, desc);
}

float clamp01(float p_value) { return std::min(1.0f, std::max(0.0f, p_value)); }

}  // namespace

SplineEditor::SplineEditor() {
  frameSkin = loadSkin("splineframe.tga");
  handleSkin = loadSkin("splinehandle.tga");
  lineSkin = loadSkin("splineline.tga");
}

SplineEditor::~SplineEditor() = default;

void SplineEditor::setColor(float p_r, float p_g, float p_b, float p_a) {
  color[0] = p_r, color[1] = p_g, color[2] = p_b, color[3] = p_a;
}

void SplineEditor::handleSize(float& r_width, float& r_height) const {
  r_width = handleSkin ? static_cast<float>(handleSkin->desc().width) : kFallbackHandleSize;
  r_height = handleSkin ? static_cast<float>(handleSkin->desc().height) : kFallbackHandleSize;
}

void SplineEditor::changed() {
  if (changeCallback) changeCallback();
}

void SplineEditor::drawCurve(const Spline& p_spline, const float* p_color) const {
  if (p_spline.points.empty()) return;
  float c[4] = {p_color[0], p_color[1], p_color[2], p_color[3]};
  if (!enabled) c[0] *= 0.25f, c[1] *= 0.25f, c[2] *= 0.25f, c[3] = 0.25f;
  const float w = quad.width() - 1.0f, h = quad.height() - 1.0f;
  const float left = quad.left(), bottom = quad.bottom();
  float prevY = p_spline.points.front().y;
  for (int i = 1; i <= kSegments; ++i) {
    const float d = static_cast<float>(i) / kSegments;
    const float x0 = d - 1.0f / kSegments;
    const float y = clamp01(p_spline.evaluate(d));
    GUIDraw::addLine(left + x0 * w, bottom + prevY * h, left + d * w, bottom + y * h, 1.0f, c[0], c[1], c[2], c[3]);
    prevY = y;
  }
}

void SplineEditor::drawSelf() {
  float fx = quad.left(), fy = quad.bottom();
  if (parent) toRoot(parent, fx, fy);
  GUIRect clip;
  clip.x = static_cast<uint32_t>(std::max(0.0f, fx));
  clip.y = static_cast<uint32_t>(std::max(0.0f, fy));
  clip.width = static_cast<uint32_t>(std::max(0.0f, quad.width()));
  clip.height = static_cast<uint32_t>(std::max(0.0f, quad.height()));
  GUIDraw::pushScissor(clip, true);

  if (drawFrame && frameSkin) {
    GUIDraw::bindProgram(&frameSkin->texture(), 0);
    GUIDraw::drawNineSlice(quad, static_cast<int>(frameSkin->desc().width), static_cast<int>(frameSkin->desc().height),
                           true);
    GUIDraw::flush();
  }
  const float w = quad.width() - 1.0f, h = quad.height() - 1.0f;
  const float left = quad.left(), bottom = quad.bottom();
  if (drawGrid) {
    GUIDraw::bindProgram(lineSkin ? &lineSkin->texture() : nullptr, 0);
    GUIDraw::addLine(left, bottom, left + w, bottom + h, 1.0f, 1, 1, 1, 1);
    for (int i = 1; i <= 3; ++i) {
      const float y = bottom + i * h / 4.0f, x = left + i * w / 4.0f;
      GUIDraw::addLine(left, y, left + w, y, 1.0f, 1, 1, 1, 1);
      GUIDraw::addLine(x, bottom, x, bottom + h, 1.0f, 1, 1, 1, 1);
    }
    GUIDraw::flush();
  }

  GUIDraw::bindProgram(nullptr, 0);
  for (size_t i = 0; i < backgroundSplines.size(); ++i) {
    if (!backgroundSplines[i]) continue;
    static const float kWhite[4] = {1, 1, 1, 1};
    drawCurve(*backgroundSplines[i], i < backgroundColors.size() ? backgroundColors[i].data() : kWhite);
  }
  if (spline) drawCurve(*spline, color);
  GUIDraw::flush();

  if (spline && enabled && handleSkin) {
    float hw, hh;
    handleSize(hw, hh);
    GUIDraw::bindProgram(&handleSkin->texture(), 0);
    for (const Spline::Point& p : spline->points) {
      const float cx = left + quad.width() * p.x, cy = bottom + quad.height() * p.y;
      GUIDraw::addQuad(GUIQuad::rect(cx - hw * 0.5f, cy - hh * 0.5f, cx + hw * 0.5f, cy + hh * 0.5f));
    }
    GUIDraw::flush();
  }
  GUIDraw::popScissor();
}

void SplineEditor::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (!spline || !enabled || quad.width() <= 0.0f || quad.height() <= 0.0f) return;
  if (p_button != LEFT && p_button != RIGHT) return;
  toParentLocal(p_x, p_y);
  const float u = (p_x - quad.left()) / quad.width(), v = (p_y - quad.bottom()) / quad.height();
  float hw, hh;
  handleSize(hw, hh);
  const float tu = hw / quad.width(), tv = hh / quad.height();
  std::vector<Spline::Point>& pts = spline->points;
  // Points a script appended out of x order are put in order first, so that picking,
  // inserting and the neighbours a drag is held between follow the curve as drawn.
  auto byX = [](const Spline::Point& a, const Spline::Point& b) { return a.x < b.x; };
  if (!std::is_sorted(pts.begin(), pts.end(), byX)) std::stable_sort(pts.begin(), pts.end(), byX);
  auto under = [&](const Spline::Point& p) { return std::fabs(u - p.x) <= tu && std::fabs(v - p.y) <= tv; };

  if (p_button == LEFT) {
    // A press starts a drag of its own: one whose release never came leaves nothing selected.
    selectedPoint = -1;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (under(pts[i])) {
        selectedPoint = static_cast<int>(i);
        return;
      }
    }
    // A press in a point's pixel column that missed its handle inserts nothing: a second point
    // on one x made the curve jump there, and the new point could not be dragged (a drag holds a
    // point strictly between its neighbours' x, so it was removed at once).
    const float column = 0.5f / quad.width();
    for (const Spline::Point& p : pts)
      if (std::fabs(u - p.x) < column) return;
    // In x order; left of the first point (one dragged off the left edge) the new point comes
    // first, where it went second and out of order, and its drag removed it.
    for (size_t i = 0; i < pts.size(); ++i) {
      if (pts[i].x > u) {
        if (i == 0 && pts.size() < 2) return;
        pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(i), Spline::Point{u, v, 0.0f});
        spline->computeDerivatives();
        selectedPoint = static_cast<int>(i);
        changed();
        return;
      }
    }
    return;
  }
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    if (under(pts[i])) {
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
      spline->computeDerivatives();
      changed();
      return;
    }
  }
}

void SplineEditor::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button == LEFT) selectedPoint = -1;
}

void SplineEditor::onMouseDrag(MouseButton, float p_x, float p_y, float, float, const Input&) {
  if (!spline || !enabled || selectedPoint < 0) return;
  std::vector<Spline::Point>& pts = spline->points;
  if (selectedPoint >= static_cast<int>(pts.size()) || quad.width() <= 0.0f || quad.height() <= 0.0f) {
    selectedPoint = -1;
    return;
  }
  toLocal(this, p_x, p_y);
  float u = p_x / quad.width(), v = p_y / quad.height();
  const size_t i = static_cast<size_t>(selectedPoint);
  const bool first = i == 0, last = i + 1 == pts.size();
  const float p = first ? 0.0f : pts[i - 1].x;
  const float n = last ? 1.0f : pts[i + 1].x;
  if (!first && !last) {
    if (u >= n || u <= p || v >= 1.0f || v <= 0.0f) {
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
      selectedPoint = -1;
    } else {
      pts[i].x = clamp01(u);
      pts[i].y = clamp01(v);
    }
  } else {
    u = std::min(std::max(u, p + kEndGap), n - kEndGap);
    pts[i].x = clamp01(u);
    pts[i].y = clamp01(v);
  }
  spline->computeDerivatives();
  changed();
}

}  // namespace orvo
