// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportSeparator: the draggable bar between the two children of an inner viewport node, a
// child of the container. A left-button drag moves it (with the separators that continue it
// across crossing ones) within the neighbours' minimum sizes; a release within 10 units of a
// separator in the neighbouring row or column snaps onto its line. Drawn with
// "viewportseparator.tga", or "viewportseparatorsnap.tga" while a snap is in reach.
#pragma once

#include "core/function.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class ViewportSeparator : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPSP");

  explicit ViewportSeparator(bool p_vertical);
  ~ViewportSeparator() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  void setHovered(bool p_hovered) override;
  void drawSelf() override;

  bool isVertical() const { return vertical; }
  float x0() const { return quad.left(); }
  float y0() const { return quad.bottom(); }
  float x1() const { return quad.right(); }
  float y1() const { return quad.top(); }
  bool contains(float p_x, float p_y) const {
    return x0() <= p_x && p_x <= x1() && y0() <= p_y && p_y <= y1();
  }

  Function<void()> onPress;
  Function<void()> onRelease;
  Function<void(float)> onDrag;
  bool vertical = true;
  bool snapHighlight = false;
  SmartReference<TextureResource> image;
  SmartReference<TextureResource> snapImage;
};

}  // namespace orvo
