// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/falloffwidget.h"

#include "gui/slider.h"
#include "gui/textbox.h"

namespace orvo {

// Takes its row's width in the panel it sits in.
FalloffWidget::FalloffWidget() { setStretch(true, true); }
FalloffWidget::~FalloffWidget() = default;

namespace {

// The graph's height in GUI units; it takes the panel's width.
constexpr float kGraphHeight = 48.0f;

}  // namespace

SmartReference<Slider> FalloffWidget::addSliderPair(AutoWindow& r_window, const char* p_label, const char* p_tooltipKey, float* p_value,
                                  float p_minimum, float p_maximum, float p_exponent,
                                  const Function<void(Control*)>& p_onChange, bool p_sameRow) {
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
  box->onChange = p_onChange;
  box->setTooltip(p_tooltipKey, false);
  r_window.add(SmartReference<Control>(box.get()));
  if (!p_sameRow) r_window.add(nullptr);
  return slider;
}

void FalloffWidget::bindValues(float* p_falloff, float* p_cullingAngle) {
  removeAllChildren();
  clear();
  m_falloffSlider.reset();
  m_cullingSlider.reset();
  m_display.reset();
  // One handler for the four value controls: the graph first, then the widget's callback as it
  // stands then (so that it may be set after binding).
  const Function<void(Control*)> changed = [this](Control* p_sender) {
    copyToDisplay();
    if (!onChange.empty()) onChange(p_sender);
  };
  if (p_cullingAngle)
    m_cullingSlider = addSliderPair(*this, "Backface Culling", "painttool_backface_culling", p_cullingAngle, 0.01f,
                                    180.0f, 1.0f, changed);
  if (p_falloff)
    m_falloffSlider = addSliderPair(*this, "Backface Falloff", "painttool_backface_falloff", p_falloff, 0.0f, 1.0f,
                                    1.0f, changed);
  m_display = SmartReference<FalloffDisplay>(new FalloffDisplay);
  m_display->setQuad(GUIQuad::rect(0.0f, 0.0f, 160.0f, kGraphHeight));
  m_display->setStretch(true, false);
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
