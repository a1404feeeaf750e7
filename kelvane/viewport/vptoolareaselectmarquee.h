// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolAreaSelectMarquee (SASM, "Marquee Select"): a left drag spans a rectangle (the ellipse
// tool: the ellipse inscribed in it) over a scene viewport; the release selects what shows
// inside. A release without movement is a plain click (clears the selection unless Shift or
// Ctrl is held). The outline is drawn while dragging, black and then white one pixel off.
#pragma once

#include "viewport/vptoolareaselect.h"

namespace orvo {

class VPToolAreaSelectMarquee : public VPToolAreaSelect {
 public:
  VPToolAreaSelectMarquee();

  uint32_t getTypeCode() const override { return fourCC("SASM"); }
  const char* getName() const override { return "Marquee Select"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void selectInArea(Viewport* p_viewport) override;

  uint8_t ellipse = 0;

 protected:
  Viewport* m_dragViewport = nullptr;  // where the drag runs; the overlay shows only there
};

}  // namespace orvo
