// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintFloodFill (FLFL, "FloodFill"): fills the region of the paint layer that is similar
// to the clicked texel and connected to it (across UV seams, or within its UV island) with the
// paint tool's material. A press renders every texel's similarity to the clicked one on the GPU
// (culled by the face's angle, limited by the selection mask), reads it back and carries it
// across seams; the CPU scanline fill then makes the fill mask, a GPU pass turns it into
// coverage, and the paint target composites the material through it. Dragging while the
// button is held changes the tolerance and refills; the release commits.
#pragma once

#include <cstdint>

#include "cpr/texture.h"
#include "image/image.h"
#include "paint/brushstencilsettings.h"
#include "tools/floodfillsettings.h"
#include "tools/stencilwidget.h"
#include "tools/vptoolpaintbase.h"

namespace orvo {

class VPToolPaintFloodFill : public VPToolPaintBase {
 public:
  VPToolPaintFloodFill();
  ~VPToolPaintFloodFill() override;

  uint32_t getTypeCode() const override { return fourCC("FLFL"); }
  const char* getName() const override { return "FloodFill"; }
  void bindTypeSettings() override;
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  void animate() override {}
  void hoverEnter(Viewport*) override {}
  void hoverLeave(Viewport*) override {}
  void handleShortcuts(const Input& p_input) override;
  void drawSceneUI(const SceneRenderOptions& p_options) override;
  // The fill's stencil over the hovered viewport, not during a fill with Hide When Painting on.
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void drawCanvasOverlay(const CanvasOverlayContext& p_context) override;
  void setActive(bool p_on) override;
  // A fill whose button is still held is committed and named "Flood Fill".
  bool finishGesture() override;
  bool paintsLayers() const override { return true; }
  // The "Fill Settings", "Stencil" and "Culling" drawers (only while the "filleditor" window
  // and a texture project exist) and the strip's tolerance and culling sliders.
  void placeToolSettings(AutoWindow& r_window) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;

  // The canvas's fill: the press fills from the texel under the canvas point, drags change the
  // tolerance, the release commits (without naming a history step).
  bool canvasMouseDown(const CanvasToolInput& p_input) override;
  void canvasMouseUp(const CanvasToolInput& p_input) override;
  void canvasMouseDrag(const CanvasToolInput& p_input) override;
  // A drag of either view (GUI movement, y up) in a viewport: the stencil adjustment with Z
  // held, else the left button's tolerance change and a refill.
  void dragTolerance(float p_dx, float p_dy, int32_t p_button, uint32_t p_modifiers, Viewport* p_viewport);

  // The tolerance's drag: value += (|dx| + |dy|) / 240, up when the drag runs mostly right or
  // up (screen dy < 0), else down, clamped to 0..1.
  static void dragAdjustValue(float p_dx, float p_dy, float& r_value, float p_minimum, float p_maximum);

  // The stencil copy from and to tool slot 2.
  void loadStencilFromBrush();
  void pushStencilToBrush();

  // ---- The passes ----
  bool refreshSourceCopy(int32_t p_channel);
  bool floodFillFilter(const cpr::Texture& p_source, int32_t p_channel);
  void reapplyFloodFill();
  bool applyFloodFill(int32_t p_channel);
  bool scanlineFloodFill(const uint8_t* p_source, uint8_t* r_mask, int32_t p_width, int32_t p_height,
                         const float* p_referenceUV);
  bool refreshCompositePreview(int32_t p_channel);
  bool floodFillCombine(const cpr::Texture& p_mask, int32_t p_channel);
  void commitFloodFill();

  FloodFillSettings& settings();
  void drawFillStencilOverlay(Viewport* p_viewport);
  // The reference normal, tangent and bitangent (normalised), and the frame marked valid.
  void setReferenceFrame(const float* p_normal, const float* p_tangent, const float* p_bitangent);

  float referenceUV[2] = {0, 0};
  float referenceNormal[4] = {0, 0, 1, 0}, referenceTangent[4] = {1, 0, 0, 0}, referenceBitangent[4] = {0, 1, 0, 0};
  uint8_t mode2D = 0, scenePress = 0, frameValid = 0, fillInProgress = 0;
  // finishGesture ended the fill under the held button: its drag and release do nothing.
  bool gestureFinished = false;
  ImageHandle sourceCopy, fillMask;
  cpr::Texture compositeBackup, similarityTexture;
  BrushStencilSettings stencilCopy;
  SmartReference<StencilWidget> stencilPanel;  // the "Stencil" drawer's panel, once built
  float viewProjectionAtPress[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 private:
  // The fill mask's texture and the coverage made from it, kept until the next refill.
  cpr::Texture m_maskTexture, m_coverage;
};

}  // namespace orvo
