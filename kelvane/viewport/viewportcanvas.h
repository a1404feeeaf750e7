// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportCanvas: the texture canvas, the viewport that shows the current texture project's
// maps flat in UV space. Its input surface is a LayerPainterSurface, which draws, pans and
// zooms the canvas; the canvas chooses what the surface shows (the project's current map or
// one channel; the composite or the selected layer) through its view-mode list, keeps that
// choice and the view in saved layouts, hands pointer input to the current viewport tool's
// canvas operations, offers the wireframe settings, clears the paint selection on Escape and
// erases through it on Del, and gives its layout slot back to a scene viewport from its camera
// list.
//
//   surface events ─> makeToolInput (CanvasToolInput) ─> tool canvasMouseDown/Up/Drag/Move
//   view-mode list: "Current Map", enabled channels in display order, "Selected Layer", "Composite"
//   keys: the tool first; Escape clears the paint selection, Del erases the layer through it
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "mesh/meshquery.h"
#include "viewport/canvastoolinput.h"
#include "viewport/layerpaintersurface.h"
#include "viewport/viewport.h"

namespace orvo {

class CanvasToolOverlayDrawer;
class DragPayload;
class LayerProject;
struct ViewportPickTargets;
class ViewportScene;

class ViewportCanvas : public Viewport {
 public:
  static constexpr uint32_t kTypeCode = controlCode("VPCV");

  ViewportCanvas();
  ~ViewportCanvas() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void setQuad(const GUIQuad& p_quad) override;
  bool onKeyDown(const Input& p_input) override;
  // A texture-project request brings the view-mode label up to date.
  void handleEvent(Event* p_event) override;
  // Also keeps the view-mode label in step where no request is posted (the current project
  // dropped, a channel enabled or disabled by a script or an undo step).
  void animateSelf() override;
  void placeSettingsGUI(AutoWindow& r_panel) override;
  void nextViewMode() override;
  void previousViewMode() override;
  void resetViewMode() override;
  void saveViewState(ViewportNodeState& r_state) override;
  void loadViewState(const ViewportNodeState& p_state) override;
  void frameSelection() override;
  void frameAll() override;
  uint64_t hashView() override;
  // The object-ID buffer of the shown sub-meshes drawn at their texture coordinates over the
  // canvas rectangle, rendered again when the view's key changes (or when forced).
  void updatePickBuffer(bool p_force, bool p_keepIfUnchanged) override;
  // What lies in texture space under a root point: the sub-mesh, its triangle, the weights of
  // the point's canvas position in the triangle's texture coordinates, the canvas position in uv
  // and the interpolated position; a miss inside the canvas still carries the canvas position.
  void pick(ViewportPickHit& r_hit, float p_x, float p_y, uint32_t p_flags) override;
  void pickAtInput(ViewportPickHit& r_hit, const CanvasToolInput& p_input, uint32_t p_flags);
  // Each of the 14 corner values weighted: w0·corner 0 + w1·corner 1 + w2·corner 2.
  static void interpolateTriangle(const MeshTriangleVertices& p_triangle, float p_w0, float p_w1, float p_w2,
                                  float r_values[14]);
  uint32_t pickRenderCount = 0;  // ID renders so far (tools and tests)
  // Drops on the canvas: a material goes to the project's material logic wherever it lands; a
  // library material or smart material and layers only inside the canvas's unit square.
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool dragDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload);

  // The view-mode list's label becomes the surface's title.
  virtual void refreshMapChoice(LayerProject* p_project);

  LayerPainterSurface& surface() const { return *painter; }
  CanvasToolOverlayDrawer* overlay() const { return overlayDrawer.get(); }
  // The record of the surface's current event; at an explicit root point (movement 0).
  void makeToolInput(CanvasToolInput& r_input);
  void makeToolInputAt(CanvasToolInput& r_input, float p_rootX, float p_rootY);
  // The texture coordinate under a root point; values outside 0..1 lie off the texture.
  void pointToUV(float p_rootX, float p_rootY, float& r_u, float& r_v);
  // The list entries, built each time the list is about to open.
  void refreshMapList();
  void refreshCameraList();
  // A new scene viewport for this canvas's slot, handed to replaceViewport.
  ViewportScene* ensureSceneViewport();
  const std::string& viewModeLabel() const { return modeLabel; }

  // Clears the paint selection (the paint tools' "Deselect"); installed by the program.
  static std::function<void()>& deselectAction();
  // Whether a frame window is being moved or resized (drags then skip the tool).
  static bool frameBusy();

 private:
  void onPress();
  void onRelease();
  void onDrag();
  void onHover();
  void onEnter();
  void onLeave();
  void setLabel(const std::string& p_label);

  SmartReference<LayerPainterSurface> painter;
  SmartReference<CanvasToolOverlayDrawer> overlayDrawer;
  std::unique_ptr<ViewportPickTargets> pickTargets;
  SmartReference<ViewportScene> replacement;
  std::string modeLabel;
  std::string cameraLabel = "Canvas";
};

}  // namespace orvo
