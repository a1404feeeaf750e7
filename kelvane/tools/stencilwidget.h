// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// StencilWidget: the stencil panel of the paint tools over a working copy of one
// BrushStencilSettings: the "Stencil Texture" box with its on/off toggle and the invert button,
// Fade, Brightness, Contrast, Blur, the overlay's "Stencil Display" opacity, Wrap, "Hide When
// Painting", and the "Transform" drawer (tiling U and V with their link, offsets, rotation,
// Reset Transforms). Every edit of the stencil fires onChange; the owner copies settings into
// its brush. The display opacity and Hide When Painting are application preferences.
//
// A new texture (picked, dropped or pasted) starts the adjustments over; switching the stencil
// off keeps its texture. With the tiling link on, editing U or V keeps U / V at tilingAspect.
// Every frame the panel prepares the live stencil of the painted layer's current tool
// (preprocessStencil, stencilpasses.h). Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/autowindow.h"
#include "paint/brushstencilsettings.h"

namespace orvo {

class Button;
class Drawer;
class TextureBox;
class TextureResource;

class StencilWidget : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("STCW");

  StencilWidget();
  ~StencilWidget() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // The current width; 208 high with the Transform drawer closed, 314 with it open.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  // The live stencil of the painted layer's current tool, prepared for painting.
  void animateSelf() override;
  // An image file or a library texture; anything else is refused.
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  // Reloads settings from the provider (nothing without one, or when it gives no record).
  void refresh();

  Function<void()> onChange;
  Function<BrushStencilSettings*()> settingsProvider;
  // After the panel changed its size (the Transform drawer opened or closed).
  Function<void()> onLayout;
  // Whether the panel's tool is the current one; the panel is disabled otherwise (unset: always).
  Function<bool()> isToolCurrent;

  BrushStencilSettings settings;
  float tilingAspect = 1.0f;  // tiling U / V, kept for linked editing
  bool linkTiling = true;
  SmartReference<TextureResource> textureSlot;  // what the texture box is bound to

  SmartReference<Drawer> transformDrawer;
  SmartReference<TextureBox> textureBox;
  SmartReference<Button> linkButton;
  SmartReference<Button> invertButton;

 private:
  void notify();
  void textureChanged();
  void textureSet();
  void enableToggled();
  void tilingEdited(bool p_u);
  // tilingAspect := tiling U / V when that is a finite number above 0; otherwise it is kept.
  void keepTilingAspect();
  void updateInvertIcon();
  void updateLinkIcon();
};

}  // namespace orvo
