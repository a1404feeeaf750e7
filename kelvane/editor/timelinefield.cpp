#include "editor/timelinefield.h"

#include "gui/input.h"

namespace orvo {

TimelineField::TimelineField() {
  bindStringLambda([this]() { return typed; },
                   [this](std::string p_text) {
                     typed = std::move(p_text);
                     handed = true;
                   });
  onEnter = [this](Control*) {
    if (actedOnCommit) {
      actedOnCommit = false;
      return;
    }
    act(typed);
  };
}

void TimelineField::act(const std::string& p_text) {
  SmartReference<Control> keep(this);
  if (onAct) onAct(p_text);
}

void TimelineField::setFocused(bool p_focused) {
  if (p_focused) {
    TextBox::setFocused(true);
    shownBefore = shownText();
    actedOnCommit = false;
    return;
  }
  SmartReference<Control> keep(this);
  const bool leaving = isFocused() && !escaping && parentControl();
  handed = false;
  TextBox::setFocused(false);
  if (!leaving) return;
  // A text the commit did not hand over is the one it handed over last (typed again after it
  // was refused, say): it is still what the field shows.
  const std::string text = handed ? typed : shownText();
  if (text == shownBefore) return;
  actedOnCommit = true;
  act(text);
  shownBefore = shownText();
}

bool TimelineField::onKeyDown(const Input& p_input) {
  escaping = p_input.key(Input::KEY_ESCAPE).down && p_input.noModifierDown();
  const bool taken = TextBox::onKeyDown(p_input);
  escaping = false;
  return taken;
}

}  // namespace orvo
