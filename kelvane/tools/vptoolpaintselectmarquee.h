// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelectMarquee (LPMS, "Marquee Select"): a rectangle dragged over a scene viewport
// or the texture canvas selects the surface that shows inside it (on the canvas: the texels
// whose texture coordinates lie in it, so zooming does not change what a drag selects). The
// render shader feathers and anti-aliases the edge itself. A click without movement deselects,
// unless the tool's own add or subtract mode is set. The ellipse tool is this one with the
// circular flag: the ellipse inscribed in the rectangle. Escape during a drag cancels it.
#pragma once

#include "tools/vptoolpaintselect3d.h"

namespace orvo {

class VPToolPaintSelectMarquee : public VPToolPaintSelect3D {
 public:
  VPToolPaintSelectMarquee();
  ~VPToolPaintSelectMarquee() override;

  uint32_t getTypeCode() const override { return fourCC("LPMS"); }
  const char* getName() const override { return "Marquee Select"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  bool canvasMouseDown(const CanvasToolInput& p_input) override;
  void canvasMouseUp(const CanvasToolInput& p_input) override;
  void canvasMouseDrag(const CanvasToolInput& p_input) override;
  // Escape during a drag drops the rectangle and leaves the selection as it was.
  bool keyDown(const Input& p_input) override;
  void handleShortcuts(const Input& p_input) override;
  bool isFeatheredByShader() const override { return true; }
  void renderSelection(Viewport* p_viewport) override;
  void drawOutline(Viewport* p_viewport) override;

  bool circular = false;

 private:
  bool press(Viewport* p_viewport, int32_t p_button, float p_x, float p_y, const float* p_uv, uint32_t p_modifiers);
  void drag(float p_x, float p_y, const float* p_uv);
  void release(Viewport* p_viewport, uint32_t p_modifiers, const float p_reference[4]);

  // Escape of this frame went to a drag (the shortcuts then do not deselect).
  uint8_t m_escapeUsed = 0;
};

}  // namespace orvo
