// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelectPoly (LPPS, "Polygon Select"): an outline clicked corner by corner over a
// scene viewport or the texture canvas (PolygonLasso's rules: a release near the first corner,
// a double click on the last one or Enter closes it; Escape drops it). When it closes it is
// rasterised in the view's own pixels, feathered there, every surface point of the project
// looks its view position up in that raster, and the apply chain commits the result. The lasso
// tool is this one with the outline drawn freehand. Starting in another viewport starts over.
#pragma once

#include "paint/polygonlasso.h"
#include "tools/vptoolpaintselect3d.h"

namespace orvo {

class VPToolPaintSelectPoly : public VPToolPaintSelect3D {
 public:
  VPToolPaintSelectPoly();
  ~VPToolPaintSelectPoly() override;

  uint32_t getTypeCode() const override { return fourCC("LPPS"); }
  const char* getName() const override { return "Polygon Select"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  bool canvasMouseDown(const CanvasToolInput& p_input) override;
  void canvasMouseUp(const CanvasToolInput& p_input) override;
  void canvasMouseDrag(const CanvasToolInput& p_input) override;
  void canvasMouseMove(const CanvasToolInput& p_input) override;
  bool keyDown(const Input& p_input) override;
  // Escape that dropped an outline this pass does not also deselect.
  void handleShortcuts(const Input& p_input) override;
  void setActive(bool p_on) override;
  void viewportDestroyed(Viewport* p_viewport) override;
  bool isFeatheredByShader() const override { return true; }
  void renderSelection(Viewport* p_viewport) override;
  void drawOutline(Viewport* p_viewport) override;
  // The outline closed: rasterise, render, apply, start a new outline.
  void onPolygonClosed(Viewport* p_viewport);

  SmartReference<TextureResource> outlineTexture;
  PolygonLasso polygon;

 private:
  // p_time: when the press happened (seconds of the GUI clock).
  bool press(Viewport* p_viewport, int32_t p_button, float p_x, float p_y, uint32_t p_modifiers, double p_time);
  uint8_t m_escapeUsed = 0;
};

}  // namespace orvo
