// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolColorPicker (PCLR, "PickColor"): the eyedropper a client (an effect or material
// editor) arms to read a colour from a texture map at the point of the model under the cursor.
// Armed, it is the scene's temporary tool; each left press finds the sub-mesh under the cursor,
// turns the surface point into the map's texture coordinates through the material's tiling,
// reads that texel on the GPU and calls the pick callback (also when nothing was sampled: the
// previous colour stays). A plain release disarms it (unless disarmOnRelease is cleared; with
// Alt held it stays armed) and calls the done callback; Escape disarms without a pick.
//
// The picker is the selection-only transform tool over a ToolTargetColorPicker: it has no gizmo
// and edits nothing; what it does not override is the transform tool's with no handles. Until
// texture projects land there is no layer project, so the textured map preview of the
// project's meshes is never drawn.
// Main thread only.
#pragma once

#include "core/function.h"
#include "resource/textureresource.h"
#include "viewport/vptoolselectiononly.h"

namespace orvo {

class LayerProject;
class SubMeshSceneObject;
struct ToolInput;
struct PaintSample;

class VPToolColorPicker : public VPToolSelectionOnly {
 public:
  VPToolColorPicker();

  uint32_t getTypeCode() const override { return fourCC("PCLR"); }
  const char* getName() const override { return "PickColor"; }
  int32_t getCursor(Viewport*, float, float) override { return 3; }
  bool mouseDown(const ToolInput& p_input) override;
  void mouseUp(const ToolInput& p_input) override;
  void handleShortcuts(const Input& p_input) override;
  bool needsDepthPass(const SceneRenderOptions& p_options) override;

  // False (and a log line) for a null texture.
  bool setTextureMap(SmartReference<TextureResource> p_texture);
  bool setLayerProject(LayerProject* p_project) {
    layerProject = p_project;
    return true;
  }
  // Pushes the picker as the current scene's temporary tool; armed when that worked.
  bool arm();
  // Pops the temporary tool and lets go of the map.
  void disarm();

  // The sub-mesh under the cursor by the scene's ray pick, or null.
  SubMeshSceneObject* pickSubMesh(const ToolInput& p_input);
  // The map coordinates of the surface point under the last press's cursor on the sub-mesh:
  // wrapped into [0, 1), then through the material's merge tiling and offset, wrapped again.
  bool sampleUV(SubMeshSceneObject* p_subMesh, float& r_u, float& r_v);
  // The same for the cursor of a given pick context (a drop on the view).
  static bool sampleUV(const ToolInput& p_input, SubMeshSceneObject* p_subMesh, float& r_u, float& r_v);
  // The paint sample of the sub-mesh under the tool's current ray (the last press); false (and
  // an error line) without a sub-mesh, false when the ray misses it.
  bool sampleSurface(SubMeshSceneObject* p_subMesh, PaintSample& r_sample);

  Function<void(VPToolColorPicker*)> pickCallback;
  Function<void()> doneCallback;
  SmartReference<TextureResource> textureMap;
  float sampledColor[4] = {0, 0, 0, 1};
  bool disarmOnRelease = true;
  bool armed = false;
  LayerProject* layerProject = nullptr;

 private:

  ToolInput* m_pressInput = nullptr;  // the press being handled, for sampleUV
};

// The picker a client uses: the scene's current tool when it is one, else a new one; the
// callbacks and map are set and a new picker is armed. Null when none could be armed.
SmartReference<VPToolColorPicker> requestColorPicker(SmartReference<TextureResource> p_texture,
                                                     Function<void(VPToolColorPicker*)> p_pick,
                                                     Function<void()> p_done);

}  // namespace orvo
