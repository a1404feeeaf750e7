// TimeScaler: retimes the scene's animation by stretching a region of frames. In the timeline
// view the user holds Shift, clicks to place a region and drags one of its two handles; on
// release every key of the scene moves: keys inside the region stretch to the new region, keys
// before it move with the start handle, keys after it with the end handle, and the sequence
// grows when keys would pass its end. The first Shift-click and drag on an empty timeline
// therefore inserts or removes time at the clicked frame. Keys are never deleted or merged.
//
//   unset (frames -1) -> press: region placed (source = target) -> press on a handle: grabbed
//   -> drag: the target moves -> applyTimeScale on release: keys moved, target becomes source
//   reset() (Shift released) returns to unset at any time.
//
// The region is inclusive at both ends. The timeline view holds one by value and draws it; the
// curve editor previews a drag from its frames. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "core/smartreference.h"
#include "gui/guidraw.h"

namespace orvo {

class Scene;
class TextureResource;

class TimeScaler {
 public:
  // The view's x of a frame, in pixels (the timeline view's mapping).
  using FrameX = std::function<float(int32_t)>;

  TimeScaler();
  virtual ~TimeScaler() = default;
  virtual uint32_t typeCode() const { return 0x544D5343; }  // TMSC

  // The four frames unset, the flags cleared, firstKeyedFrame 0.
  void reset();
  // Shift-press at a frame: grabs a hovered handle, else places or moves a region end (the
  // first click places [a, a] and grabs its end). Nothing while a handle is dragged. True when
  // a region is placed.
  bool press(int32_t p_frame);
  // Hover flags for the pointer at a frame: within handleRadius pixels of either handle.
  bool hoverTest(const FrameX& p_frameX, int32_t p_frame);
  // Moves the grabbed handle to the frame, never past the other one.
  bool drag(int32_t p_frame);
  bool isDragging() const { return dragLeft || dragRight; }
  bool hasMoved() const {
    return (dragLeft && targetStart != sourceStart) || (dragRight && targetEnd != sourceEnd);
  }
  // On release: moves the scene's keys (or, without keys, changes the frame count) from the
  // source to the target region. True when the sequence or the keys changed.
  bool applyTimeScale(Scene& r_scene);
  // The mapping of one frame by the current regions (before frame rounding); false, with the
  // warning, for a frame before the region that would go below 0. Worked out in double, so that
  // keys past frame 16777216 move by whole frames as the ones before do.
  bool scaleFrame(int32_t p_frame, double& r_frame) const;
  // Draws the region into the view's inner area (x of the two target ends given).
  void draw(const GUIRect& p_area, float p_x0, float p_x1);

  SmartReference<TextureResource> leftHandleImage, rightHandleImage, leftHandleClickedImage, rightHandleClickedImage,
      backgroundImage;
  int32_t firstKeyedFrame = 0;
  uint32_t lastKeyedFrame = 0;
  float handleRadius = 6.0f;  // pixels
  int32_t sourceStart = -1, sourceEnd = -1;  // where the keys are now
  int32_t targetStart = -1, targetEnd = -1;  // where the user dragged the region to
  bool hoverLeft = false, hoverRight = false, dragLeft = false, dragRight = false;

 private:
  // The new position of a key at b (lift included) by the regions; false when it would go
  // below 0.
  bool mapFrame(double p_frame, double& r_position) const;
};

}  // namespace orvo
