// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintBase: the base of the viewport tools that work on the layers of the active texture
// project. It adds to VPTool the crosshair over the project's meshes, Escape as "Deselect", the
// painting-mode flag on activation, the selection outline in the Scene UI pass, the project's
// "Select All" and "Deselect", the surface pick under a viewport point, and the stencil
// shortcuts the flood-fill and gradient tools share (toggle with Z, adjustment by dragging
// with Z held).
#pragma once

#include <cstdint>

#include "scene/vptool.h"
#include "paint/brushstencilsettings.h"

namespace orvo {

class PaintToolTarget;
struct ViewportPickHit;

class VPToolPaintBase : public VPTool {
 public:
  VPToolPaintBase();
  ~VPToolPaintBase() override;

  void mouseMove(const ToolInput& p_input) override;
  // 2 (crosshair) over an object of the active project, else 0 (arrow).
  int32_t getCursor(Viewport* p_viewport, float p_x, float p_y) override;
  void canvasMouseMove(const CanvasToolInput& p_input) override;
  // Escape alone (with an active project) deselects; then VPTool's held-modifier capture.
  void handleShortcuts(const Input& p_input) override;
  bool needsDepthPass(const SceneRenderOptions& p_options) override;
  void drawSceneUI(const SceneRenderOptions& p_options) override;
  // VPTool's activation plus the painting engine's painting-mode flag.
  void setActive(bool p_on) override;
  virtual bool paintsLayers() const = 0;

  // The project's selection outline over a viewport.
  void drawSelectionOutline(Viewport* p_viewport);
  // "Select All": a full selection mask of the project's size.
  static void selectAll();
  // A project the paint tools can paint: it has a paint effect whose layer is shown.
  static bool validTarget(const PaintToolTarget* p_project);
  // |second column| / |first column| of a matrix's xyz parts: the view's aspect for the stencil.
  static float stencilAspect(const float* p_m);
  // "Deselect": no selection mask.
  static void deselect();
  // The surface under a point of a scene viewport: true when an object of the active project
  // was hit.
  static bool pickSurfaceAtPoint(Viewport* p_viewport, float p_x, float p_y, ViewportPickHit& r_hit,
                                 uint32_t p_options);

  // The painting engine's painting-mode flag, set on every activation or deactivation.
  static bool paintingMode();

  // ---- Stencil shortcuts of the flood-fill and gradient tools ----
  // The stencil toggle of handleShortcuts: Z held is stored as stencilAdjust; a press of Z
  // arms the toggle only without Ctrl, Alt, Cmd and the stored Shift; its release while armed
  // inverts the current brush's stencil ("Toggle Stencil"). True when the stencil changed.
  bool handleStencilToggle(const Input& p_input, BrushStencilSettings& r_stencil);
  // A drag of (dx, dy) with the button and modifiers while Z is held: moves, turns or scales
  // the stencil (repeated |trunc(dx + dy)| times). False (the tool handles the drag) unless
  // stencil adjust is on and no stroke is in progress. p_viewportHeight divides position steps.
  bool adjustStencil(float p_dx, float p_dy, int32_t p_button, uint32_t p_modifiers, float p_viewportHeight,
                     bool p_strokeInProgress, BrushStencilSettings& r_stencil);

  // The stencil's overlay over a viewport, left out while painting (p_painting) when Hide When
  // Painting is on.
  static void drawStencilUnlessPainting(Viewport* p_viewport, const BrushStencilSettings& p_stencil, bool p_painting);

  // Makes p_slot the current tool slot of the first selected layer's effect when that is a
  // paint effect, as the flood-fill (slot 2) and gradient (slot 1) tools do when they become
  // current; the live composite follows when it works on that effect.
  static void useSelectedLayerSlot(int32_t p_slot);

  // The arrow the flood-fill and gradient tools push on the cursor stack while active; popped
  // only when this tool pushed it.
  void pushArrowCursor();
  void popArrowCursor();
  bool arrowPushed = false;

  uint8_t stencilAdjust = 0;
  uint8_t toggleArmed = 0;
  float accumulatedStencilAngle = 0.0f;
};

}  // namespace orvo
