/*
 * Shows a strip of stops that slides under a fixed centre, and turns clicks and drags on it into a
 * value written through converter(). During a drag displayIndex follows the movement while
 * selectedIndex stays the base that dragOffset is counted from; the release, or leaving the tree,
 * commits the result and zeroes the offset. A value changed elsewhere is picked up in animateSelf
 * and snapped to the nearest stop. The strip geometry is in the parent's space, like the quad, so
 * the mouse handlers convert root points before testing them.
 */
#include "gui/dial.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"

namespace orvo {

namespace {

// A null image draws nothing, so a missing skin or icon needs no check at the call. Each image is
// flushed on its own because the next call may bind another texture.
void drawImage(TextureResource* p_image, float p_x0, float p_y0, float p_x1, float p_y1, float p_r, float p_g,
               float p_b, float p_a) {
  if (!p_image) return;
  GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  q.setColour(p_r, p_g, p_b, p_a);
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace

Dial::Dial() {
  const char* names[9] = {"dialbg.tga", "dialstripbg.tga", "dialstripborder.tga", "dialstripoverlay.tga", nullptr,
                          nullptr,      "dialtickmarker.tga", "dialselectedmarker.tga", "dialhovermarker.tga"};
  for (int i = 0; i < 9; ++i)
    if (names[i]) skins[i] = loadControlImageSRGB(names[i]);
  quad.setRect(quad.left(), quad.bottom(), quad.right(), quad.bottom() + 40.0f);
  // onMouseDrag writes the value on the way, so dragging has to advance the change count.
  sceneChangeMode = 1;
}

Dial::~Dial() { rightClickAction.reset(); }

void Dial::setStops(std::vector<DialStop>&& p_stops) {
  stops = std::move(p_stops);
  for (const DialStop& s : stops) {
    const float w = measureTextWidth(textStyle, s.label.c_str());
    // The widest label decides: half its width less labelMargin, rounded up.
    autoPitch = std::max(autoPitch, std::ceil(w * 0.5f - labelMargin));
  }
}

void Dial::setIcons(SmartReference<TextureResource>&& p_left, SmartReference<TextureResource>&& p_right) {
  skins[4] = std::move(p_left);
  skins[5] = std::move(p_right);
}

// Also writes the stop's value back, so the edited value is snapped to the list. The strict
// comparison lets the earlier stop win a tie: with stops 0 and 10, a value of 5 selects 0.
void Dial::selectNearest(float p_value) {
  if (stops.empty()) return;
  size_t best = 0;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < stops.size(); ++i) {
    const float d = std::fabs(stops[i].value - p_value);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  selectedIndex = displayIndex = best;
  converter().setFloat(stops[best].value);
}

// Goes by value, so among stops of equal value the first is selected; an index past the end is
// ignored.
void Dial::selectIndex(size_t p_index) {
  if (p_index < stops.size()) selectNearest(stops[p_index].value);
}

void Dial::refreshFromValue() { selectNearest(converter().getFloat()); }

void Dial::animateSelf() {
  if (converter().pollChanged()) selectNearest(converter().getFloat());
}

// The left icon alone sets the size; the right one is drawn with the same width and height.
void Dial::iconSize(float& r_width, float& r_height) const {
  const TextureResource* icon = skins[4].get();
  r_width = icon ? static_cast<float>(icon->desc().width) : 0.0f;
  r_height = icon ? static_cast<float>(icon->desc().height) : 0.0f;
}

// With icons 16 wide and 34 high in a quad of width 200 at the origin, the strip spans x 18 to 182
// and y 3 to 37.
void Dial::getStripRect(float& r_x0, float& r_y0, float& r_x1, float& r_y1) const {
  float iw, ih;
  iconSize(iw, ih);
  r_x0 = quad.left() + iw + 2.0f;
  r_y0 = quad.bottom() + 3.0f;
  r_x1 = quad.right() - iw - 2.0f;
  r_y1 = r_y0 + (skins[4] ? ih : quad.height() - 2.0f);
}

float Dial::stopX(size_t p_index) const {
  float x0, y0, x1, y1;
  getStripRect(x0, y0, x1, y1);
  const float step = pitch() + 1.0f;
  const float c = x0 + std::round((x1 - x0) * 0.5f);
  const float n = static_cast<float>(stops.size());
  // The first stop may not pass right of the centre, nor the last one left of it. With 5 stops,
  // step 11, centre 100 and stop 2 selected, first is 78; a drag of 30 stops at 100, and a drag of
  // -30 gives 48, raised to 56 so that the last stop sits at 100.
  float first = std::min(c, c + dragOffset - static_cast<float>(selectedIndex) * step);
  if (n > 0.0f && c > first + (n - 1.0f) * step) first = c - (n - 1.0f) * step;
  return first + static_cast<float>(p_index) * step;
}

// Dragging right goes to lower indices: from stop 2 with step 11, an offset of 17 rounds to 2
// steps and gives stop 0. Needs a non-empty list, since size() - 1 would wrap; callers check.
size_t Dial::dragIndex() const {
  const double step = hitPitch() + 1.0;
  const double back = std::round(dragOffset / step);
  const double index = std::round(std::max(static_cast<double>(selectedIndex) - back, 0.0));
  return static_cast<size_t>(std::min(static_cast<double>(stops.size() - 1), index));
}

// Counts whole steps from the strip's centre, where the selected stop rests: 25 units to the right
// with step 11 is 2 stops on. False exactly at the centre. Needs a non-empty list.
bool Dial::clickIndex(float p_x, size_t& r_index) const {
  float x0, y0, x1, y1;
  getStripRect(x0, y0, x1, y1);
  const double step = hitPitch() + 1.0;
  const double h = std::round((x1 - x0) * 0.5), f = p_x - x0;
  const double selected = static_cast<double>(selectedIndex);
  if (f < h) {
    r_index = static_cast<size_t>(std::max(selected - std::round((h - f) / step), 0.0));
  } else if (f > h) {
    r_index = static_cast<size_t>(std::min(selected + std::round((f - h) / step), static_cast<double>(stops.size() - 1)));
  } else {
    return false;
  }
  return true;
}

bool Dial::insideStrip(float p_x, float p_y) const {
  float x0, y0, x1, y1;
  getStripRect(x0, y0, x1, y1);
  return x0 <= p_x && p_x <= x1 && y0 <= p_y && p_y <= y1;
}

void Dial::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (!enabled) return;
  toParentLocal(p_x, p_y);
  if (p_button == LEFT) {
    if (!stops.empty() && insideStrip(p_x, p_y)) dragging = true;
  } else if (p_button == RIGHT) {
    // The action may remove this control; the reference keeps it alive for recordUndoLabel.
    SmartReference<Control> keep(this);
    if (rightClickAction) rightClickAction();
    recordUndoLabel();
  }
}

void Dial::onMouseDrag(MouseButton, float, float, float p_dx, float, const Input&) {
  if (!enabled || !dragging || stops.empty()) return;
  dragOffset += p_dx;
  // selectedIndex must not move here, or the offset already travelled would be counted twice.
  displayIndex = dragIndex();
  converter().setFloat(stops[displayIndex].value);
  recordUndoLabel();
}

void Dial::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (!enabled) return;
  toParentLocal(p_x, p_y);
  if (p_button == LEFT && !stops.empty()) {
    size_t index = 0;
    // Less than one unit of net movement counts as a click.
    if (std::fabs(dragOffset) < 1.0f) {
      if (insideStrip(p_x, p_y) && clickIndex(p_x, index) && index != selectedIndex) {
        selectedIndex = index;
        converter().setFloat(stops[index].value);
        recordUndoLabel();
      }
    } else if (dragging) {
      // The value needs no write here: onMouseDrag has already set it for this stop.
      selectedIndex = dragIndex();
    }
  }
  displayIndex = selectedIndex;
  dragging = false;
  dragOffset = 0.0f;
}

// No release may follow once the control is out of the tree, so a drag under way is committed here
// as onMouseUp would do.
void Dial::onLeaveTree() {
  if (dragging && !stops.empty() && std::fabs(dragOffset) >= 1.0f) selectedIndex = dragIndex();
  displayIndex = selectedIndex;
  dragging = false;
  dragOffset = 0.0f;
}

void Dial::onMouseMove(float p_x, float p_y, float, float, const Input&) {
  if (!enabled) return;
  toParentLocal(p_x, p_y);
  if (dragging || stops.empty() || !insideStrip(p_x, p_y)) {
    hoverIndex = -1;
    return;
  }
  size_t index = 0;
  if (clickIndex(p_x, index)) hoverIndex = static_cast<int32_t>(index);
}

void Dial::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  float iw, ih;
  iconSize(iw, ih);
  float x0, y0, x1, y1;
  getStripRect(x0, y0, x1, y1);
  const float S = y1 - y0;
  if (TextureResource* bg = skins[0].get()) {
    GUIQuad q = quad;
    q.setColour(1, 1, 1, 1);
    GUIDraw::bindProgram(&bg->texture(), 0);
    GUIDraw::drawNineSlice(q, static_cast<int>(bg->desc().width), static_cast<int>(bg->desc().height), true);
    GUIDraw::flush();
  }
  if (skins[4] && skins[5]) {
    const float c = enabled ? 1.0f : 0.5f, a = enabled ? 1.0f : 0.5f;
    GUIDraw::setBlendMode(2);
    drawImage(skins[4].get(), quad.left(), quad.bottom() + 3, quad.left() + iw, quad.bottom() + 3 + ih, c, c, c, a);
    drawImage(skins[5].get(), quad.right() - iw, quad.bottom() + 3, quad.right(), quad.bottom() + 3 + ih, c, c, c, a);
    GUIDraw::setBlendMode(1);
  }
  drawImage(skins[1].get(), x0, y0, x1, y1, 1, 1, 1, 1);
  float fx = quad.left() + iw, fy = quad.bottom();
  // The scissor is in root space; without a parent the quad already is.
  if (parent) toRoot(parent, fx, fy);
  GUIRect clip;
  clip.x = static_cast<uint32_t>(std::max(0, static_cast<int>(fx) + 2));
  clip.y = static_cast<uint32_t>(std::max(0, static_cast<int>(fy)));
  // Clamped before the cast, as a negative width would wrap to a huge unsigned one.
  clip.width = static_cast<uint32_t>(std::max(0, static_cast<int>(quad.width() - 2.0f * (iw + 2.0f)) - 2));
  clip.height = static_cast<uint32_t>(std::max(0, static_cast<int>(quad.height())));
  GUIDraw::pushScissor(clip, true);
  for (size_t i = 0; i < stops.size(); ++i) {
    const float x = stopX(i);
    const bool labelled = !stops[i].label.empty();
    const float d = labelled ? 8.0f : 10.0f, L = labelled ? labelledTickLength : tickLength;
    TextureResource* marker = skins[6].get();
    // The displayed stop's marker wins over the hover marker, which is held back during a drag.
    if (i == displayIndex) {
      marker = skins[7].get();
    } else if (static_cast<int32_t>(i) == hoverIndex && !dragging) {
      marker = skins[8].get();
    }
    drawImage(marker, x - 1, quad.bottom() + d, x + 1, quad.bottom() + d + L, 1, 1, 1, 1);
    if (labelled) {
      const float w = measureTextWidth(textStyle, stops[i].label.c_str());
      TextStyle style = textStyle;
      style.setColor(1, 1, 1, 1);
      cpr::Mat::push();
      cpr::Mat::translate2D(x - std::round(w * 0.5f), quad.bottom() + S - 14.0f);
      drawFormattedText(style, "%s", stops[i].label.c_str());
      cpr::Mat::pop();
    }
  }
  GUIDraw::popScissor();
  GUIDraw::setBlendMode(2);
  drawImage(skins[3].get(), x0, quad.bottom() + 3, x1, quad.bottom() + 3 + S, 1, 1, 1, 1);
  // Dims a disabled dial by laying the strip background over the ticks and labels again; the
  // border comes later and keeps its full strength.
  if (!enabled) drawImage(skins[1].get(), x0, y0, x1, y1, 1, 1, 1, 0.8f);
  GUIDraw::setBlendMode(1);
  TextureResource* border = skins[2].get();
  drawImage(border, x0, y0, x0 + 1, y1, 1, 1, 1, 1);
  drawImage(border, x0, y1 - 1, x1, y1, 1, 1, 1, 1);
  drawImage(border, x0, y0, x1, y0 + 1, 1, 1, 1, 1);
  drawImage(border, x1 - 1, y0, x1, y1, 1, 1, 1, 1);
}

}  // namespace orvo
