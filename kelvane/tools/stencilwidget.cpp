// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/stencilwidget.h"

#include "gui/checkbox.h"
#include "tools/falloffwidget.h"

namespace orvo {

bool StencilWidget::hideWhenPainting = false;

StencilWidget::StencilWidget() = default;
StencilWidget::~StencilWidget() = default;

void StencilWidget::build() {
  m_built = true;
  const Function<void(Control*)> changed = [this](Control*) {
    if (!onChanged.empty()) onChanged(this);
  };
  auto check = [&](const char* p_label, const char* p_key, bool* p_value) {
    SmartReference<CheckBox> box(new CheckBox(p_label));
    box->bindBool(p_value);
    box->setTooltip(p_key, false);
    box->clickCallback = changed;
    add(SmartReference<Control>(box.get()));
  };
  check("Enabled", "brush_stencil_enabled", &m_settings.enabled);
  addStretchSpace();
  check("Wrap", "brush_stencil_wrap", &m_settings.repeat);
  addStretchSpace();
  check("Invert", "brush_stencil_invert", &m_settings.invert);
  add(nullptr);
  FalloffWidget::addSliderPair(*this, "Angle", "brush_stencil_angle", &m_settings.rotation, -360.0f, 360.0f, 1.0f, changed);
  FalloffWidget::addSliderPair(*this, "Scale X", "brush_stencil_scale", &m_settings.scaleU, 0.01f, 100.0f, 3.0f, changed);
  FalloffWidget::addSliderPair(*this, "Scale Y", "brush_stencil_scale", &m_settings.scaleV, 0.01f, 100.0f, 3.0f, changed);
  FalloffWidget::addSliderPair(*this, "Offset X", "brush_stencil_offset", &m_settings.offsetX, -10.0f, 10.0f, 1.0f, changed);
  FalloffWidget::addSliderPair(*this, "Offset Y", "brush_stencil_offset", &m_settings.offsetY, -10.0f, 10.0f, 1.0f, changed);
  FalloffWidget::addSliderPair(*this, "Fade", "brush_stencil_fade", &m_settings.fade, 0.0f, 1.0f, 1.0f, changed);
  SmartReference<CheckBox> hide(new CheckBox("Hide When Painting"));
  hide->bindBool(&hideWhenPainting);
  hide->setTooltip("brush_stencil_hide", false);
  add(SmartReference<Control>(hide.get()));
  add(nullptr);
}

void StencilWidget::refresh() {
  if (!m_built) build();
  if (!settingsProvider.empty())
    if (const BrushStencilSettings* settings = settingsProvider()) m_settings = *settings;
  setItemsEnabled(isToolCurrent.empty() || isToolCurrent());
  layout();
}

}  // namespace orvo
