#include "editor/timelineeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "anim/timeline.h"
#include "core/actionnames.h"
#include "core/numbertext.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/propertycurveeditor.h"
#include "editor/sequenceretiming.h"
#include "editor/timelinefield.h"
#include "editor/timelineselect.h"
#include "editor/timelineview.h"
#include "gui/button.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "gui/shell.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "anim/animatedpropertyset.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/skyboxsceneobject.h"

namespace orvo {

namespace {

constexpr int32_t kKeyMinus = 10;
constexpr int32_t kKeyEquals = 11;
constexpr int32_t kKeyP = Input::KEY_A + ('P' - 'A');
constexpr float kWideLayoutWidth = 785.0f;
const int32_t kRepeatKeyCodes[TimelineEditor::kRepeatKeys] = {Input::KEY_UP,    Input::KEY_DOWN, Input::KEY_LEFT,
                                                               Input::KEY_RIGHT, kKeyEquals,      kKeyMinus};

bool anyModifier(const Input& p_input) {
  return p_input.keys[Input::KEY_SHIFT].down || p_input.keys[Input::KEY_CTRL].down || p_input.keys[Input::KEY_ALT].down ||
         p_input.keys[Input::KEY_CMD].down;
}

// Reads a whole number typed into a frame field: 0 when the text does not start with one or
// the number is negative (every field refuses 0), 2^32 - 1 when it is larger; a fraction is
// cut. "%u" would take "-5" as 2^32 - 5, which the frame count field accepted as a sequence of
// four billion frames, and "%lld" read 1e30 as the 1 before its "e", a sequence of one frame.
uint32_t readIndex(const char* p_text) {
  double value = 0.0;
  if (!readTypedNumberInRange(p_text, 0.0, 4294967295.0, value)) return 0;
  return uint32_t(value);
}

std::string format(const char* p_format, double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), p_format, p_value);
  return text;
}

std::string formatInt(uint32_t p_value) { return std::to_string(p_value); }

}  // namespace

TimelineEditor::TimelineEditor(std::function<Scene*()> p_sceneSource)
    : AutoWindow("Timeline"), sceneSource(std::move(p_sceneSource)) {
  minWidth = 500.0f;
  minHeight = 85.0f;
  preferredWidth = 500.0f;
  preferredHeight = 105.0f;
  setSpacing(3.0f, 3.0f, 4.0f, 4.0f);
  playImage = loadControlImageClamped("animationplay.tga");
  pauseImage = loadControlImageClamped("animationpause.tga");

  auto keep = [this](Control* p_control) {
    owned.push_back(SmartReference<Control>(p_control));
    return p_control;
  };
  view = static_cast<TimelineView*>(keep(new TimelineView()));
  view->setScene(scene());
  view->onKeyedFramesChanged = [this]() {
    Scene* s = scene();
    const uint32_t frame = s ? s->timeline.frame : 0;
    nextKey->setEnabled(view->nextKeyedFrame(frame) != frame);
    previousKey->setEnabled(view->previousKeyedFrame(frame) != frame);
  };
  rangeSelect = static_cast<TimelineSelect*>(keep(new TimelineSelect()));
  rangeSelect->setTooltip("timeline_editor_rangeselect", false);
  rangeSelect->onChange = [this](Control*) { rangeChanged(); };

  auto imageButton = [&](const char* p_image, const char* p_tooltip, std::function<void(Timeline&)> p_action) {
    Button* button = static_cast<Button*>(keep(new Button()));
    button->setIcon(loadControlImageClamped(p_image));
    button->setTooltip(p_tooltip, false);
    button->clickCallback = [this, p_action](Button*) {
      if (Scene* s = scene()) p_action(s->timeline);
    };
    return button;
  };
  play = imageButton("animationplay.tga", "timeline_editor_play", [this](Timeline&) { togglePlayback(); });
  loop = imageButton("animationloop.tga", "timeline_editor_loop", [this](Timeline& t) {
    // The loop switch is kept in the scene, so its step is named as the panels' switches are.
    setPendingActionNameIfNone("Toggle Loop");
    t.setLoop(!t.loop);
    t.changed = true;
    refresh();
  });
  first = imageButton("animationfirstframe.tga", "timeline_editor_firstframe",
                      [](Timeline& t) { t.setCurrentFrame(t.selectedStart); });
  last = imageButton("animationlastframe.tga", "timeline_editor_lastframe",
                     [](Timeline& t) { t.setCurrentFrame(t.selectedEnd); });
  previous = imageButton("animationpreviousframe.tga", "timeline_editor_previousframe", [](Timeline& t) { t.stepFrame(-1); });
  next = imageButton("animationnextframe.tga", "timeline_editor_nextframe", [](Timeline& t) { t.stepFrame(1); });
  previousKey = imageButton("animationpreviouskeyedframe.tga", "timeline_editor_previouskeyedframe",
                            [this](Timeline& t) { t.setCurrentFrame(view->previousKeyedFrame(t.frame)); });
  nextKey = imageButton("animationnextkeyedframe.tga", "timeline_editor_nextkeyedframe",
                        [this](Timeline& t) { t.setCurrentFrame(view->nextKeyedFrame(t.frame)); });
  autoKeyButton = imageButton("animationautokey.tga", "timeline_editor_autokey", [this](Timeline&) {
    // Switching on: every property's current value becomes its last keyed value, so that only
    // what changes from now on is keyed.
    if (!autoKey)
      if (Scene* s = scene()) {
        s->visitSceneObjects([](SceneObject& r_object) {
          if (AnimatedPropertySet* set = r_object.getPropertySet()) set->storeLastValues();
        });
        if (s->currentSky)
          if (AnimatedPropertySet* set = s->currentSky->getPropertySet()) set->storeLastValues();
      }
    autoKey = !autoKey;
    autoKeyButton->pressed = (autoKey);
  });
  zoom = imageButton("animationzoomlink.tga", "timeline_editor_linkzoom", [this](Timeline&) {
    view->wholeSequence = !view->wholeSequence;
    refresh();
  });
  trim = imageButton("timelineeditortrim.tga", "timeline_editor_trim", [this](Timeline&) {
    // Named first: the trim moves the current frame, which would name the step "Change Frame".
    setPendingActionNameIfNone("Trim Timeline");
    if (Scene* s = scene()) {
      const uint32_t start = s->timeline.selectedStart, end = s->timeline.selectedEnd;
      trimSequenceToRange(*s);
      // The keys selected in the Keyframes window stay selected where the trim moved them; the
      // ones it removed drop out of the selection.
      auto* w = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
      PropertyCurveEditor* editor = w ? w->getCurveEditor() : nullptr;
      for (uint32_t c = 0; editor && c < editor->curveCount(); ++c) {
        GraphCurveData* curve = editor->getCurve(c);
        if (!curve || curve->frameIndices.empty()) continue;
        std::vector<uint32_t> kept;
        for (uint32_t frame : curve->frameIndices)
          if (frame >= start && frame <= end) kept.push_back(frame - start);
        curve->frameIndices = kept;
        curve->refreshKeyFrameIndices();
      }
      if (editor) view->refreshSelectedKeyFrames();
    }
    refresh();
  });
  trim->setUndoLabel("Trim Timeline");
  bake = static_cast<Button*>(keep(new Button("Bake Speed")));
  bake->setCompact(true);
  bake->setTooltip("timeline_editor_applyspeed", false);
  bake->setUndoLabel("Bake Animation Speed");
  bake->clickCallback = [this](Button*) {
    setPendingActionNameIfNone("Bake Animation Speed");
    Scene* s = scene();
    std::string speedText;
    if (s && bakePlaybackSpeed(*s, speedText)) speedField->setText(speedText.c_str());
    refresh();
  };

  auto field = [&](const char* p_tooltip, const char* p_undo, float p_width, void (TimelineEditor::*p_commit)(const char*)) {
    TimelineField* box = static_cast<TimelineField*>(keep(new TimelineField()));
    if (p_tooltip) box->setTooltip(p_tooltip, false);
    box->setUndoLabel(p_undo);
    box->setFixedWidth(p_width);
    // The field's label names the step before the change: a frame rate or length that moves the
    // current frame would otherwise leave it named "Change Frame", and the box records no label
    // of its own for a text bound this way.
    box->onAct = [this, p_commit, p_undo](const std::string& p_text) {
      setPendingActionNameIfNone(p_undo);
      (this->*p_commit)(p_text.c_str());
    };
    // Escape puts back the text last handed over (empty before the first Return): the field
    // shows the timeline's value again instead.
    box->onCancel = [this](Control*) { refresh(); };
    return box;
  };
  startField = field(nullptr, "Set Start Frame", 40.0f, &TimelineEditor::commitStart);
  endField = field(nullptr, "Set End Frame", 40.0f, &TimelineEditor::commitEnd);
  framesField = field("timeline_editor_totalframes", "Adjust Frames", 48.0f, &TimelineEditor::commitFrames);
  fpsField = field("timeline_editor_fps", "Adjust Playback Speed", 56.0f, &TimelineEditor::commitFps);
  lengthField = field("timeline_editor_length", "Adjust Sequence Length", 56.0f, &TimelineEditor::commitLength);
  speedField = field("timeline_editor_speed", "Adjust Playback Speed", 48.0f, &TimelineEditor::commitSpeed);

  build(false);
  refresh();
}

TimelineEditor::~TimelineEditor() = default;

void TimelineEditor::build(bool p_wide) {
  wide = p_wide;
  clear();
  auto put = [this](Control* p_control) { add(SmartReference<Control>(p_control)); };
  auto label = [this](const char* p_text) { addNew<Text>(p_text); };
  auto transport = [&]() {
    for (Control* c : {(Control*)trim, (Control*)loop, (Control*)first, (Control*)previousKey, (Control*)previous,
                       (Control*)play, (Control*)next, (Control*)nextKey, (Control*)last})
      put(c);
  };
  auto fields = [&](bool p_stretchBeforeSpeed) {
    label("Frames");
    put(framesField);
    label("FPS");
    put(fpsField);
    label("Length");
    put(lengthField);
    if (p_stretchBeforeSpeed) addStretchSpace();
    label("Speed");
    put(speedField);
    put(bake);
  };
  put(view);
  add(SmartReference<Control>());
  put(startField);
  addStretchSpace();
  transport();
  if (p_wide) {
    addSpacer(24.0f);
    put(autoKeyButton);
    addStretchSpace();
    fields(false);
    addStretchSpace();
  } else {
    put(autoKeyButton);
    addStretchSpace();
  }
  put(zoom);
  put(endField);
  add(SmartReference<Control>());
  if (!p_wide) {
    fields(true);
    add(SmartReference<Control>());
  }
  put(rangeSelect);
  layout();
}

void TimelineEditor::setQuad(const GUIQuad& p_quad) {
  AutoWindow::setQuad(p_quad);
  const float width = p_quad.right() - p_quad.left();
  if (!wide && width > kWideLayoutWidth) {
    build(true);
  } else if (wide && width <= kWideLayoutWidth) {
    build(false);
  }
}

Control* TimelineEditor::control(const std::string& p_name) const {
  const std::pair<const char*, Control*> named[] = {
      {"play", play},         {"loop", loop},         {"first", first},   {"prev", previous},
      {"next", next},         {"last", last},         {"prevKey", previousKey}, {"nextKey", nextKey},
      {"autokey", autoKeyButton}, {"zoom", zoom},     {"trim", trim},     {"bake", bake},
      {"start", startField},  {"end", endField},      {"frames", framesField}, {"fps", fpsField},
      {"length", lengthField}, {"speed", speedField}, {"view", view},     {"range", rangeSelect}};
  for (const auto& [name, c] : named)
    if (p_name == name) return c;
  return nullptr;
}

void TimelineEditor::refresh() {
  Scene* s = scene();
  view->setScene(s);
  rangeSelect->setTimeline(s ? &s->timeline : nullptr);
  if (!s) return;
  const Timeline& t = s->timeline;
  const float lastFrame = float(t.frameCount) - 1.0f;
  // 1.
  rangeSelect->setBounds(0.0f, lastFrame);
  rangeSelect->setRange(float(t.selectedStart), std::min(float(t.selectedEnd), lastFrame));
  rangeSelect->setCurrentFrame(float(t.frame));
  rangeSelect->setFps(t.fps);
  // 2.
  view->refreshKeyedFrames();
  // 3. A field being typed in keeps what the user typed: while the timeline plays it changes
  //    every frame, and each refresh put the value back under the caret, so the next keys
  //    typed went into the middle of "30.000".
  const auto show = [](TextBox* p_field, const std::string& p_text) {
    if (!p_field->isFocused()) p_field->setText(p_text.c_str());
  };
  if (!t.playing) show(speedField, format("%.3f", t.speed));
  show(fpsField, format("%.3f", t.fps));
  show(lengthField, format("%.3f", t.length));
  show(framesField, formatInt(t.frameCount));
  show(startField, formatInt(t.selectedStart + 1));
  show(endField, formatInt(t.selectedEnd + 1));
  // 4.
  play->setIcon(t.playing ? pauseImage : playImage);
  play->setTooltip(t.playing ? "timeline_editor_pause" : "timeline_editor_play", false);
  // 5.
  loop->pressed = (t.loop);
  zoom->pressed = (view->wholeSequence);
  // 6.
  const bool atFirst = t.frame == 0, atLast = t.frame + 1 >= t.frameCount;
  first->setEnabled(!atFirst);
  previous->setEnabled(!atFirst);
  last->setEnabled(!atLast);
  next->setEnabled(!atLast);
  if (!atFirst) first->pressed = (false), previous->pressed = (false);
  if (!atLast) last->pressed = (false), next->pressed = (false);
}

void TimelineEditor::togglePlayback() {
  Scene* s = scene();
  if (!s) return;
  s->timeline.setPlaying(!s->timeline.playing);
  refresh();
}

void TimelineEditor::rangeChanged() {
  Scene* s = scene();
  if (!s) return;
  Timeline& t = s->timeline;
  // Held to the sequence before they are made whole: the last frames of a sequence of billions
  // round up past what an index holds as a float, and such an end came out as frame 0.
  const auto frameOf = [&t](float p_value) {
    return uint32_t(std::clamp(double(p_value), 0.0, double(t.frameCount > 0 ? t.frameCount - 1 : 0)));
  };
  const uint32_t start = frameOf(rangeSelect->getStart());
  const uint32_t end = frameOf(rangeSelect->getEnd());
  // The end first when the new start lies at or past the old end (a range dragged further
  // right in one step than it is long), so that the setters accept both.
  const uint32_t oldStart = t.selectedStart, oldEnd = t.selectedEnd;
  if (start >= t.selectedEnd) {
    t.setSelectedEndFrameIndex(end);
    t.setSelectedStartFrameIndex(start);
  } else {
    t.setSelectedStartFrameIndex(start);
    t.setSelectedEndFrameIndex(end);
  }
  // A press on the track beside the range moves the nearer end at once, before any drag step
  // names the change: named here, it is not left an unnamed step in the history.
  if (t.selectedStart != oldStart && t.selectedEnd != oldEnd) setPendingActionNameIfNone("Adjust Playback Region");
  else if (t.selectedStart != oldStart) setPendingActionNameIfNone("Set Playback Start");
  else if (t.selectedEnd != oldEnd) setPendingActionNameIfNone("Set Playback End");
  if (t.frame < t.selectedStart) t.setCurrentFrame(t.selectedStart);
  if (t.frame > t.selectedEnd) t.setCurrentFrame(t.selectedEnd);
}

void TimelineEditor::commitStart(const char* p_text) {
  Scene* s = scene();
  if (!s) return;
  Timeline& t = s->timeline;
  const uint32_t v = readIndex(p_text);
  if (v >= 1 && v <= t.selectedEnd) {
    if (t.selectedStart != v - 1) t.setSelectedStartFrameIndex(v - 1);
  } else {
    char text[96];
    std::snprintf(text, sizeof(text), "Frame index must be between 1 and %u", t.selectedEnd);
    messageBox(MESSAGE_BOX_OK, text, "Invalid Frame Index");
  }
  startField->setText(formatInt(t.selectedStart + 1).c_str());
}

void TimelineEditor::commitEnd(const char* p_text) {
  Scene* s = scene();
  if (!s) return;
  Timeline& t = s->timeline;
  const uint32_t v = readIndex(p_text);
  if (v <= t.frameCount && v > t.selectedStart + 1) {
    if (t.selectedEnd != v - 1) t.setSelectedEndFrameIndex(v - 1);
  } else {
    char text[96];
    std::snprintf(text, sizeof(text), "Frame index must be between %u and %u", t.selectedStart + 2, t.frameCount);
    messageBox(MESSAGE_BOX_OK, text, "Invalid Frame Index");
  }
  endField->setText(formatInt(t.selectedEnd + 1).c_str());
}

void TimelineEditor::commitFrames(const char* p_text) {
  Scene* s = scene();
  if (!s) return;
  Timeline& t = s->timeline;
  const uint32_t v = readIndex(p_text);
  if (v < 1) {
    messageBox(MESSAGE_BOX_OK, "Total num frames must be 1 or greater", "Invalid Frame Count");
    framesField->setText(formatInt(t.frameCount).c_str());
    return;
  }
  if (v == t.frameCount) return;
  t.setFrameCount(v);
  refresh();
}

void TimelineEditor::commitSpeed(const char* p_text) {
  Scene* s = scene();
  if (!s) return;
  Timeline& t = s->timeline;
  float speed = t.speed;
  if (p_text) std::sscanf(p_text, "%f", &speed);
  // "nan" and "inf" read as numbers but play nothing: they count as unreadable text.
  if (!std::isfinite(speed)) speed = t.speed;
  t.setSpeed(speed);
  t.changed = true;
}

void TimelineEditor::commitFps(const char* p_text) {
  Scene* s = scene();
  if (!s) return;
  std::string shown;
  commitFrameRate(*s, p_text ? p_text : "", shown);
  refresh();
  if (!shown.empty()) fpsField->setText(shown.c_str());
}

void TimelineEditor::commitLength(const char* p_text) {
  Scene* s = scene();
  if (!s) return;
  std::string shown;
  commitSequenceLength(*s, p_text ? p_text : "", shown);
  refresh();
  if (!shown.empty()) lengthField->setText(shown.c_str());
}

bool TimelineEditor::curveEditorKeysFree() const {
  auto* keyframes = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
  return !keyframes || !keyframes->getCurveEditor() || keyframes->getCurveEditor()->timelineKeysFree();
}

namespace {

// The keys that move or resize the playback range name their step as a drag of the range's span
// does.
void nameRangeStep(const Timeline& p_timeline, uint32_t p_start, uint32_t p_end) {
  if (p_timeline.selectedStart != p_start || p_timeline.selectedEnd != p_end)
    setPendingActionNameIfNone("Adjust Playback Region");
}

}  // namespace

void TimelineEditor::stepKey(RepeatKey p_key, int32_t p_step, bool p_ctrl) {
  Scene* s = scene();
  if (!s) return;
  Timeline& t = s->timeline;
  const uint32_t start = t.selectedStart, end = t.selectedEnd;
  switch (p_key) {
    case REPEAT_LEFT:
      p_ctrl ? t.shiftSelection(-p_step) : t.stepFrame(-p_step);
      break;
    case REPEAT_RIGHT:
      p_ctrl ? t.shiftSelection(p_step) : t.stepFrame(p_step);
      break;
    case REPEAT_EQUALS:
    case REPEAT_UP:
      t.growSelection(-p_step);
      break;
    case REPEAT_MINUS:
    case REPEAT_DOWN:
      t.growSelection(p_step);
      break;
    default:
      break;
  }
  nameRangeStep(t, start, end);
}

bool TimelineEditor::onKeyDown(const Input& p_input) {
  if (anyModifier(p_input) || !curveEditorKeysFree()) return false;
  const auto down = [&](int32_t p_key) { return p_input.keys[p_key].down != 0; };
  bool handled = down(Input::KEY_A);
  // A modifier held at the previous update and let go as the key went down: Ctrl+A makes the
  // range the whole sequence, Ctrl+Left/Right move the range, Shift+Left/Right jump to the
  // previous or next keyed frame. They replace the key's plain action.
  Scene* s = scene();
  bool remembered = false;
  const uint32_t start = s ? s->timeline.selectedStart : 0, end = s ? s->timeline.selectedEnd : 0;
  if (s && lastCtrlHeld && down(Input::KEY_A)) s->timeline.growSelection(int64_t(s->timeline.frameCount));
  if (s && (lastCtrlHeld || lastShiftHeld) && (down(Input::KEY_LEFT) || down(Input::KEY_RIGHT))) {
    const bool right = down(Input::KEY_RIGHT);
    if (lastCtrlHeld) s->timeline.shiftSelection(right ? 1 : -1);
    else s->timeline.setCurrentFrame(right ? view->nextKeyedFrame(s->timeline.frame) : view->previousKeyedFrame(s->timeline.frame));
    remembered = handled = true;
  }
  if (s) nameRangeStep(s->timeline, start, end);
  if (!remembered && down(Input::KEY_LEFT)) stepKey(REPEAT_LEFT, 1, false), handled = true;
  if (!remembered && down(Input::KEY_RIGHT)) stepKey(REPEAT_RIGHT, 1, false), handled = true;
  if (down(kKeyEquals)) {
    stepKey(REPEAT_EQUALS, 1, false), handled = true;
  } else if (down(Input::KEY_UP)) {
    stepKey(REPEAT_UP, 1, false), handled = true;
  }
  if (down(kKeyMinus)) {
    stepKey(REPEAT_MINUS, 1, false), handled = true;
  } else if (down(Input::KEY_DOWN)) {
    stepKey(REPEAT_DOWN, 1, false), handled = true;
  }
  processKeyboard(p_input);
  return handled;
}

void TimelineEditor::processKeyboard(const Input& p_input) {
  // 1. Automatic keying while the time stands.
  keyEditedProperties();
  // 2. The held keys and their repeat timers, unless the curve editor claims the keyboard.
  if (!curveEditorKeysFree()) return;
  lastShiftHeld = shiftHeld;
  lastCtrlHeld = ctrlHeld;
  shiftHeld = p_input.keys[Input::KEY_SHIFT].down != 0;
  altHeld = p_input.keys[Input::KEY_ALT].down != 0;
  ctrlHeld = p_input.keys[Input::KEY_CTRL].down != 0;
  const bool modifier = anyModifier(p_input);
  for (int i = 0; i < kRepeatKeys; ++i) {
    const KeyState& key = p_input.keys[kRepeatKeyCodes[i]];
    held[i] = key.down != 0;
    if (!held[i] || (key.pressed && !modifier)) timers[i] = -1.0f;
  }
  const KeyState& p = p_input.keys[kKeyP];
  if (p.pressed && ctrlHeld && !shiftHeld && !altHeld && !p_input.keys[Input::KEY_CMD].down) togglePlayback();
}

void TimelineEditor::keyEditedProperties() {
  Scene* s = scene();
  if (s && autoKey && !s->timeline.changed && !s->timeline.playing) {
    s->setKeysAtCurrentFrame();
    view->refreshKeyedFrames();
  }
}

void TimelineEditor::repeatKeys(float p_seconds) {
  Scene* s = scene();
  const int32_t step = shiftHeld && s ? std::max<int32_t>(1, int32_t(s->timeline.fps)) : 1;
  for (int i = 0; i < kRepeatKeys; ++i) {
    if (!held[i]) continue;
    timers[i] += p_seconds;
    if (timers[i] >= kRepeatInterval) {
      timers[i] -= kRepeatInterval;
      stepKey(RepeatKey(i), step, ctrlHeld);
    }
  }
}

void TimelineEditor::animateSelf() {
  const double now = guiCurrentTime();
  const float dt = lastTick < 0.0 ? 0.0f : float(now - lastTick);
  lastTick = now;
  if (curveEditorKeysFree()) repeatKeys(dt);
  Scene* s = scene();
  auto* keyframes = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
  if (s && s->timeline.changed) {
    refresh();
    if (keyframes) keyframes->syncTimeSlider();
    s->timeline.changed = false;
  }
  // The strip marks the keys selected in the Keyframes window, selects keys there on a
  // Ctrl-double-click, and has its curves follow a time stretch.
  if (keyframes && !view->onSelectKeysAtFrame) {
    view->onSelectKeysAtFrame = [](uint32_t p_frame) {
      auto* w = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
      if (!w || !w->getCurveEditor()) return;
      w->syncWithScene(false);
      w->getCurveEditor()->selectKeysAtFrame(p_frame);
    };
    view->onTimeScaled = []() {
      auto* w = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
      if (w && w->getCurveEditor()) w->getCurveEditor()->refreshFrameIndices();
    };
  }
  if (keyframes && !view->selectedKeyFramesSource)
    view->selectedKeyFramesSource = [](std::vector<uint32_t>& r_frames) {
      auto* w = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
      PropertyCurveEditor* editor = w ? w->getCurveEditor() : nullptr;
      for (uint32_t c = 0; editor && c < editor->curveCount(); ++c)
        for (uint32_t frame : editor->curves[c]->frameIndices) r_frames.push_back(frame);
    };
}

}  // namespace orvo
