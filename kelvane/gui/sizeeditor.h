// SizeEditor: a one-row panel for an integer width and height: a width field with a spinner, a
// lock button that keeps the aspect ratio, and a height field with a spinner. Locked, editing
// one dimension recomputes the other from the stored aspect; the spinners step by one or, in
// power-of-two mode, to the neighbouring power of two; set and stepped values are clamped to
// the allowed size and values below 1 refused. Owners may rebind the fields to their own
// integers and then call updateAspect. Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/autowindow.h"

namespace orvo {

class Button;
class Spinner;
class TextBox;

class SizeEditor : public AutoWindow {
 public:
  SizeEditor();
  ~SizeEditor() override;

  int32_t getWidth();
  int32_t getHeight();
  void setLocked(bool p_locked);
  bool isLocked() const { return locked; }
  void setMaxSize(int32_t p_maxWidth, int32_t p_maxHeight);
  void setWidth(float p_value, bool p_notify);
  void setHeight(float p_value, bool p_notify);
  // Width / height, or 1 for a height of 0.001 or less. A width of 0 keeps the previous aspect.
  void updateAspect();
  // Binds the width and height boxes to the owner's numbers and takes the aspect from them.
  void bind(uint32_t* p_width, uint32_t* p_height);
  float getAspect() const { return aspect; }
  // The largest width and height allowed now (the lock couples them through the aspect).
  float getMaxWidth() const;
  float getMaxHeight() const;

  void widthEdited();
  void heightEdited();
  void stepWidth();
  void stepHeight();
  // The next value of v in power-of-two steps: up to the smallest power of two above v, down to
  // half the smallest power of two not below v.
  static int32_t powerOfTwoStep(int32_t p_value, bool p_up);

  Function<void()> sizeChangedCallback;
  Function<void()> commitCallback;

  SmartReference<TextBox> widthBox;
  SmartReference<Spinner> widthSpinner;
  SmartReference<TextBox> heightBox;
  SmartReference<Spinner> heightSpinner;
  SmartReference<Button> lockButton;
  bool powerOfTwo = false;
  int32_t maxWidth = 999999;
  int32_t maxHeight = 999999;

 private:
  void setDimension(TextBox& r_box, float p_value, float p_allowed, bool p_notify, bool p_width);
  // Which way the shared spinner value moved: +1, -1, or 0 when it did not.
  int stepDirection();
  void step(bool p_width);

  int32_t defaultWidth = 1024;
  int32_t defaultHeight = 768;
  bool locked = false;
  float aspect = 1.0f;
  float spinnerValue = 0.0f;
  float previousSpinnerValue = 0.0f;
};

}  // namespace orvo
