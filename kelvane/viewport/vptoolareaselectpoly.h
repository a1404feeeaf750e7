// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolAreaSelectPoly (LAPS, "Polygon Select"): a polygon clicked point by point over one
// scene viewport (PolygonLasso's rules); when it is finished its filled mask is rendered and
// what shows inside it is selected. Presses in another viewport start over there; Escape with
// points pending empties it. The lasso tool is this one with the outline in freehand mode.
#pragma once

#include "core/smartreference.h"
#include "paint/polygonlasso.h"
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

  PolygonLasso polygon;
  Viewport* polygonViewport = nullptr;
  // The fill preview drawn under the outline.
  SmartReference<TextureResource> overlayMask;
};

}  // namespace orvo
