/*
 * Does the rectangle arithmetic behind GUI drawing: placing, resizing, centring, fitting and
 * clipping quads whose vertices hold position, texture coordinates and colour. The operations
 * build on setPositions, setUV and setVertexColour, which write separate parts of a vertex, so
 * moving or resizing a quad keeps its picture and colours, whereas setRect and reset overwrite
 * everything. y grows upwards.
 */
#include "gui/guiquad.h"

#include <algorithm>
#include <cmath>

namespace orvo {

void GUIRect::intersect(const GUIRect& p_other) {
  const uint64_t left = std::max(x, p_other.x);
  const uint64_t bottom = std::max(y, p_other.y);
  // The far edges are summed in 64 bits, so a position plus size beyond the 32-bit range does not
  // wrap.
  const uint64_t right = std::min<uint64_t>(uint64_t(x) + width, uint64_t(p_other.x) + p_other.width);
  const uint64_t top = std::min<uint64_t>(uint64_t(y) + height, uint64_t(p_other.y) + p_other.height);
  x = static_cast<uint32_t>(left);
  y = static_cast<uint32_t>(bottom);
  // Spans 10 to 30 and 20 to 50 give x 20 and width 10; spans that do not meet give size 0 instead
  // of an unsigned underflow.
  width = right > left ? static_cast<uint32_t>(right - left) : 0;
  height = top > bottom ? static_cast<uint32_t>(top - bottom) : 0;
}

void GUIQuad::reset() {
  setRect(0.0f, 0.0f, 1.0f, 1.0f);
}

void GUIQuad::setRect(float p_x0, float p_y0, float p_x1, float p_y1) {
  setPositions(p_x0, p_y0, p_x1, p_y1);
  setUV(0.0f, 0.0f, 1.0f, 1.0f);
  setColour(1.0f, 1.0f, 1.0f, 1.0f);
}

void GUIQuad::setRectUV(float p_x, float p_y, float p_w, float p_h, float p_u, float p_v, float p_du, float p_dv) {
  setRect(p_x, p_y, p_x + p_w, p_y + p_h);
  setUV(p_u, p_v, p_u + p_du, p_v + p_dv);
}

void GUIQuad::setPositions(float p_x0, float p_y0, float p_x1, float p_y1) {
  v[TOP_LEFT][0] = p_x0, v[TOP_LEFT][1] = p_y1;
  v[BOTTOM_LEFT][0] = p_x0, v[BOTTOM_LEFT][1] = p_y0;
  v[BOTTOM_RIGHT][0] = p_x1, v[BOTTOM_RIGHT][1] = p_y0;
  v[TOP_RIGHT][0] = p_x1, v[TOP_RIGHT][1] = p_y1;
}

void GUIQuad::setUV(float p_uLeft, float p_vBottom, float p_uRight, float p_vTop) {
  v[TOP_LEFT][2] = p_uLeft, v[TOP_LEFT][3] = p_vTop;
  v[BOTTOM_LEFT][2] = p_uLeft, v[BOTTOM_LEFT][3] = p_vBottom;
  v[BOTTOM_RIGHT][2] = p_uRight, v[BOTTOM_RIGHT][3] = p_vBottom;
  v[TOP_RIGHT][2] = p_uRight, v[TOP_RIGHT][3] = p_vTop;
}

// Anchors the pattern at the top left, where both coordinates are 0: a quad 100 wide with 32-wide
// tiles runs u from 0 to 3.125. Tile sizes must not be 0, and repeating needs a texture that
// wraps.
void GUIQuad::setTiledUV(float p_tileWidth, float p_tileHeight) {
  setUV(0.0f, -height() / p_tileHeight, width() / p_tileWidth, 0.0f);
}

void GUIQuad::translate(float p_dx, float p_dy) {
  for (float* vertex : v) vertex[0] += p_dx, vertex[1] += p_dy;
}

void GUIQuad::moveTo(float p_x, float p_y) { translate(p_x - left(), p_y - bottom()); }
void GUIQuad::setX(float p_x) { translate(p_x - left(), 0.0f); }
void GUIQuad::setY(float p_y) { translate(0.0f, p_y - bottom()); }
void GUIQuad::setWidth(float p_width) { setPositions(left(), bottom(), left() + p_width, top()); }
void GUIQuad::setHeight(float p_height) { setPositions(left(), bottom(), right(), bottom() + p_height); }

// The bottom-left corner stays in place.
void GUIQuad::scale(float p_fx, float p_fy) {
  setPositions(left(), bottom(), left() + width() * p_fx, bottom() + height() * p_fy);
}

void GUIQuad::inflate(float p_d) { setPositions(left() - p_d, bottom() - p_d, right() + p_d, top() + p_d); }

// Rounds down to whole units: 50 wide in bounds from 0 to 101 lands at 25, not 25.5.
void GUIQuad::centreIn(const GUIQuad& p_bounds) {
  moveTo(std::floor((p_bounds.width() - width()) / 2.0f + p_bounds.left()),
         std::floor((p_bounds.height() - height()) / 2.0f + p_bounds.bottom()));
}

// Like centreIn but relative to the bounds' own corner, so where the bounds lie plays no part.
void GUIQuad::centreInSize(const GUIQuad& p_bounds) {
  moveTo(std::floor((p_bounds.width() - width()) / 2.0f), std::floor((p_bounds.height() - height()) / 2.0f));
}

void GUIQuad::fitAspect(const GUIQuad& p_bounds) {
  // Any zero size leaves the quad unchanged and keeps the divisions below from dividing by zero.
  if (width() == 0.0f || height() == 0.0f || p_bounds.width() == 0.0f || p_bounds.height() == 0.0f) return;
  const float aspect = width() / height();
  if (std::isnan(aspect)) {
    setPositions(p_bounds.left(), p_bounds.centreY(), p_bounds.right(), 0.0f);
  } else if (aspect < p_bounds.width() / p_bounds.height()) {
    // Narrower than the bounds: full height, centred sideways. A 100 × 200 quad in 400 × 400
    // bounds has aspect 0.5 and becomes 200 wide at x 100.
    const float w = p_bounds.height() * aspect;
    const float x = p_bounds.left() + (p_bounds.width() - w) / 2.0f;
    setPositions(x, p_bounds.bottom(), x + w, p_bounds.top());
  } else {
    // Otherwise full width, centred vertically.
    const float h = p_bounds.width() / aspect;
    const float y = p_bounds.bottom() + (p_bounds.height() - h) / 2.0f;
    setPositions(p_bounds.left(), y, p_bounds.right(), y + h);
  }
}

// Uses only the size of the bounds, as an area starting at 0. An oversized quad widens that area:
// 300 wide in 200 with margin 10 puts areaRight at 310, so the quad begins at 10 and runs out on
// the right. The top works the same way.
void GUIQuad::clampInto(const GUIQuad& p_bounds, float p_margin) {
  const float m = p_margin;
  const float areaRight = std::max(p_bounds.width(), width() + 2.0f * m) - m;
  const float areaTop = std::max(p_bounds.height(), height() + 2.0f * m) - m;
  if (right() > areaRight) translate(areaRight - right(), 0.0f);
  if (left() < m) translate(m - left(), 0.0f);
  if (top() > areaTop) translate(0.0f, areaTop - top());
  if (bottom() < m) translate(0.0f, m - bottom());
}

void GUIQuad::clipTo(const GUIQuad& p_rect) {
  const bool overlaps = left() <= p_rect.right() && bottom() <= p_rect.top() && p_rect.left() <= right() &&
                        p_rect.bottom() <= top();
  // Without overlap the quad turns into reset's white unit quad, not an empty one. Empty quads are
  // caught too, since the width and height are divisors below.
  if (!overlaps || width() == 0.0f || height() == 0.0f) {
    reset();
    return;
  }
  // Texture coordinates follow the edges linearly, per axis, as the rectangle maps them.
  const float l = left(), b = bottom(), r = right(), t = top();
  const float nl = std::max(l, p_rect.left()), nr = std::min(r, p_rect.right());
  const float nb = std::max(b, p_rect.bottom()), nt = std::min(t, p_rect.top());
  const float uL = v[BOTTOM_LEFT][2], uR = v[BOTTOM_RIGHT][2], vB = v[BOTTOM_LEFT][3], vT = v[TOP_LEFT][3];
  // Clipping a quad from 0 to 100 with u 0 to 1 at a left edge of 25 moves the left u to 0.25, so
  // the picture is cut and not squeezed. Corner colours stay as they were.
  const float uL2 = uL + (uR - uL) * (nl - l) / (r - l), uR2 = uL + (uR - uL) * (nr - l) / (r - l);
  const float vB2 = vB + (vT - vB) * (nb - b) / (t - b), vT2 = vB + (vT - vB) * (nt - b) / (t - b);
  setPositions(nl, nb, nr, nt);
  setUV(uL2, vB2, uR2, vT2);
}

void GUIQuad::setColour(float p_r, float p_g, float p_b, float p_a) {
  for (int i = 0; i < 4; ++i) setVertexColour(i, p_r, p_g, p_b, p_a);
}

void GUIQuad::setVertexColour(int p_vertex, float p_r, float p_g, float p_b, float p_a) {
  // An index outside 0 to 3 is ignored, so nothing is written beyond the four vertices.
  if (p_vertex < 0 || p_vertex > 3) return;
  v[p_vertex][4] = p_r, v[p_vertex][5] = p_g, v[p_vertex][6] = p_b, v[p_vertex][7] = p_a;
}

void GUIQuad::copyColours(const GUIQuad& p_other) {
  for (int i = 0; i < 4; ++i)
    for (int c = 4; c < 8; ++c) v[i][c] = p_other.v[i][c];
}

}  // namespace orvo
