// TimelineView: the frame strip across the top of the timeline window. It shows the frames of
// the playback range (or of the whole sequence) with frame and second ticks, marks on keyed
// frames, the current frame with its time label and the time scaler's region. A press or drag
// moves the current frame; with Shift held it places and stretches the time scaler's region,
// which moves the scene's keys (or, without keys, changes the frame count) on release.
// The view also keeps the keyed frames that the keyed-frame buttons step through.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/timescaler.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class Scene;
class Timeline;

class TimelineView : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("TMVW");
  static constexpr float kDoubleClickWindow = 0.33f;  // from a left release to the next left press

  TimelineView();
  ~TimelineView() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void animateSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // Every pass: Shift let go clears the time scaler's region, wherever the pointer is.
  void processKeyboard(const Input& p_input) override { readModifiers(p_input); }
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;

  // The scene whose timeline and keys the view shows (not owned).
  void setScene(Scene* p_scene) { scene = p_scene; }
  Scene* getScene() const { return scene; }

  // The span shown: [first, end) frames.
  uint32_t firstFrame() const;
  uint32_t endFrame() const;
  // The frame under x (from the control's left edge, clamped to the view).
  uint32_t frameAt(float p_x) const;
  // The x of a frame for the time scaler's handles, from the control's left edge.
  float scalerX(int32_t p_frame) const;
  // The frame-tick step (a power of two, at least 4 pixels apart) and the second-tick step
  // (1, 2, 10, 20, 100 ... seconds, at least 48 pixels apart) over a width.
  static uint32_t tickStep(float p_width, uint32_t p_frames);
  static float secondStep(float p_width, float p_seconds);
  // "M:SS.FF" of the current time, the frame counted from 1 within its second.
  static std::string timeLabel(const Timeline& p_timeline);
  // The label of the seconds marker at p_seconds (a whole number of seconds, 0 or more): "12s".
  static std::string secondLabel(double p_seconds);

  void refreshKeyedFrames();
  void refreshSelectedKeyFrames();
  // The nearest keyed frame above (below) p_frame inside the sequence, or p_frame itself.
  uint32_t nextKeyedFrame(uint32_t p_frame) const;
  uint32_t previousKeyedFrame(uint32_t p_frame) const;

  // Told when the keyed frames change, so the window can enable its keyed-frame buttons; and
  // after the time scaler moved keys.
  std::function<void()> onKeyedFramesChanged;
  std::function<void()> onTimeScaled;
  // Ctrl-double-click on a keyed frame: the curve editor selects the keys at that frame.
  std::function<void(uint32_t)> onSelectKeysAtFrame;
  // The frames of the keys selected in the curve editor, asked by refreshSelectedKeyFrames.
  std::function<void(std::vector<uint32_t>&)> selectedKeyFramesSource;
  // Further keyed frames, asked by refreshKeyedFrames after those of the scene and of the
  // material the Materials window shows.
  std::function<void(std::vector<uint32_t>&)> extraKeyedFramesSource;

  bool wholeSequence = false;
  std::vector<uint32_t> keyedFrames;
  std::vector<uint32_t> selectedKeyFrames;
  bool shiftHeld = false;
  bool ctrlHeld = false;
  bool scrubbing = false;
  float doubleClickTimer = 0.0f;
  double doubleClickStart = -1.0e9;  // when the left release that opened the window happened (Input::releaseTime)
  TimeScaler timeScaler;

 private:
  void readModifiers(const Input& p_input);
  void moveTo(float p_x);

  Scene* scene = nullptr;
  SmartReference<TextureResource> background, border, frameTick, secondTick, keyedMark, selectedMark, frameMarker,
      frameInterval;
};

}  // namespace orvo
