// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolAreaSelectPoly (LAPS, "Polygon Select"): a polygon clicked point by point over one
// scene viewport (PolygonSelection's rules); when it is finished what shows inside it is
// selected. Presses in another viewport start over there; Escape with points pending empties it.
// The lasso tool is this one with the polygon in lasso mode.
#pragma once

#include "viewport/polygonselection.h"
#include "viewport/vptoolareaselect.h"

namespace orvo {

class VPToolAreaSelectPoly : public VPToolAreaSelect {
 public:
  VPToolAreaSelectPoly();

  uint32_t getTypeCode() const override { return fourCC("LAPS"); }
  const char* getName() const override { return "Polygon Select"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  bool keyDown(const Input& p_input) override;
  void setActive(bool p_on) override;
  void viewportDestroyed(Viewport* p_viewport) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void selectInArea(Viewport* p_viewport) override;

  PolygonSelection polygon;
  Viewport* polygonViewport = nullptr;

 private:
  bool m_buttonHeld = false;
};

}  // namespace orvo
