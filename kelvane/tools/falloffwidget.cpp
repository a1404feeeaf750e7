// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/falloffwidget.h"

#include <algorithm>
#include <cmath>

#include "gui/slider.h"
#include "gui/textbox.h"

namespace orvo {

// Starts 270 x 50 without margins, stretching across its row.
FalloffWidget::FalloffWidget() {
  setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  setQuad(GUIQuad::rect(0.0f, 0.0f, 270.0f, 50.0f));
  setStretch(true, false);
}
FalloffWidget::~FalloffWidget() = default;

namespace {

// A slider and a text box on one value; the box tells p_onBox of a typed number.
SmartReference<Slider> addPair(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                               float p_minimum, float p_maximum, float p_exponent,
                               const Function<void(Control*)>& p_onChange, const Function<void(Control*)>& p_onBox,
                               bool p_sameRow) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->bindFloat(p_value);
  slider->setRange(p_minimum, p_maximum);
  slider->setExponent(p_exponent);
  slider->step = 0.01f;
  slider->onChange = p_onChange;
  slider->setTooltip(p_tooltipKey, false);
  r_window.add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  box->bindFloat(p_value);
  box->onChange = p_onBox;
  box->setTooltip(p_tooltipKey, false);
  r_window.add(SmartReference<Control>(box.get()));
  if (!p_sameRow) r_window.add(nullptr);
  return slider;
}

}  // namespace

SmartReference<Slider> FalloffWidget::addSliderPair(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                                  float p_minimum, float p_maximum, float p_exponent,
                                  const Function<void(Control*)>& p_onChange, bool p_sameRow) {
  return addPair(r_window, p_label, p_tooltipKey, p_value, p_minimum, p_maximum, p_exponent, p_onChange, p_onChange,
                 p_sameRow);
}

SmartReference<Slider> FalloffWidget::addBoundedSliderPair(AutoWindow& r_window, const char* p_label,
                                                           const char* p_tooltipKey, float* p_value, float p_minimum,
                                                           float p_maximum, float p_exponent,
                                                           const Function<void(Control*)>& p_onChange, bool p_sameRow) {
  const Function<void(Control*)> onChange = p_onChange;
  const Function<void(Control*)> bounded = [p_value, p_minimum, p_maximum, onChange](Control* p_sender) {
    *p_value = std::isnan(*p_value) ? p_minimum : std::clamp(*p_value, p_minimum, p_maximum);
    if (!onChange.empty()) onChange(p_sender);
  };
  return addPair(r_window, p_label, p_tooltipKey, p_value, p_minimum, p_maximum, p_exponent, p_onChange, bounded,
                 p_sameRow);
}

void FalloffWidget::bindValues(float* p_falloff, float* p_cullingAngle) {
  removeAllChildren();
  clear();
  m_falloffSlider.reset();
  m_cullingSlider.reset();
  m_display.reset();
  m_sliders.reset();
  // One handler for the four value controls: the graph first, then the widget's callback as it
  // stands then (so that it may be set after binding).
  // A number typed into a box keeps to its slider's range, as a dragged one does: a culling angle
  // of 400 would cull as 40 does, and a falloff has no meaning past 0..1.
  const Function<void(Control*)> changed = [this, p_falloff, p_cullingAngle](Control* p_sender) {
    if (p_cullingAngle) *p_cullingAngle = std::isnan(*p_cullingAngle) ? 0.01f : std::clamp(*p_cullingAngle, 0.01f, 180.0f);
    if (p_falloff) *p_falloff = std::isnan(*p_falloff) ? 0.0f : std::clamp(*p_falloff, 0.0f, 1.0f);
    copyToDisplay();
    if (!onChange.empty()) onChange(p_sender);
  };
  // The two rows sit in an inner window; the graph beside it is a square as high as they are.
  m_sliders = SmartReference<AutoWindow>(new AutoWindow);
  m_sliders->setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  m_sliders->setQuad(GUIQuad::rect(0.0f, 0.0f, 220.0f, 40.0f));
  m_sliders->setStretch(true, false);
  if (p_cullingAngle)
    m_cullingSlider = addSliderPair(*m_sliders, "Backface Culling", "painttool_backface_culling", p_cullingAngle, 0.01f,
                                    180.0f, 1.0f, changed);
  if (p_falloff)
    m_falloffSlider = addSliderPair(*m_sliders, "Backface Falloff", "painttool_backface_falloff", p_falloff, 0.0f, 1.0f,
                                    1.0f, changed);
  m_sliders->layout();
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  m_sliders->getLayoutSize(w, h, sx, sy);
  const float side = h > 1.0f ? h : 40.0f;
  add(SmartReference<Control>(m_sliders.get()));
  m_display = SmartReference<FalloffDisplay>(new FalloffDisplay);
  m_display->setQuad(GUIQuad::rect(0.0f, 0.0f, side, side));
  m_display->setStretch(false, false);
  if (p_falloff) m_display->falloff = *p_falloff;
  if (p_cullingAngle) m_display->maxAngle = *p_cullingAngle;
  add(SmartReference<Control>(m_display.get()));
  add(nullptr);
  layout();
}

void FalloffWidget::copyToDisplay() {
  if (!m_display) return;
  if (m_falloffSlider) m_display->falloff = m_falloffSlider->value();
  if (m_cullingSlider) m_display->maxAngle = m_cullingSlider->value();
}

void FalloffWidget::animateSelf() {
  AutoWindow::animateSelf();
  copyToDisplay();
}

}  // namespace orvo
