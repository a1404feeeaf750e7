// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// StencilWidget: the stencil panel of the paint tools: the brush stencil's on/off, angle,
// scale, offset, wrap, fade and invert over a copy of the settings its provider gives, and the
// process-wide "Hide When Painting" option. Every edit runs the change callback with the
// widget, whose settings() the owner then takes over.
//
// Stand-in: the brush interface's stencil widget (with the stencil image chooser and its
// brightness and contrast curves); it replaces this one when it lands.
#pragma once

#include "core/function.h"
#include "gui/autowindow.h"
#include "paint/brushstencilsettings.h"

namespace orvo {

class StencilWidget : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("STCW");

  StencilWidget();
  ~StencilWidget() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Reloads the copy from the provider (nothing without one) and shows it.
  void refresh();
  const BrushStencilSettings& settings() const { return m_settings; }

  // The stencil the panel shows.
  Function<const BrushStencilSettings*()> settingsProvider;
  // After every edit.
  Function<void(StencilWidget*)> onChanged;
  // After the panel changed its size (a drawer of it opened or closed).
  Function<void()> onLayout;
  // Whether the panel's tool is the current one; the panel is disabled otherwise.
  Function<bool()> isToolCurrent;

  // "Hide When Painting": the stencil overlay is not drawn during a stroke.
  static bool hideWhenPainting;

 private:
  void build();
  BrushStencilSettings m_settings;
  bool m_built = false;
};

}  // namespace orvo
