// GUIQuad: a control's geometry and the unit of GUI drawing: four vertices of eight floats
// (x, y, u, v, r, g, b, a) in the order top-left, bottom-left, bottom-right, top-right. The
// bottom-left vertex is the origin corner; left = bottom-left x, bottom = bottom-left y,
// right = bottom-right x, top = top-left y. GUIRect is x, y, width, height with a bottom-left
// origin.
#pragma once

#include <cstdint>

namespace orvo {

struct GUIRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  // Left and bottom the larger, right and top the smaller of the two; no overlap gives a width
  // or height of 0.
  void intersect(const GUIRect& p_other);
};

struct GUIQuad {
  enum Vertex { TOP_LEFT = 0, BOTTOM_LEFT = 1, BOTTOM_RIGHT = 2, TOP_RIGHT = 3 };

  GUIQuad() { reset(); }

  float left() const { return v[BOTTOM_LEFT][0]; }
  float bottom() const { return v[BOTTOM_LEFT][1]; }
  float right() const { return v[BOTTOM_RIGHT][0]; }
  float top() const { return v[TOP_LEFT][1]; }
  float width() const { return right() - left(); }
  float height() const { return top() - bottom(); }

  // The unit square (0, 0)-(1, 1), uv 0 to 1, opaque white.
  void reset();
  // A quad with corners at the rectangle, default uv, white.
  static GUIQuad rect(float p_x0, float p_y0, float p_x1, float p_y1) {
    GUIQuad q;
    q.setRect(p_x0, p_y0, p_x1, p_y1);
    return q;
  }
  // Corners at the rectangle, default uv, white.
  void setRect(float p_x0, float p_y0, float p_x1, float p_y1);
  // setRect(x, y, x + w, y + h) with uv from (u, v) to (u + du, v + dv).
  void setRectUV(float p_x, float p_y, float p_w, float p_h, float p_u, float p_v, float p_du, float p_dv);
  // Positions as setRect; uv and colours unchanged.
  void setPositions(float p_x0, float p_y0, float p_x1, float p_y1);
  void setUV(float p_uLeft, float p_vBottom, float p_uRight, float p_vTop);
  // The texture repeats every tile: u 0 to width / tileWidth, v 0 at the top to
  // -height / tileHeight at the bottom.
  void setTiledUV(float p_tileWidth, float p_tileHeight);
  void translate(float p_dx, float p_dy);
  void moveTo(float p_x, float p_y);
  void setX(float p_x);
  void setY(float p_y);
  void setWidth(float p_width);
  void setHeight(float p_height);
  // Width x fx and height x fy, bottom-left kept.
  void scale(float p_fx, float p_fy);
  // Grows by d on all sides (negative shrinks).
  void inflate(float p_d);
  // Centred in the bounds, position floored.
  void centreIn(const GUIQuad& p_bounds);
  // As centreIn with only the bounds' size counting (their origin taken as 0, 0).
  void centreInSize(const GUIQuad& p_bounds);
  // Largest size of the quad's aspect inside the bounds, centred; nothing for empty sizes.
  void fitAspect(const GUIQuad& p_bounds);
  // Moved inside [m, max(W, width + 2m) - m] x [m, max(H, height + 2m) - m] of the bounds' size.
  void clampInto(const GUIQuad& p_bounds, float p_margin);
  // Edges beyond the rectangle moved onto it with their texture coordinates following; a quad
  // that does not overlap it (or is empty) becomes the unit quad.
  void clipTo(const GUIQuad& p_rect);
  float centreX() const { return (left() + right()) * 0.5f; }
  float centreY() const { return (bottom() + top()) * 0.5f; }
  bool contains(float p_x, float p_y) const {
    return left() <= p_x && p_x <= right() && bottom() <= p_y && p_y <= top();
  }
  bool containsLocal(float p_x, float p_y) const { return 0 <= p_x && p_x <= width() && 0 <= p_y && p_y <= height(); }
  void setColour(float p_r, float p_g, float p_b, float p_a);
  void setColour(const float* p_rgba) { setColour(p_rgba[0], p_rgba[1], p_rgba[2], p_rgba[3]); }
  void setVertexColour(int p_vertex, float p_r, float p_g, float p_b, float p_a);
  void copyColours(const GUIQuad& p_other);

  float v[4][8];
};
static_assert(sizeof(GUIQuad) == 128, "a quad is eight registers of four floats");

}  // namespace orvo
