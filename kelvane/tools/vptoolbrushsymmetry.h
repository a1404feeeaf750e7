// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolBrushSymmetry (BSYM, "Symmetry"): the temporary viewport tool with which the brush's
// mirror plane or radial axis is placed in the scene. The brush editor's symmetry panel makes
// one per job and pushes it over the current tool:
//   0 "Fine-Tune"  the plane's frame under a move/rotate gizmo (translate axes, rings and, in
//                  mirror mode, the gizmo's YZ plane);
//   1 "Object..."  a click on a mesh of the texture project attaches the symmetry to it;
//   2 "Align"      a click places the frame from the object clicked ("Object" alignment) or
//                  from the surface under the pointer ("Geometry" alignment, face snapping
//                  unless Shift inverts the record's default).
// While it runs it draws the plane and its cuts through the painted meshes, and over the meshes
// a pattern of the mirror; the job done (or Escape, or symmetry switched off) it pops itself
// and the previous tool comes back.
//
// The frame of the settings: world = placement then base (the active plane's XForm, expressed
// in the settings' attachment frame). A placement makes the active preset "Custom", since the
// fixed X/Y/Z presets have no frame to write. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/function.h"
#include "core/vector.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "paint/brushsymmetrysettings.h"
#include "viewport/toolinput.h"
#include "viewport/vptooltransform.h"

namespace orvo {

class Mesh;
class ShaderResource;
class SubMeshSceneObject;
class Viewport;

// The BSYM record: the transform family's fields, then the symmetry tool's own.
struct VPToolBrushSymmetrySettings : VPToolTransformSettings {
  uint8_t faceSnapByDefault = 1;
  uint8_t alignment = 0;  // 0 "Object", 1 "Geometry"
};

class VPToolBrushSymmetry : public VPToolTransform {
 public:
  enum Kind : int32_t { KIND_FINE_TUNE = 0, KIND_OBJECT = 1, KIND_ALIGN = 2 };
  static constexpr uint32_t kTypeCode = fourCC("BSYM");

  explicit VPToolBrushSymmetry(int32_t p_kind);
  ~VPToolBrushSymmetry() override;

  uint32_t getTypeCode() const override { return kTypeCode; }
  const char* getName() const override { return "Symmetry"; }
  void bindTypeSettings() override;
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void mouseDrag(const ToolInput& p_input) override;
  void mouseMove(const ToolInput& p_input) override;
  void animate() override;
  void viewportDestroyed(Viewport* p_viewport) override;
  void handleShortcuts(const Input& p_input) override;
  bool needsDepthPass(const SceneRenderOptions&) override { return true; }
  void drawSceneUI(const SceneRenderOptions& p_options) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void setActive(bool p_on) override;
  bool isHandleEnabled(int32_t p_handle) override;

  // The record being edited: settingsSource's, else the process-wide default record.
  BrushSymmetrySettings& getSettings();
  static BrushSymmetrySettings& defaultSettings();
  VPToolBrushSymmetrySettings& symmetrySettings();
  // The BSYM record every symmetry tool shares (the panel's "Alignment" list writes it).
  static VPToolBrushSymmetrySettings& symmetryRecord();
  // The job's name as the panel shows it ("Fine-Tune", "Object...", "Align").
  static const char* kindName(int32_t p_kind);

  // ---- Placement from the scene ----
  // The eligible mesh (a sub-mesh of the texture project) under the input's cursor in a scene
  // viewport, else 0.
  uint64_t objectUnderCursor(const ToolInput& p_input);
  // Places the frame from what lies under the cursor (viewport-local GUI units); with
  // p_preview nothing changes and face snapping draws what a click would snap to.
  bool placeAtCursor(Viewport* p_viewport, float p_x, float p_y, bool p_preview);
  // Writes a frame (world position, normal, tangent) into the settings; false, nothing
  // changed, when the normal and tangent are nearly parallel or not finite.
  bool setPlaneFrame(const Vector3& p_position, const Vector3& p_normal, const Vector3& p_tangent);
  // The face (polygon group) of a mesh triangle: its triangles' corners and its boundary loop,
  // 14 floats per corner (position, uv, normal, tangent, bitangent). False when the triangle
  // cannot be read.
  struct Face {
    std::vector<std::array<float, 14>> triangles;  // three per triangle
    std::vector<std::array<float, 14>> boundary;
  };
  static bool facePolygon(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, Face& r_face);
  // The face-snapping choice for a hit (world point) on a triangle of a sub-mesh with world
  // matrix W: the nearest of the corners, the centre and the edge midpoints. p_kind gets 0 a
  // corner, 1 the centre, 2 an edge midpoint (p_edge its first corner).
  struct Snap {
    Vector3 position{0, 0, 0}, normal{0, 0, 0}, tangent{0, 0, 0};
    int32_t kind = 0, edge = 0;
  };
  static bool snapToFace(const Face& p_face, const matrix& p_world, const Vector3& p_hit, Snap& r_snap);
  // The world axis along which the normal's absolute component is largest, signed (ties set
  // every tied axis).
  static Vector3 snapNormal(const Vector3& p_normal);

  // ---- Drawing ----
  // The green screen-space contour of one object and its visible sub-meshes in the view.
  static void drawObjectOutline(const SceneRenderOptions& p_view, uint64_t p_object);
  // One sub-mesh's wireframe fading out with the distance from the cursor (viewport pixels).
  static void drawWireframeOverlay(SubMeshSceneObject& r_subMesh, const float p_colour[4], const float p_cursor[2]);
  // The overlay pass's "uScale": the pattern's world size for a constant size on screen.
  static float overlayScale(const CameraView& p_view, const Vector3& p_origin);

  const int32_t kind;
  Function<void()> onEnded, onPlaced, onSettingsChanged;
  Function<BrushSymmetrySettings*()> settingsSource;
  uint64_t pressedObject = 0, hoveredObject = 0;
  Vector4 lastRayOrigin{0, 0, 0, 1}, lastRayDirection{0, 0, 0, 0};
  ToolInput lastInput;

  // Pops the tool when it is the current one (onEnded follows from the deactivation).
  void end();
  // What the symmetry panel does for a job: a new tool over the given record source pushed as
  // the scene's temporary tool. Null (nothing pushed) without a scene or while another
  // temporary tool runs; the caller installs the callbacks on the tool it gets.
  static SmartReference<VPToolBrushSymmetry> push(int32_t p_kind, Function<BrushSymmetrySettings*()> p_source);

 private:
  // True (and nothing more is done) when Object alignment, or the Object job, should outline
  // the hovered mesh.
  void drawHoveredOutline(const SceneRenderOptions& p_options);
  void drawOverlayPass(const SceneRenderOptions& p_options);

  SmartReference<ShaderResource> m_overlayShader;
  cpr::BlendState m_blend;
  cpr::DepthStencilState m_depth;
  cpr::RasterState m_raster;
  bool m_pressed = false;
  bool m_ended = false;
};

}  // namespace orvo
