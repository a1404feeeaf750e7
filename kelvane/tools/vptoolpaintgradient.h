// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintGradient (GRDT, "Gradient"): drags a colour-and-alpha gradient into the paint
// layer's live composite. On the canvas it runs in UV space between two UV points; in a scene
// viewport between the view rays through the two points, over every mesh of the project.
// While the button is held every move re-renders; Shift constrains the drag to horizontal,
// vertical or 45-degree directions. After a scene release, presses are swallowed for two
// frames. The gradient's settings come from the gradient editor of the paint target.
#pragma once

#include <cstdint>

#include "tools/gradientsettings.h"
#include "tools/vptoolpaintbase.h"

namespace orvo {

class VPToolPaintGradient : public VPToolPaintBase {
 public:
  VPToolPaintGradient();
  ~VPToolPaintGradient() override;

  uint32_t getTypeCode() const override { return fourCC("GRDT"); }
  const char* getName() const override { return "Gradient"; }
  void bindTypeSettings() override;
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void animate() override;
  void handleShortcuts(const Input& p_input) override;
  void setActive(bool p_on) override;
  // A gradient whose button is still held is painted to where it was last dragged, as its
  // release paints it, and named "Paint Gradient".
  bool finishGesture() override;
  bool paintsLayers() const override { return true; }
  // The brush's symmetry guides (at alpha 0.125) and the selection outline.
  void drawSceneUI(const SceneRenderOptions& p_options) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  // Over the hovered view, and over the others while a gradient of their kind (p_ownGradient:
  // scene or canvas) is dragged: the start-end line while dragging (or kept after the release
  // with keepLine), then the gradient slot's stencil unless Hide When Painting hides it.
  void drawGradientOverlay(Viewport* p_viewport, bool p_ownGradient);
  // The line from the start to the end point in viewport coordinates, grey, with a dark grey
  // cross of 5 units at each end (along and across the line).
  virtual void drawGradientLine();

  // The canvas's gradient in UV space: the press starts it at the canvas point, every drag
  // re-renders it to the cursor (Shift constrained), the release renders it once more.
  bool canvasMouseDown(const CanvasToolInput& p_input) override;
  void canvasMouseUp(const CanvasToolInput& p_input) override;
  void canvasMouseDrag(const CanvasToolInput& p_input) override;
  void drawCanvasOverlay(const CanvasOverlayContext& p_context) override;

  // Shift's constraint of the end point on screen: horizontal, vertical or diagonal.
  static void constrainEnd(float p_sx, float p_sy, float p_cx, float p_cy, float& r_ex, float& r_ey);
  // The same decision on the UV deltas, applied in parallel to the screen deltas.
  static void constrainCanvasEnd(const float* p_startUV, const float* p_cursorUV, const float* p_startPoint,
                                 const float* p_cursorPoint, float* r_endUV, float* r_endPoint);

  // The stencil adjustment of a drag (Z held) in a view of the given height; true when it took
  // the drag.
  bool stencilDrag(float p_dx, float p_dy, int32_t p_button, uint32_t p_modifiers, Viewport* p_viewport);

  // ---- Rendering ----
  // Every channel of the current set, then a project update request.
  void repaintGradient();
  bool finalizeGradient(int32_t p_channel);
  bool renderGradient2D(int32_t p_channel);
  bool renderGradient3D(int32_t p_channel);

  GradientSettings& settings();
  // The "gradienteditor" window's settings panel (while the window exists), hosted by the tool
  // settings window, and its tool-bar row.
  void placeToolSettings(AutoWindow& r_window) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;

  float startUV[2] = {0, 0}, endUV[2] = {0, 0};
  float viewAxis[4] = {0, 0, 0, 0};
  float startPoint[4] = {0, 0, 0, 0}, endPoint[4] = {0, 0, 0, 0};
  float startRayOrigin[4] = {0, 0, 0, 0}, startRayDirection[4] = {0, 0, 0, 0};
  float endRayOrigin[4] = {0, 0, 0, 0}, endRayDirection[4] = {0, 0, 0, 0};
  int32_t projectionKind = 0;
  uint8_t is2D = 0, is3D = 0, dragging = 0;
  // finishGesture ended the gradient under the held button: its drag and release do nothing.
  bool gestureFinished = false;
  int32_t releaseGuard = 0;
  float viewProjectionAtPress[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

}  // namespace orvo
