// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolLayerPainter (LPNT, "Paint"): the brush tool of texture painting, the input side of the
// layer painter. It keeps the brush hit under the cursor current, hands left drags to the lazy
// mouse (StrokeSmoother) whose points come back as stroke points, starts and ends strokes,
// paints straight strokes from the last stroke's end while Shift is held, turns Ctrl + right
// drags and drags with Z held into brush and stencil adjustments, toggles the stencil on a tap
// of Z, and draws the brush cursor, the lazy-mouse guide, the straight-stroke preview and the
// stencil overlay. The eraser (VPToolLayerEraser, LPER) is the same tool with its erase flag set.
//
//   press ─> (Shift, same view, last point known) strokeLine ─┐
//         └> beginSurfaceStroke / onCanvasPress ──────────────┤
//   drag  ─> StrokeSmoother ─> strokeViewport / strokeCanvas ─> adjustByDrag | stroke point
//   release ─> onRelease; the stroke's end is remembered in the paint effect
//
// The stroke itself (dabs, spacing, undo) is the painting engine's (LayerPainter); the brush
// settings are the brush editor's ("brusheditor", reached through brushEditorLink). What the
// tool does not do: pick colours, fill, or own any brush setting.
//
// Both tools are made by the paint effect's tool list (makeLayerPainterTool), never by
// VPTool::AllocByType. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "paint/brushsettings.h"
#include "paint/paintsample.h"
#include "paint/strokesmoother.h"
#include "tools/vptoolpaintbase.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolinput.h"

namespace orvo {

class Viewport;
class ViewportScene;

// The painting engine's input state the layer painter tools share (one per process): the brush
// hit under the cursor and the flags around it.
struct LayerPainterInput {
  PaintSample hit;                        // the brush hit; subMesh null after a miss
  bool hitFrom3D = false;                 // the hit came from a scene view (else the canvas)
  bool hitValid = false;                  // the hit may be painted at (outside UV alignment)
  bool hasLastPoint = false;              // the remembered stroke end may start a straight stroke
  Viewport* lastStrokeViewport = nullptr; // the view that wrote the remembered stroke end
  uint64_t strokesBegun = 0;              // strokes begun since the process started
  uint64_t pointsAdded = 0;               // stroke points handed to the painter (straight ones too)
};
LayerPainterInput& layerPainterInput();

// The brush editor as the painter tools use it. Unset (or edited returning null), the editor
// is missing: the adjustments and the stencil toggle do nothing.
struct BrushEditorLink {
  // The editor's edited brush, or null without an editor.
  std::function<BrushSettings*()> edited;
  // Applies the edited brush to the painting engine and refreshes the editor.
  std::function<void()> applySettings;
  // One "Adjust Brush Size" step up or down.
  std::function<void(bool)> stepBrushSize;
  // Reloads the stencil panel from the edited brush.
  std::function<void()> refreshStencil;
};
BrushEditorLink& brushEditorLink();

class VPToolLayerPainter : public VPToolPaintBase {
 public:
  VPToolLayerPainter();
  ~VPToolLayerPainter() override;

  uint32_t getTypeCode() const override;
  const char* getName() const override;
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  void animate() override;
  int32_t getCursor(Viewport* p_viewport, float p_x, float p_y) override;
  void hoverEnter(Viewport* p_viewport) override;
  bool canvasMouseDown(const CanvasToolInput& p_input) override;
  void canvasMouseUp(const CanvasToolInput& p_input) override;
  void canvasMouseDrag(const CanvasToolInput& p_input) override;
  void canvasMouseMove(const CanvasToolInput& p_input) override;
  void viewportDestroyed(Viewport* p_viewport) override;
  void handleShortcuts(const Input& p_input) override;
  void drawSceneUI(const SceneRenderOptions& p_options) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void drawCanvasOverlay(const CanvasOverlayContext& p_context) override;
  void placeToolSettings(AutoWindow& r_window) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void setActive(bool p_on) override;
  bool paintsLayers() const override { return true; }

  // ---- Strokes (the smoother's callbacks and the direct path of non-left drags) ----
  void strokeViewport(ToolInput p_input, bool p_last);
  void strokeCanvas(CanvasToolInput p_input, bool p_last);

  // ---- The brush hit ----
  // Refreshes the brush hit for a viewport-local cursor of a scene view by the brush's
  // alignment; true when a surface was hit.
  bool updateSurfaceHit(Viewport* p_viewport, float p_x, float p_y);
  // Once per frame: re-picks a resting cursor when the camera, the brush or the view's size
  // changed since the last pick, while the hit came from a scene view.
  void recheckHover(Viewport* p_viewport, float p_x, float p_y);
  // The change key of a view's camera, the view's size and the current brush.
  static uint64_t hoverKey(Viewport* p_viewport);
  // The pick with the "Screen" alignment and its frame; false on a miss.
  bool screenFrame(Viewport* p_viewport, float p_x, float p_y, PaintSample& r_hit, const BrushSettings& p_brush);
  // The Tangent-Wrap frame: the surface normals inside the brush sphere around the frame's
  // origin row averaged on the GPU, the tangent and bitangent built against p_reference. The
  // frame stays as it was when nothing lies inside the sphere.
  static void sphereCastFrame(matrix& r_frame, const Vector4& p_baseNormal, const BrushSettings& p_brush,
                              SubMeshSceneObject* p_restrictTo, const Vector4& p_reference);
  // The frame from the averaged normal sums (the CPU half of sphereCastFrame); false (frame
  // unchanged) for no coverage or a zero normal.
  static bool frameFromSums(matrix& r_frame, const uint64_t (&p_sums)[4], const Vector4& p_reference);
  // Installs sphereCastFrame as the surface pickers' Tangent-Wrap hook.
  static void installTangentWrap();

  // ---- Straight strokes and adjustments ----
  void setLineAnchor(bool p_shift, float p_x, float p_y);
  void snapToLine(float& r_x, float& r_y);
  void strokeLine(const Vector4& p_from, const Vector4& p_to, Viewport* p_viewport);
  void drawLinePreview(Viewport* p_viewport);
  bool adjustByDrag(Viewport* p_viewport, int32_t p_button, float p_dx, float p_dy, uint32_t p_modifiers);
  // The remembered stroke end of the selected layer's active paint effect: a world point (fourth
  // component 1) after a stroke in a scene view, a canvas point (u, v, 0, 0) after one on the
  // canvas. False ("none") without a current project, a selected layer or an active effect, and
  // for a layer holding no end (all four zero).
  static bool lastStrokePoint(Vector4& r_point);
  static void setLastStrokePoint(const Vector4& p_point);
  // The symmetry planes in a scene view (nothing in the overlay pass).
  void drawSymmetry(Viewport* p_viewport, bool p_overlayPass);

  // ---- State ----
  Viewport* inputViewport = nullptr;
  cpr::BlendState blendState;
  cpr::RasterState rasterState;
  cpr::DepthStencilState depthState;
  float hoverX = 0.0f, hoverY = 0.0f;
  Viewport* hoverViewport = nullptr;
  uint64_t hoverKeyValue = 0;
  ToolInput lastMoveInput;
  bool erase = false;
  bool lineMode = false;
  float lineDirection[4] = {0, 0, 0, 0};
  float lineAnchor[4] = {0, 0, 0, 0};
  StrokeSmoother lazyMouse;
  bool stencilAdjustMode = false;
  bool pendingStencilToggle = false;
  float stencilAngle = 0.0f;
  // The held button's press began a stroke: its drag paints or does nothing, never turns the
  // stencil, also once the stroke ended under it (an undo typed with the button held finishes
  // it) and Z is held. Cleared at the release of the left button.
  bool pressPainted = false;
  // A point of the stroke under way missed the model: the next point on it goes on from there
  // rather than joining the place where the cursor left.
  bool leftSurface = false;

 private:
  void resumeStrokeAfterGap(const PenSample& p_pen);
  StrokeInputEvent smootherEvent(Viewport* p_viewport, float p_x, float p_y, int32_t p_button,
                                 const PenSample& p_pen, uint32_t p_modifiers) const;
  void canvasMoveHit(const CanvasToolInput& p_input);
  bool m_statesMade = false;
  // The last canvas event, for the strokes the smoother emits on the canvas.
  CanvasToolInput m_lastCanvasInput;
};

// The painter or eraser the paint effect's tool list asks for (LPNT, LPER); null for another code.
VPTool* makeLayerPainterTool(uint32_t p_code);

}  // namespace orvo
