/*
 * Keeps a box around the selected keys of one curve and turns a drag of its edges or corners into
 * a stretch of those keys in time and value. fitToSelection() measures the keys and sets
 * fittedBox, which stays the reference while drag() derives currentBox from it. hitTest() has to
 * run before beginDrag(), which takes the hovered edges as the ones to move. scaleKeyFrame() then
 * maps a single key by the difference between the two boxes and changes only the key passed to it.
 * Both boxes include a margin around the keys, which is taken off again before anything is mapped.
 */
#include "editor/keyframescaler.h"

#include <algorithm>
#include <cmath>

#include "anim/animatedproperty.h"
#include "anim/timeline.h"
#include "editor/graphcurvedata.h"
#include "gui/guidraw.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// A missing image is simply not drawn, so the box still works with part of its images absent.
void drawImage(TextureResource* p_image, float p_x0, float p_y0, float p_x1, float p_y1) {
  if (!p_image) return;
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(GUIQuad::rect(p_x0, p_y0, p_x1, p_y1));
  GUIDraw::flush();
}

float sizeOr(const SmartReference<TextureResource>& p_image, bool p_width, float p_fallback) {
  if (!p_image) return p_fallback;
  return float(p_width ? p_image->desc().width : p_image->desc().height);
}

}  // namespace

KeyFrameScaler::KeyFrameScaler() { reset(); }

// Clears the measured range and the edge flags. The two boxes keep their rectangles until the next
// successful fit.
void KeyFrameScaler::reset() {
  minFrame = maxFrame = -1;
  maxValue = minValue = -1.0f;
  activeLeft = activeRight = activeTop = activeBottom = false;
  hoverLeft = hoverRight = hoverTop = hoverBottom = false;
}

void KeyFrameScaler::loadImages() {
  // The background image stands for the whole set, so the handle images are loaded with it and not
  // tested one by one.
  if (backgroundImage) return;
  const char* edges[4] = {"keyframescalerverticalhandle.tga", "keyframescalerverticalhandle.tga",
                          "keyframescalerhorizontalhandle.tga", "keyframescalerhorizontalhandle.tga"};
  const char* hovered[4] = {"keyframescalerverticalhandleclicked.tga", "keyframescalerverticalhandleclicked.tga",
                            "keyframescalerhorizontalhandleclicked.tga", "keyframescalerhorizontalhandleclicked.tga"};
  // The edges are ordered left, right, top, bottom and the corners top left, top right, bottom
  // left, bottom right. draw() relies on this order.
  for (int i = 0; i < 4; ++i) {
    edgeImages[i] = loadControlImageClamped(edges[i]);
    hoveredEdgeImages[i] = loadControlImageClamped(hovered[i]);
    cornerImages[i] = loadControlImageClamped("keyframescalercornerhandle.tga");
    hoveredCornerImages[i] = loadControlImageClamped("keyframescalercornerhandleclicked.tga");
  }
  backgroundImage = loadControlImageClamped("keyframescalerbackground.tga");
  borderImage = loadControlImageClamped("keyframescalerborder.tga");
}

// Thickness of the upright side handles, and below it that of the flat ones. hitTest() uses both
// as the depth of the grab zones, so the zones follow the images.
float KeyFrameScaler::edgeImageWidth() const { return sizeOr(edgeImages[0], true, kEdgeHandleThickness); }

float KeyFrameScaler::edgeImageHeight() const { return sizeOr(edgeImages[2], false, kEdgeHandleThickness); }

// Returns false, with the range and flags cleared, unless at least two selected keys are found.
// Heights come from the curve's own rectangle, horizontal places from p_graph and the given frame
// range.
bool KeyFrameScaler::fitToSelection(const GraphCurveData& p_curve, const Timeline& p_timeline, const GUIQuad& p_graph,
                                    uint32_t p_startFrame, uint32_t p_endFrame) {
  // 1.
  reset();
  const AnimatedProperty* property = p_curve.property;
  if (!property) return false;
  // Heights in the curve's own rectangle, where its keys are drawn: stacked, that is its row of
  // the graph area, and the graph area's height put the box around where the keys would be if
  // the curve filled the whole graph.
  const float top = p_curve.graphRect.top(), bottom = p_curve.graphRect.bottom();
  const double span = p_curve.displaySpan();
  // 2.
  uint32_t count = 0;
  float highest = 0.0f, lowest = 0.0f;
  for (uint32_t i = 0; i < p_curve.selectionCount(); ++i) {
    uint32_t index = 0;
    if (!p_curve.selectedKnotKeyFrameIndex(i, index)) continue;
    const KeyFrame key = property->keys.getKeyFrame(index);
    const float v = float(key.value);
    // Same mapping as the drawn keys: with displayMin 0, span 10 and a rectangle from 100 to 300,
    // the value 2.5 lies at 150.
    const float y = float((double(v) - double(p_curve.displayMin)) / span * double(top - bottom)) + bottom;
    // Frames are unsigned but the range is kept signed, so a very large frame is capped instead of
    // turning negative.
    const int32_t f = int32_t(std::min<uint32_t>(key.frame, 0x7FFFFFFF));
    if (count == 0) {
      minFrame = maxFrame = f;
      maxValue = minValue = v;
      highest = lowest = y;
    } else {
      minFrame = std::min(minFrame, f);
      maxFrame = std::max(maxFrame, f);
      maxValue = std::max(maxValue, v);
      minValue = std::min(minValue, v);
      highest = std::max(highest, y);
      lowest = std::min(lowest, y);
    }
    ++count;
  }
  // 3.
  if (count < 2) {
    // Counted are keys actually found, not selection entries. The reset removes the range that a
    // single key has already written.
    reset();
    return false;
  }
  // 4.
  const float tau = 1.0f / p_timeline.fps;
  const float left = p_graph.left(), right = p_graph.right();
  // Frame 150 in a range of 100 to 200 over a graph from 0 to 500 lands at 250. Each frame becomes
  // a float before the subtraction, so a key left of the start gives a negative offset and not an
  // unsigned wrap.
  const auto x = [&](int32_t p_frame) {
    return (float(p_frame) * tau - float(p_startFrame) * tau) / (float(p_endFrame) * tau - float(p_startFrame) * tau) *
               (right - left) +
           left;
  };
  fittedBox.setRect(x(minFrame) - margin, lowest - margin, x(maxFrame) + margin, highest + margin);
  // Equal boxes mean no scaling yet, which is what isScaled() compares.
  currentBox = fittedBox;
  return true;
}

// Tests against fittedBox, in a zone that reaches a little outside the box and one handle's
// thickness inside. With the left edge at 100 and a handle 6 wide, x from 92 to 106 hovers the
// left edge. Two neighbouring edges at once make a corner.
bool KeyFrameScaler::hitTest(float p_x, float p_y) {
  const float w = edgeImageWidth(), h = edgeImageHeight();
  const GUIQuad& a = fittedBox;
  const bool inside = a.left() - 2.0f - w <= p_x && p_x <= a.right() + 2.0f + w && a.bottom() - 2.0f - h <= p_y &&
                      p_y <= a.top() + 4.0f + h;
  if (!inside) {
    hoverLeft = hoverRight = hoverTop = hoverBottom = false;
  } else {
    hoverLeft = p_x <= a.left() + w;
    hoverRight = p_x >= a.right() - w;
    hoverTop = p_y >= a.top() - h;
    hoverBottom = p_y <= a.bottom() + h;
  }
  return hoverLeft || hoverRight || hoverTop || hoverBottom;
}

bool KeyFrameScaler::beginDrag(float p_x, float p_y) {
  dragStart[0] = p_x;
  dragStart[1] = p_y;
  // The hover flags are copied, so later hit tests do not change which edges this drag moves.
  activeLeft = hoverLeft;
  activeRight = hoverRight;
  activeTop = hoverTop;
  activeBottom = hoverBottom;
  currentBox = fittedBox;
  return isDragging();
}

// Each call starts again from fittedBox, so the distances must be those since the drag began, not
// since the last call. Their sign is reversed first: a p_dx of -10 moves a dragged right edge 10
// pixels to the right.
bool KeyFrameScaler::drag(float p_dx, float p_dy, bool p_symmetric) {
  if (!isDragging()) return false;
  const GUIQuad& a = fittedBox;
  const float moveX = -p_dx, moveY = -p_dy;
  float left = a.left(), right = a.right(), bottom = a.bottom(), top = a.top();
  if (!p_symmetric) {
    if (activeTop) top = bottom + a.height() + moveY;
    if (activeBottom) {
      bottom = bottom + moveY;
      // The top is worked out again so that it stays put: bottom 100, height 50 and a move of 10
      // give a bottom of 110 and a top of 110 + 50 - 10 = 150. The left edge below does the same
      // with the right one.
      top = bottom + a.height() - moveY;
    }
    if (activeLeft) {
      left = left + moveX;
      right = left + a.width() - moveX;
    }
    if (activeRight) right = left + a.width() + moveX;
  } else {
    if (activeTop || activeBottom) {
      // Symmetric dragging moves both edges by d in opposite directions, which keeps the centre.
      // Pulling the bottom down by 10 gives d = 10, so the top also rises by 10.
      const float d = activeBottom ? -moveY : moveY;
      top = a.top() + d;
      bottom = a.bottom() - d;
    }
    if (activeLeft || activeRight) {
      const float d = activeLeft ? -moveX : moveX;
      right = a.right() + d;
      left = a.left() - d;
    }
  }
  currentBox.setPositions(left, bottom, right, top);
  return true;
}

bool KeyFrameScaler::isScaled() const {
  // Comparing sizes is enough, because drag() moves either one edge or two opposite ones apart or
  // together.
  return currentBox.width() != fittedBox.width() || currentBox.height() != fittedBox.height();
}

bool KeyFrameScaler::scaleKeyFrame(KeyFrame& r_key, double& r_frame) const {
  // A range of one frame is refused because frameSpan divides below. On every false return r_key
  // and r_frame are left unchanged.
  if (!isScaled() || !hasBox() || maxFrame <= minFrame) return false;
  const float m = margin;
  const GUIQuad& a = fittedBox;
  const GUIQuad& c = currentBox;
  // Without its margins the box spans exactly from the first key to the last, so pixels convert to
  // frames and values by simple proportion.
  const float innerWidth = a.width() - 2.0f * m, innerHeight = a.height() - 2.0f * m;
  // 1. The edges' moves in pixels, the frames in double: a key keeps its frame exactly where
  //    neither side edge moved.
  const double frameSpan = double(maxFrame) - double(minFrame);
  // For keys from 10 to 20 over 100 inner pixels, pulling the right edge out by 50 makes the new
  // end 25. A key at 15, halfway along, then goes to 17.5.
  const double newMinFrame = double(minFrame) + double((c.left() + m) - (a.left() + m)) / double(innerWidth) * frameSpan;
  const double newMaxFrame = double(maxFrame) + double((c.right() - m) - (a.right() - m)) / double(innerWidth) * frameSpan;
  // 2.
  const float valueSpan = maxValue - minValue;
  const float newMinValue = minValue + ((c.bottom() + m) - (a.bottom() + m)) / innerHeight * valueSpan;
  const float newMaxValue = maxValue + ((c.top() - m) - (a.top() - m)) / innerHeight * valueSpan;
  // 3.
  const double frame =
      newMinFrame + (double(r_key.frame) - double(minFrame)) / frameSpan * (newMaxFrame - newMinFrame);
  // An inner width of zero leads to a result that is not finite; the key is then left alone.
  if (!std::isfinite(frame)) return false;
  r_frame = frame;
  // 4. A box whose bottom and top stayed maps every value onto itself: the key keeps its value
  //    as it was, where the mapping through 32-bit floats would round it (0.1 became
  //    0.100000001 and 16777217 became 16777216 when the keys were only stretched in time).
  const bool valuesKept = c.bottom() == a.bottom() && c.top() == a.top();
  // For values 0 to 4 over 200 inner pixels, raising the top by 100 makes the new maximum 6, and 2
  // becomes 3. If all values are equal, the division by a zero valueSpan gives no number, which
  // the test below catches.
  const float value = newMinValue + (float(r_key.value) - minValue) / valueSpan * (newMaxValue - newMinValue);
  // 5. Equal values (no value span) keep their value; their frames still scale.
  if (!valuesKept && std::isfinite(value)) r_key.value = double(value);
  // The key's frame drops the fraction and is held within the 32-bit range, since converting a
  // double outside it is undefined. Callers that want rounding take r_frame.
  r_key.frame = frame > 0.0 ? (frame < 4294967295.0 ? uint32_t(frame) : 0xFFFFFFFFu) : 0;
  return true;
}

void KeyFrameScaler::draw() {
  loadImages();
  // Follows the drag once the size differs; hit testing keeps using the fitted box.
  const GUIQuad& box = isScaled() ? currentBox : fittedBox;
  const float left = box.left(), right = box.right(), bottom = box.bottom(), top = box.top();
  // One image of each kind gives the size for all handles of that kind, so the images of a kind
  // should be equally large.
  const float w = sizeOr(edgeImages[0], true, kEdgeHandleThickness);
  const float h = sizeOr(edgeImages[0], false, kEdgeHandleLength);
  const float w2 = sizeOr(edgeImages[2], true, kEdgeHandleLength);
  const float h2 = sizeOr(edgeImages[2], false, kEdgeHandleThickness);
  const float cw = sizeOr(cornerImages[0], true, kCornerHandleSize);
  const float ch = sizeOr(cornerImages[0], false, kCornerHandleSize);
  const bool cornerTL = hoverTop && hoverLeft, cornerTR = hoverTop && hoverRight;
  const bool cornerBL = hoverBottom && hoverLeft, cornerBR = hoverBottom && hoverRight;
  const float cy = (top + bottom) * 0.5f, cx = (left + right) * 0.5f;
  // 1-4. Edge handles (a hovered corner shows instead of its edges).
  drawImage((hoverLeft && !cornerTL && !cornerBL ? hoveredEdgeImages[0] : edgeImages[0]).get(), left - 1.0f,
            cy - h * 0.5f, left + w - 1.0f, cy + h * 0.5f);
  drawImage((hoverRight && !cornerTR && !cornerBR ? hoveredEdgeImages[1] : edgeImages[1]).get(), right - (w - 1.0f),
            cy - h * 0.5f, right + 1.0f, cy + h * 0.5f);
  drawImage((hoverTop && !cornerTL && !cornerTR ? hoveredEdgeImages[2] : edgeImages[2]).get(), cx - w2 * 0.5f,
            top - (h2 - 1.0f), cx + w2 * 0.5f, top + 1.0f);
  drawImage((hoverBottom && !cornerBL && !cornerBR ? hoveredEdgeImages[3] : edgeImages[3]).get(), cx - w2 * 0.5f,
            bottom - 1.0f, cx + w2 * 0.5f, bottom + h2 - 1.0f);
  // 5.
  if (isScaled()) drawImage(backgroundImage.get(), left, bottom, right, top);
  // 6.
  drawImage(borderImage.get(), left, bottom, right, bottom + 1.0f);
  drawImage(borderImage.get(), left, top - 1.0f, right, top);
  drawImage(borderImage.get(), left, bottom, left + 1.0f, top);
  drawImage(borderImage.get(), right - 1.0f, bottom, right, top);
  // 7.
  drawImage((cornerTL ? hoveredCornerImages[0] : cornerImages[0]).get(), left - 1.0f, top - ch + 1.0f, left + cw - 1.0f,
            top + 1.0f);
  drawImage((cornerTR ? hoveredCornerImages[1] : cornerImages[1]).get(), right - cw + 1.0f, top - ch + 1.0f,
            right + 1.0f, top + 1.0f);
  drawImage((cornerBL ? hoveredCornerImages[2] : cornerImages[2]).get(), left - 1.0f, bottom - 1.0f, left + cw - 1.0f,
            bottom + ch - 1.0f);
  drawImage((cornerBR ? hoveredCornerImages[3] : cornerImages[3]).get(), right - cw + 1.0f, bottom - 1.0f,
            right + 1.0f, bottom + ch - 1.0f);
}

}  // namespace orvo
