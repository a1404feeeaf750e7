// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// GradientEditorPanel: the gradient editor's panel in the tool settings window while the
// gradient tool is current: the mode, scale, intensity and invert, the colour and alpha
// gradients of the channel painted, the brush stencil and the culling; and the toolbar strip's
// mode buttons and culling sliders. Every edit asks for the gradient to be rendered again.
//
// Stand-in: the panels of the "gradienteditor" window of the layers window's effect editors
// (with its "Invert Gradient" key, X); that window replaces this panel when it lands.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/autowindow.h"
#include "paint/brushstencilsettings.h"
#include "tools/gradienteditor.h"
#include "tools/stencilwidget.h"

namespace orvo {

class GradientEditorPanel : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("GEDP");
  static const char* const kModeNames[5];

  GradientEditorPanel();
  ~GradientEditorPanel() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // The controls over the editor's settings and the channel's gradients; the stencil section
  // edits *p_stencil. p_repaint runs after every edit.
  void build(GradientEditor& r_editor, int32_t p_channel, BrushStencilSettings* p_stencil,
             const Function<void()>& p_repaint);
  // Shows the stencil and the settings as they are now.
  void refresh();
  // The strip: one button per mode (the current one highlighted) and the culling sliders.
  static void placeToolbarStrip(GradientEditor& r_editor, AutoWindow& r_strip, const Function<void()>& p_repaint);

  SmartReference<AutoWindow> host;  // the window the panel was placed into
  SmartReference<StencilWidget> stencilPanel;

 private:
  BrushStencilSettings* m_stencil = nullptr;
};

}  // namespace orvo
