// TimelineEditor: the "Timeline" window. The frame strip on top, the transport and field rows,
// and the playback range bar below: play/pause (also Ctrl+P), loop, first/last frame,
// previous/next frame and keyed frame, autokey, the whole-sequence switch, trim and bake speed,
// and the fields for the range's first and last frame (counted from 1), the frame count, the
// frame rate, the length and the speed. Left and Right step the frame (Shift: by a second;
// Ctrl: move the range), "=" / Up and "-" / Down narrow and widen the range; a held key repeats
// 1.1 s after its press and then every 0.1 s. Everything shown comes from the scene's timeline.
#pragma once

#include <functional>
#include <string>

#include "gui/autowindow.h"

namespace orvo {

class Button;
class Label;
class Scene;
class TextBox;
class TimelineSelect;
class TimelineView;
class ToggleButton;

class TimelineEditor : public AutoWindow {
 public:
  // The six keys with a repeat, in the order of the repeat timers.
  enum RepeatKey { REPEAT_UP, REPEAT_DOWN, REPEAT_LEFT, REPEAT_RIGHT, REPEAT_EQUALS, REPEAT_MINUS, kRepeatKeys };
  static constexpr float kRepeatInterval = 0.1f;

  explicit TimelineEditor(std::function<Scene*()> p_sceneSource);
  ~TimelineEditor() override;

  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  bool onKeyDown(const Input& p_input) override;
  void processKeyboard(const Input& p_input) override;

  Scene* scene() const { return sceneSource ? sceneSource() : nullptr; }
  // Brings every control in line with the timeline.
  void refresh();
  void togglePlayback();
  // The key-repeat step by the frame time (the animation tick's first step), for a given dt.
  void repeatKeys(float p_seconds);
  // Automatic keying, while autokey is on and the time stands: every property of the selected
  // objects and of the materials that was edited since it was last keyed or posed gets a key at
  // the current frame. Run by the per-frame input and by the editor once the pass's input has
  // reached every window, before the scene's per-frame update takes the edited values as its
  // own: an edit that a key's press made (Return in a field) or that another window took comes
  // after this window's per-frame input.
  void keyEditedProperties();

  // The field commits (what typing and Return do).
  void commitStart(const char* p_text);
  void commitEnd(const char* p_text);
  void commitFrames(const char* p_text);
  void commitSpeed(const char* p_text);
  void commitFps(const char* p_text);
  void commitLength(const char* p_text);
  void rangeChanged();

  TimelineView* getView() const { return view; }
  TimelineSelect* getRangeSelect() const { return rangeSelect; }
  // Controls by name: play loop first prev next last prevKey nextKey autokey zoom trim bake
  // and the fields start end frames fps length speed.
  Control* control(const std::string& p_name) const;
  bool isWide() const { return wide; }
  // False while the Keyframes window's curve editor claims the keyboard (keys selected there
  // with Ctrl or Alt held).
  bool curveEditorKeysFree() const;

  bool autoKey = false;
  // Modifier and held states of the last update, and the repeat timers (-1 while not held).
  bool shiftHeld = false, altHeld = false, ctrlHeld = false;
  // Shift and Ctrl as the update before the last one saw them (the remembered modifier state).
  bool lastShiftHeld = false, lastCtrlHeld = false;
  bool held[kRepeatKeys] = {};
  float timers[kRepeatKeys] = {};

 private:
  void build(bool p_wide);
  void stepKey(RepeatKey p_key, int32_t p_step, bool p_ctrl);

  std::function<Scene*()> sceneSource;
  TimelineView* view = nullptr;
  TimelineSelect* rangeSelect = nullptr;
  Button *play = nullptr, *first = nullptr, *previous = nullptr, *next = nullptr, *last = nullptr,
         *previousKey = nullptr, *nextKey = nullptr, *trim = nullptr, *bake = nullptr;
  Button *loop = nullptr, *autoKeyButton = nullptr, *zoom = nullptr;
  TextBox *startField = nullptr, *endField = nullptr, *framesField = nullptr, *fpsField = nullptr,
          *lengthField = nullptr, *speedField = nullptr;
  std::vector<SmartReference<Control>> owned;
  SmartReference<TextureResource> playImage, pauseImage;
  bool wide = false;
  double lastTick = -1.0;
};

}  // namespace orvo
