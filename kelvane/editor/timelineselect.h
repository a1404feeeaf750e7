// TimelineSelect: the bar along the bottom of the timeline window. It shows the whole sequence
// with the playback range as a span between two handles, a tick per second and the current
// time. Dragging a handle moves one end of the range (never closer than minGap frames to the
// other), dragging the span moves the whole range within the sequence, and a press outside the
// span moves the nearer end there. The range is kept here in frames as floats; every change is
// reported through onChange and the owner applies it to the timeline, then refreshes this
// control from it. Positions on the track follow the timeline the control is given.
#pragma once

#include <vector>

#include "core/function.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class Timeline;

class TimelineSelect : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TMSL");
  enum Part { BEFORE_RANGE, LEFT_HANDLE, SPAN, RIGHT_HANDLE, AFTER_RANGE };

  TimelineSelect();
  ~TimelineSelect() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Widened by half a handle on either side, so that handles at the sequence's ends show whole.
  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void setHovered(bool p_hovered) override;

  void setTimeline(const Timeline* p_timeline) { timeline = p_timeline; }
  void setBounds(float p_min, float p_max) {
    minValue = p_min;
    maxValue = p_max;
  }
  // The end is lowered to maxValue when above it.
  void setRange(float p_start, float p_end);
  void clampEndToMax() {
    if (rangeEnd > maxValue) rangeEnd = maxValue;
  }
  void setFps(float p_fps) { fps = p_fps; }
  void setCurrentFrame(float p_frame) { currentFrame = p_frame; }
  float getStart() const { return rangeStart; }
  float getEnd() const { return rangeEnd; }

  // Geometry, x from the control's left edge: the track's ends, the part under x and the value
  // (frame) under x.
  float trackLeft() const;
  float trackRight() const;
  Part partAt(float p_x) const;
  float valueAt(float p_x) const;
  // The frames the track shows: the timeline's, else those of the bounds.
  float framesShown() const;
  // The x of the second ticks on the track, from the track's left end.
  std::vector<float> secondTicks() const;

  Function<void(Control*)> onChange;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  float rangeStart = 0.0f;
  float rangeEnd = 1.0f;
  float currentFrame = 0.0f;
  float minGap = 2.0f;
  float fps = 1.0f;
  bool dragStart = false;
  bool dragEnd = false;
  bool dragBody = false;

 private:
  float halfHandle(bool p_right) const;
  void changed();
  void popPushed();

  const Timeline* timeline = nullptr;
  SmartReference<TextureResource> trackImage, rangeImage, secondImage, timeImage;
  SmartReference<TextureResource> leftHandle, rightHandle, leftHandleClicked, rightHandleClicked;
  int pushedCursors = 0;
};

}  // namespace orvo
