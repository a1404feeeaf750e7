/*
 * Builds a row of two number fields, two spinners and a lock button, and keeps the two numbers in
 * step. Typing enters at widthEdited or heightEdited; a spinner goes through step and
 * setDimension, which clamps, stores and shows the number, and then reaches the same handlers. The
 * handlers either derive the partner from the stored aspect (locked) or refresh the aspect
 * (unlocked), then record an undo label and call sizeChangedCallback. The partner is set without
 * notification, which keeps the two handlers from calling each other in turn.
 */
#include "gui/sizeeditor.h"

#include <algorithm>
#include <string>

#include "core/numbertext.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/spinner.h"
#include "gui/textbox.h"

namespace orvo {

SizeEditor::SizeEditor() {
  setDrawFrame(false);
  setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  widthBox = new TextBox();
  widthBox->bindInt(&defaultWidth);
  widthBox->setTooltip("dimensions_width", false);
  widthSpinner = new Spinner();
  // Both spinners are bound to this one float. Its size means nothing here; stepDirection reads
  // just which way it moved, and the callback tells which dimension to step.
  widthSpinner->bindFloat(&spinnerValue);
  widthSpinner->setTooltip("dimensions_width", false);
  lockButton = new Button();
  lockButton->setIcon(loadControlImageSRGB("linkuvscale_off.tga"));
  lockButton->setIconMargins(2.0f, 2.0f, 2.0f, 2.0f);
  lockButton->setTooltip("dimensions_lock", false);
  heightBox = new TextBox();
  heightBox->bindInt(&defaultHeight);
  heightBox->setTooltip("dimensions_height", false);
  heightSpinner = new Spinner();
  heightSpinner->bindFloat(&spinnerValue);
  heightSpinner->setTooltip("dimensions_height", false);
  add(SmartReference<Control>(widthBox.get()));
  add(SmartReference<Control>(widthSpinner.get()));
  add(SmartReference<Control>(lockButton.get()));
  add(SmartReference<Control>(heightBox.get()));
  add(SmartReference<Control>(heightSpinner.get()));
  // The boxes are bound to the defaults by now, so the aspect starts at 1024 / 768, about 1.333.
  updateAspect();
  widthBox->onChange = [this](Control*) { widthEdited(); };
  heightBox->onChange = [this](Control*) { heightEdited(); };
  widthBox->onEnter = [this](Control*) { commitCallback(); };
  heightBox->onEnter = [this](Control*) { commitCallback(); };
  widthSpinner->changeCallback = [this](Control*) { stepWidth(); };
  heightSpinner->changeCallback = [this](Control*) { stepHeight(); };
  lockButton->clickCallback = [this](Button*) { setLocked(!locked); };
  Window::setQuad(GUIQuad::rect(0.0f, 0.0f, 136.0f, 20.0f));
  layout();
}

// The callbacks capture this, and the controls are reference counted and may outlive the editor,
// so they are unhooked here.
SizeEditor::~SizeEditor() {
  widthBox->onChange = heightBox->onChange = nullptr;
  widthBox->onEnter = heightBox->onEnter = nullptr;
  widthSpinner->changeCallback = heightSpinner->changeCallback = nullptr;
  lockButton->clickCallback = nullptr;
}

int32_t SizeEditor::getWidth() { return widthBox->converter().getInt(); }

int32_t SizeEditor::getHeight() { return heightBox->converter().getInt(); }

void SizeEditor::setLocked(bool p_locked) {
  locked = p_locked;
  lockButton->setIcon(loadControlImageSRGB(locked ? "linkuvscale_on.tga" : "linkuvscale_off.tga"));
  // Locking freezes the ratio shown at this moment, for example 1.5 for 600 by 400.
  updateAspect();
}

void SizeEditor::updateAspect() {
  const float w = widthBox->converter().getFloat();
  const float h = heightBox->converter().getFloat();
  if (h <= 0.001f) {
    aspect = 1.0f;
  } else if (w > 0.0f) {
    aspect = w / h;
  }
  // A width of 0 keeps the previous aspect: an aspect of 0 would make the locked height
  // unbounded and refuse every later width.
}

void SizeEditor::bind(uint32_t* p_width, uint32_t* p_height) {
  widthBox->bindUnsigned(p_width);
  heightBox->bindUnsigned(p_height);
  updateAspect();
}

// Locked, the height limit also bounds the width: with limits of 1000 by 500 and an aspect of 4/3,
// the width may reach 500 * 4/3, about 666, and not 1000.
float SizeEditor::getMaxWidth() const {
  return locked ? std::min(static_cast<float>(maxWidth), static_cast<float>(maxHeight) * aspect)
                : static_cast<float>(maxWidth);
}

float SizeEditor::getMaxHeight() const {
  return locked ? std::min(static_cast<float>(maxHeight), static_cast<float>(maxWidth) / aspect)
                : static_cast<float>(maxHeight);
}

void SizeEditor::setMaxSize(int32_t p_maxWidth, int32_t p_maxHeight) {
  maxWidth = p_maxWidth;
  maxHeight = p_maxHeight;
  if (static_cast<float>(getWidth()) > getMaxWidth()) {
    // Notifying makes widthEdited run, so that a locked height shrinks along with the width.
    setWidth(getMaxWidth(), true);
  } else if (static_cast<float>(getHeight()) > getMaxHeight()) {
    setHeight(getMaxHeight(), true);
  }
}

void SizeEditor::setDimension(TextBox& r_box, float p_value, float p_allowed, bool p_notify, bool p_width) {
  // Refusing leaves the box as it was. This also catches a step down from 1, and a locked partner
  // that would come out below 1.
  if (p_value < 1.0f) return;
  if (p_value > p_allowed) p_value = p_allowed;
  r_box.converter().setFloat(p_value);
  r_box.converter().pollChanged();
  std::string shown;
  // The trimming works in place on a character buffer, so text that would not fit with its
  // terminating zero is not rewritten; the number is stored either way.
  if (r_box.converter().toString(shown) && shown.size() < 128) {
    char buffer[128];
    std::copy(shown.begin(), shown.end(), buffer);
    buffer[shown.size()] = '\0';
    trimNumberText(buffer);
    r_box.setText(buffer);
  }
  if (p_notify) {
    if (p_width)
      widthEdited();
    else
      heightEdited();
  }
}

void SizeEditor::setWidth(float p_value, bool p_notify) { setDimension(*widthBox, p_value, getMaxWidth(), p_notify, true); }

void SizeEditor::setHeight(float p_value, bool p_notify) {
  setDimension(*heightBox, p_value, getMaxHeight(), p_notify, false);
}

// Locked at 4/3, a width of 800 gives a height of 600. The height is clamped to its own limit, and
// the aspect is left alone so that rounding to whole numbers does not make it drift.
void SizeEditor::widthEdited() {
  const float w = widthBox->converter().getFloat();
  if (locked)
    setHeight(w / aspect, false);
  else
    updateAspect();
  recordUndoLabel();
  sizeChangedCallback();
}

void SizeEditor::heightEdited() {
  const float h = heightBox->converter().getFloat();
  if (locked)
    setWidth(h * aspect, false);
  else
    updateAspect();
  recordUndoLabel();
  sizeChangedCallback();
}

// Going up, 1000 gives 1024 and 1024 gives 2048; going down, both give 512. From 1 down the result
// is 0, which setDimension refuses.
int32_t SizeEditor::powerOfTwoStep(int32_t p_value, bool p_up) {
  // 64 bits, because for values above 2^30 the loop reaches 2^31, which an int32_t cannot hold.
  int64_t p = 1;
  while (p < p_value) p *= 2;
  if (!p_up) return static_cast<int32_t>(p / 2);
  const int64_t next = p == p_value ? 2 * p : p;
  return static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
}

int SizeEditor::stepDirection() {
  if (spinnerValue == previousSpinnerValue) return 0;
  const int direction = previousSpinnerValue > spinnerValue ? -1 : 1;
  // Remembering the value consumes the move, so a second call without a new one returns 0. One
  // remembered value serves both spinners because they share the float.
  previousSpinnerValue = spinnerValue;
  return direction;
}

void SizeEditor::step(bool p_width) {
  const int direction = stepDirection();
  if (direction == 0) return;
  const int32_t v = p_width ? getWidth() : getHeight();
  // The sum is taken in 64 bits so that adding 1 to the largest int32_t does not overflow.
  const int64_t next = powerOfTwo ? powerOfTwoStep(v, direction > 0) : static_cast<int64_t>(v) + direction;
  if (p_width)
    setWidth(static_cast<float>(next), true);
  else
    setHeight(static_cast<float>(next), true);
}

void SizeEditor::stepWidth() { step(true); }

void SizeEditor::stepHeight() { step(false); }

}  // namespace orvo
