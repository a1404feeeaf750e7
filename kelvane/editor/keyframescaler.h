// KeyFrameScaler: the box drawn around two or more selected keys of a curve in the curve
// editor, with a handle on each edge and corner. Dragging a left or right edge stretches the
// keys in time, a top or bottom edge in value, a corner moves its two edges; with the
// symmetric modifier the opposite edge moves the other way by the same amount. While dragged
// the box shows its new size; on release the curve maps its keys from the fitted box to the
// dragged one (GraphCurveData::applyKeyFrameScaler).
//
//   no box (minFrame -1) -> fitToSelection -> fitted (currentBox = fittedBox)
//   -> hitTest + beginDrag -> dragging (drag recomputes currentBox) -> applied and refitted
//
// Boxes are in the curve editor's control pixels, y up. A plain value type, copied with its
// owner; main thread only. Does not draw its own preview of the moved keys (the curve does).
#pragma once

#include <cstdint>

#include "anim/keyframe.h"
#include "core/smartreference.h"
#include "gui/guiquad.h"

namespace orvo {

class GraphCurveData;
class TextureResource;
class Timeline;

class KeyFrameScaler {
 public:
  // The handle images' pixel sizes until the images are loaded (the first draw loads them).
  static constexpr float kEdgeHandleLength = 15.0f;
  static constexpr float kEdgeHandleThickness = 7.0f;
  static constexpr float kCornerHandleSize = 7.0f;

  KeyFrameScaler();

  // No box: frames and values -1, the flags cleared (the rectangles are kept but unused).
  void reset();
  // The box around the curve's selected keys: frames p_startFrame..p_endFrame mapped across the
  // graph rectangle, values up the curve's own rectangle; false (and reset) with fewer than two
  // keys selected.
  bool fitToSelection(const GraphCurveData& p_curve, const Timeline& p_timeline, const GUIQuad& p_graph,
                      uint32_t p_startFrame, uint32_t p_endFrame);
  // The four hover flags for a pointer, against the fitted box; whether any is set.
  bool hitTest(float p_x, float p_y);
  // Starts a drag with the hovered edges; whether any is taken.
  bool beginDrag(float p_x, float p_y);
  // currentBox for the offset dragStart - pointer (the negated movement); false without a drag.
  bool drag(float p_dx, float p_dy, bool p_symmetric);
  // currentBox differs from fittedBox in width or height (a moved box is not scaled).
  bool isScaled() const;
  bool hasBox() const { return minFrame != -1; }
  bool isDragging() const { return activeLeft || activeRight || activeTop || activeBottom; }
  // Maps one key from the fitted box to the current one: the value, and the fractional new
  // frame in r_frame (the key's frame gets it truncated, a provisional value). The key and
  // r_frame stay untouched when the box is not scaled or has no frame span; a value that
  // would not be a number is kept. False when nothing was mapped. The frame is worked out in
  // double: in float, keys past frame 16777216 moved when only the box's height changed.
  bool scaleKeyFrame(KeyFrame& r_key, double& r_frame) const;
  // Draws the box and its handles.
  void draw();

  SmartReference<TextureResource> edgeImages[4];  // left, right, top, bottom
  SmartReference<TextureResource> cornerImages[4];  // top-left, top-right, bottom-left, bottom-right
  SmartReference<TextureResource> hoveredEdgeImages[4];
  SmartReference<TextureResource> hoveredCornerImages[4];
  SmartReference<TextureResource> backgroundImage;
  SmartReference<TextureResource> borderImage;
  GUIQuad fittedBox;
  GUIQuad currentBox;
  float margin = 12.0f;  // pixels between the keys' extent and the box's edges
  float dragStart[2] = {0.0f, 0.0f};
  int32_t minFrame = -1, maxFrame = -1;
  float maxValue = -1.0f, minValue = -1.0f;
  bool activeLeft = false, activeRight = false, activeTop = false, activeBottom = false;
  bool hoverLeft = false, hoverRight = false, hoverTop = false, hoverBottom = false;

 private:
  void loadImages();
  float edgeImageWidth() const;   // of the left edge image
  float edgeImageHeight() const;  // of the top edge image
};

}  // namespace orvo
