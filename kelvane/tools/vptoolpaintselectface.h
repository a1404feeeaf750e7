// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelectFace: selects whole pieces of the surface by clicking on them in a scene
// viewport or on the texture canvas: a face (a polygon as modelled), with a double click the
// double-click action's piece (UV island, mesh chunk or the whole mesh object) and with a third
// the whole mesh object; dragging marks every face the cursor passes. Clicks mark triangles per
// mesh object; the release rasterises the marked triangles at their texture coordinates into the
// working selection, which the apply step commits (replace, Shift adds, Ctrl subtracts). A
// release over nothing therefore replaces the selection with nothing. While the cursor hovers,
// the piece a click would take is outlined. Escape before the release drops the marks.
//
// The UV-island (LPUS) and mesh (LPCS) tools derive it and change only the click actions, the
// hover and their controls. Main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <set>

#include "cpr/blendstate.h"
#include "scene/fourcc.h"
#include "tools/faceselection.h"
#include "tools/vptoolpaintselect.h"

namespace orvo {

struct PaintSelectFaceSettings : PaintSelectSettings {
  int32_t doubleClickAction = 0;  // "Double Click:": 0 "UV Island", 1 "Mesh Chunk", 2 "Mesh"
  bool selectEntireMesh = false;  // "Select Entire Mesh" (mesh tool): a click takes the object
};

class VPToolPaintSelectFace : public VPToolPaintSelect {
 public:
  VPToolPaintSelectFace();
  ~VPToolPaintSelectFace() override;

  uint32_t getTypeCode() const override { return fourCC("LPFS"); }
  const char* getName() const override { return "Face Select"; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  bool canvasMouseDown(const CanvasToolInput& p_input) override;
  void canvasMouseUp(const CanvasToolInput& p_input) override;
  void canvasMouseDrag(const CanvasToolInput& p_input) override;
  void canvasMouseMove(const CanvasToolInput& p_input) override;
  int32_t getCursor(Viewport* p_viewport, float p_x, float p_y) override;
  // Escape while a button is held drops the marks: the release then commits nothing.
  bool keyDown(const Input& p_input) override;
  void handleShortcuts(const Input& p_input) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void drawCanvasOverlay(const CanvasOverlayContext& p_context) override;
  void placeToolbarOptions(AutoWindow& r_strip) override;
  void setActive(bool p_on) override;
  void addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) override;
  bool supportsCulling() const override { return false; }
  bool isFeatheredByShader() const override { return false; }
  bool hasFeatherOption() const override { return false; }

  // The hovered region's border: the hovered triangles drawn into a texture of the viewport's
  // size in GUI pixels, then the edge-find pass over the viewport turns its edge into lines.
  void drawRegionOutline(bool p_inCanvas, Viewport* p_viewport);

  // ---- The picks ----
  void selectPolygon(SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  void floodSelect(SubMeshSceneObject* p_subMesh, uint32_t p_triangle, bool p_byTextureCoordinates);
  void selectSubMesh(SubMeshSceneObject* p_subMesh);
  void selectWholeMesh(SubMeshSceneObject* p_subMesh);
  // 0 flood by texture coordinates, 1 flood by mesh edges, 2 the whole mesh; other: nothing.
  void selectByMode(int32_t p_mode, SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  virtual void onSingleClick(SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  virtual void onDoubleClick(SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  virtual void onTripleClick(SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  void onDragOver(SubMeshSceneObject* p_subMesh, uint32_t p_triangle) { onSingleClick(p_subMesh, p_triangle); }
  virtual void setHover(SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  void clearHover();
  // The marks cut to the current project's sub-meshes (none without a project).
  void restrictToProject();
  // Rasterises the marked triangles into a new working selection, applies it, clears the marks.
  void commitMarkedTriangles();

  PaintSelectFaceSettings& faceSettings();

  MarkedTriangles markedTriangles;
  MeshSceneObject* hoveredMesh = nullptr;  // not owned; null when nothing is hovered
  std::set<uint32_t> hoveredTriangles;
  ClickCounter clicks;
  cpr::BlendState outlineBlend;
  SmartReference<ShaderResource> edgeFindShader;
  SmartReference<TextureResource> regionTexture;  // the hovered region drawn for its outline

 protected:
  SettingsMaker settingsMaker() const override;
  // The project surface under a scene viewport point or a canvas texture coordinate: the
  // sub-mesh and the triangle of its mesh object's mesh; false for nothing.
  bool pickScene(Viewport* p_viewport, float p_x, float p_y, SubMeshSceneObject*& r_subMesh, uint32_t& r_triangle);
  bool pickCanvas(float p_u, float p_v, SubMeshSceneObject*& r_subMesh, uint32_t& r_triangle);
  void press(int32_t p_level, SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  void hover(bool p_hit, SubMeshSceneObject* p_subMesh, uint32_t p_triangle);
  void drawOverlay(Viewport* p_viewport, bool p_canvas);
  void addDoubleClickList(AutoWindow& r_window);
  void addEntireMeshCheckBox(AutoWindow& r_window);
  // The release that ends a press: commits the marks unless Escape dropped them.
  void endPress();

  uint8_t m_gesture = 0;     // 0 no press, 1 pressed, 2 pressed and dropped by Escape
  uint8_t m_escapeUsed = 0;  // Escape of this frame went to the press (no deselect)
};

}  // namespace orvo
