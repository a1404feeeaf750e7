/*
 * Turns a number into a knob place on a track and back, and lets the mouse drag it.
 * valueToPosition maps the value to 0..1 through a power curve, the knobSpan methods turn that
 * into local coordinates, and both drawing and hit testing use them. A drag goes the other way:
 * onMouseDrag finds the position, positionToValue the value, and setValue clamps, stores and
 * reports it. m_dragging lasts from press to release, while m_cursorPushed makes sure a pushed
 * cursor is popped once, whether the drag ends by release, by leaving the tree or by destruction.
 */
#include "gui/slider.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"
#include "gui/desktop.h"

namespace orvo {

Slider::Slider(const char* p_caption) {
  m_trackImage = loadControlImageSRGB("sliderframe.tga");
  setKnobImages("sliderknob.tga", "sliderknobhover.tga");
  stretchX = true;
  if (p_caption) text = p_caption;
}

Slider::~Slider() {
  // A slider taken away in the middle of a drag gives back the cursor it pushed.
  if (m_cursorPushed) popCursor();
}

// Ends a drag without onRelease or an undo label. Clearing m_cursorPushed keeps the destructor
// from popping a second time.
void Slider::onLeaveTree() {
  if (m_cursorPushed) popCursor();
  m_cursorPushed = false;
  m_dragging = false;
}

void Slider::setKnobImages(const char* p_knob, const char* p_hoverKnob) {
  m_knobImage = loadControlImageSRGB(p_knob);
  m_knobHoverImage = p_hoverKnob ? loadControlImageSRGB(p_hoverKnob) : m_knobImage;
}

// The current value is not clamped to the new range; valueToPosition clamps it for display, and
// the next setValue for storage.
void Slider::setRange(float p_minimum, float p_maximum) {
  m_minimum = p_minimum;
  m_maximum = p_maximum;
}

// The exponent is also used as 1 / m_exponent, so zero, negative and NaN values fall back to 1,
// the linear mapping.
void Slider::setExponent(float p_exponent) { m_exponent = p_exponent > 0.0f ? p_exponent : 1.0f; }

float Slider::value() { return converter().getFloat(); }

void Slider::setValue(float p_value) {
  // The bounds are ordered first because std::clamp needs the lower one first, and a range may be
  // given reversed.
  converter().setFloat(std::clamp(p_value, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum)));
  onChange.invokeWithSender(this, this);
}

namespace {

// The mappings of a range whose span overflows a float (-3e38 to 3e38): the span, the centre's
// place and the values are taken in doubles, where the float sums gave infinity, so that every
// knob position gave the maximum and every value was drawn at the start of the track.
float wideRangeValue(double p_minimum, double p_maximum, double p_center, double p_exponent, double p_t) {
  const double span = p_maximum - p_minimum;
  double d;
  if (p_minimum < p_center && p_center < p_maximum) {
    const double k = (p_center - p_minimum) / span;
    d = p_t >= k ? std::pow((p_t - k) / (1.0 - k), p_exponent) * (1.0 - k) + k
                 : k - std::pow((k - p_t) / k, p_exponent) * k;
  } else {
    d = std::pow(p_t, p_exponent);
  }
  // Rounding must not carry the value past the float range.
  return static_cast<float>(
      std::clamp(span * d + p_minimum, std::min(p_minimum, p_maximum), std::max(p_minimum, p_maximum)));
}

float wideRangePosition(double p_minimum, double p_maximum, double p_center, double p_exponent, double p_value) {
  const double span = p_maximum - p_minimum;
  if (!(p_maximum > p_minimum)) return 0.0f;
  const double u = (std::clamp(p_value, p_minimum, p_maximum) - p_minimum) / span;
  // The inverse of a power is the power of the reciprocal, which makes this undo wideRangeValue.
  const double q = 1.0 / p_exponent;
  if (p_minimum < p_center && p_center < p_maximum) {
    const double k = (p_center - p_minimum) / span;
    return static_cast<float>(u >= k ? std::pow((u - k) / (1.0 - k), q) * (1.0 - k) + k
                                     : k - std::pow((k - u) / k, q) * k);
  }
  return static_cast<float>(std::pow(u, q));
}

}  // namespace

// An exponent above 1 gives finer control near the centre, or near the minimum when the centre is
// not strictly inside the range. With 0 to 100, centre 50 and exponent 2, position 0.75 gives
// (0.25 / 0.5)^2 * 0.5 + 0.5 = 0.625, so 62.5. With the centre at 0, position 0.5 gives 25.
float Slider::positionToValue(float p_position) const {
  const float m = m_minimum, M = m_maximum, c = m_center, p = m_exponent;
  // Pointer positions beyond the track end at its limits. It also keeps the bases of the powers
  // from going negative, where a fractional exponent would give NaN.
  const float t = std::clamp(p_position, 0.0f, 1.0f);
  if (!std::isfinite(M - m)) return wideRangeValue(m, M, c, p, t);
  float d;
  if (m < c && c < M) {
    const float k = (c - m) / (M - m);
    d = t >= k ? std::pow((t - k) / (1.0f - k), p) * (1.0f - k) + k : k - std::pow((k - t) / k, p) * k;
  } else {
    d = std::pow(t, p);
  }
  return (M - m) * d + m;
}

float Slider::valueToPosition(float p_value) const {
  const float m = m_minimum, M = m_maximum, c = m_center, q = 1.0f / m_exponent;
  // An empty range has a single value: the knob rests at the start instead of dividing by 0.
  if (!(M > m)) return 0.0f;
  // A value that is no number (read from a broken file) shows the knob at the start, where a
  // press elsewhere on the track can replace it; a knob at no position could not be grabbed.
  if (std::isnan(p_value)) return 0.0f;
  if (!std::isfinite(M - m)) return wideRangePosition(m, M, c, m_exponent, p_value);
  const float u = (std::clamp(p_value, m, M) - m) / (M - m);
  if (m < c && c < M) {
    const float k = (c - m) / (M - m);
    return u >= k ? std::pow((u - k) / (1.0f - k), q) * (1.0f - k) + k : k - std::pow((k - u) / k, q) * k;
  }
  return std::pow(u, q);
}

// Horizontally the knob fills the track's height and keeps its image's proportions: a 32 by 64
// image on a track 20 high is 10 wide. Without a usable image it is half as wide as high.
float Slider::knobWidth() {
  if (m_vertical) return quad.width();
  if (!m_knobImage || m_knobImage->desc().height == 0) return quad.height() * 0.5f;
  return quad.height() * static_cast<float>(m_knobImage->desc().width) / static_cast<float>(m_knobImage->desc().height);
}

float Slider::knobHeight() { return m_vertical ? quad.width() * 0.5f : quad.height(); }

// The knob travels the track's width less its own, so it stays inside at both ends: width 210,
// knob 10 and position 0.5 give 100 to 110. Either output may be null.
float Slider::knobSpanX(float* r_x0, float* r_x1) {
  const float w = knobWidth();
  const float x0 = std::floor((quad.width() - w) * valueToPosition(value()));
  if (r_x0) *r_x0 = x0;
  if (r_x1) *r_x1 = x0 + w;
  return x0 + w;
}

float Slider::knobSpanY(float* r_y0, float* r_y1) {
  const float h = knobHeight();
  const float y0 = std::floor((quad.height() - h) * valueToPosition(value()));
  if (r_y0) *r_y0 = y0;
  if (r_y1) *r_y1 = y0 + h;
  return y0 + h;
}

// The rectangle is relative to the slider's own corner, so points must pass through toLocal before
// being tested against it.
GUIQuad Slider::knobRect() {
  GUIQuad r;
  float a = 0.0f, b = 0.0f;
  if (m_vertical) {
    knobSpanY(&a, &b);
    r.setRect(0.0f, a, quad.width(), b);
  } else {
    knobSpanX(&a, &b);
    r.setRect(a, 0.0f, b, quad.height());
  }
  return r;
}

void Slider::setKnobTooltip(const char* p_key) {
  m_knobTooltip = p_key && *p_key ? lookupTooltip(p_key) : nullptr;
}

SmartReference<TooltipString> Slider::getTooltip() {
  if (m_knobHovered && m_knobTooltip) return m_knobTooltip;
  return tooltip;
}

// Horizontally the height follows the text, for example 17 for size 14, and the width is at least
// 96. A vertical slider keeps its present height and does not stretch.
void Slider::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  const float a = std::floor(textStyle.size * 1.25f);
  if (m_vertical) {
    r_width = std::max(96.0f, a);
    r_height = quad.height();
    r_stretchX = r_stretchY = false;
    return;
  }
  r_height = a;
  r_width = m_widthFromCaption ? std::max(96.0f, 2.0f * measureTextWidth(textStyle, text.c_str()))
                               : std::max(96.0f, quad.width());
  r_stretchX = stretchX;
  r_stretchY = stretchY;
}

void Slider::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (p_button != LEFT || !enabled) return;
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  const GUIQuad k = knobRect();
  m_dragging = m_dragAnywhere || k.contains(x, y);
  // The west-east sizing arrow, or the north-south one in vertical mode.
  if (m_dragging && !m_cursorPushed) m_cursorPushed = pushCursor(m_vertical ? 5 : 4);
  float a = 0.0f, b = 0.0f;
  // The comma expressions fill a and b before the comparison. A press beside the knob is passed on
  // as a drag, which does nothing unless m_dragging was set above, so the knob jumps there just
  // with m_dragAnywhere. A press on the knob leaves the value unchanged.
  const bool outside = m_vertical ? (knobSpanY(&a, &b), y < a || y > b) : (knobSpanX(&a, &b), x < a || x > b);
  if (outside) onMouseDrag(p_button, p_x, p_y, 0.0f, 0.0f, p_input);
}

void Slider::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input&) {
  if (p_button != LEFT || !enabled || !m_dragging) return;
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  float t;
  if (m_vertical) {
    const float h = knobHeight();
    t = (y - h * 0.5f) / (quad.height() - h);
  } else {
    const float w = knobWidth();
    // Half the knob is taken off so that its centre follows the pointer: with width 210 and knob
    // 10, x = 105 gives 100 / 200 = 0.5.
    t = (x - w * 0.5f) / (quad.width() - w);
  }
  // A track no longer than its knob divides by 0; the infinity or NaN becomes the start position.
  if (!std::isfinite(t)) t = 0.0f;
  setValue(positionToValue(t));
}

void Slider::onMouseUp(MouseButton p_button, float, float, const Input&) {
  if (p_button != LEFT || !enabled) return;
  if (m_dragging) {
    // onRelease may drop the last other reference to this slider, and members are still used after
    // it.
    SmartReference<Control> keep(this);
    recordUndoLabel();
    onRelease.invokeWithSender(this, this);
    // The flag is read after the callback, because onLeaveTree may have popped the cursor and
    // cleared it meanwhile.
    if (m_cursorPushed) popCursor();
    m_cursorPushed = false;
  }
  m_dragging = false;
}

void Slider::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  if (!enabled) return;
  if (!isHovered(true)) {
    m_knobHovered = false;
    return;
  }
  float x = p_x, y = p_y;
  toLocal(this, x, y);
  m_knobHovered = m_dragAnywhere || knobRect().contains(x, y);
}

void Slider::setHovered(bool p_hovered) {
  hovered = p_hovered;
  // Without this the hover image and the knob's tooltip would stay after the pointer has left.
  if (!p_hovered) m_knobHovered = false;
}

ContextMenu* Slider::getContextMenu(float p_x, float p_y, const Input& p_input) {
  // The builder takes precedence; the provider, which gets the pointer position, is asked just
  // when there is none.
  if (contextMenuBuilder) return contextMenuBuilder();
  return contextMenuProvider ? contextMenuProvider(p_x, p_y, p_input) : nullptr;
}

void Slider::drawKnob(float p_x0, float p_y0, float p_x1, float p_y1) {
  // m_knobHovered can still be set on a disabled slider, since onMouseMove returns early then, so
  // enabled is tested here too.
  TextureResource* image = enabled && m_knobHovered ? m_knobHoverImage.get() : m_knobImage.get();
  if (!image) return;
  // A copy is moved and greyed, which leaves the slider's own quad untouched.
  GUIQuad q = quad;
  q.setPositions(p_x0, p_y0, p_x1, p_y1);
  if (!enabled) q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
  GUIDraw::bindProgram(&image->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

// Track, caption and knob are drawn in this order, so the knob covers the caption where they meet.
void Slider::drawHorizontal() {
  if (m_drawFrame && m_trackImage) {
    GUIQuad q = quad;
    if (!enabled) q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
    GUIDraw::bindProgram(&m_trackImage->texture(), 0);
    GUIDraw::drawNineSlice(q, static_cast<int>(m_trackImage->desc().width),
                           static_cast<int>(m_trackImage->desc().height), true);
    GUIDraw::flush();
  }
  if (m_showCaption && !text.empty()) {
    const float w = measureTextWidth(textStyle, text.c_str());
    TextStyle style = textStyle;
    if (!enabled) style.setColor(0.0f, 0.0f, 0.0f, 0.5f);
    cpr::Mat::push();
    cpr::Mat::translate2D(std::floor(quad.centreX() - w * 0.5f), std::floor(quad.centreY() - textStyle.size * 0.5f));
    drawFormattedText(style, "%s", text.c_str());
    cpr::Mat::pop();
  }
  float x0 = 0.0f;
  knobSpanX(&x0, nullptr);
  // knobSpanX gives an offset from the left edge, hence the added quad.left().
  drawKnob(quad.left() + x0, quad.bottom(), quad.left() + x0 + knobWidth(), quad.top());
}

void Slider::drawVertical() {
  if (m_drawFrame && m_trackImage) {
    GUIQuad q = quad;
    if (!enabled) q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
    GUIDraw::bindProgram(&m_trackImage->texture(), 0);
    GUIDraw::drawNineSlice(q, static_cast<int>(m_trackImage->desc().width),
                           static_cast<int>(m_trackImage->desc().height), true);
    GUIDraw::flush();
  }
  float y0 = 0.0f;
  knobSpanY(&y0, nullptr);
  // The knob is drawn 2 units past the track on both sides; knobRect, used for presses, keeps to
  // the track's width.
  drawKnob(quad.left() - 2.0f, quad.bottom() + y0, quad.right() + 2.0f, quad.bottom() + y0 + knobHeight());
}

void Slider::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  if (m_vertical) {
    drawVertical();
  } else {
    drawHorizontal();
  }
}

}  // namespace orvo
