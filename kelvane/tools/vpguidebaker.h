// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideBaker ("BAKE"): what the baker will trace from the selected bake target group, drawn
// in the scene viewports' "Scene UI" pass.
//   Show Offset   the cage: the target's meshes pushed out along their (smoothed) cage normals
//                 by the group's offset range and painted offset mask, as a translucent surface
//                 (red where its outside faces the view, green where its inside does) with a
//                 dark wireframe; a custom cage is drawn itself instead
//   Show Skew     the trace direction at every texel of the target's UV layout as a short line,
//                 from a 256 x 256 position and offset map drawn in texture space
//   painting      while the map editor edits the group's offset or skew map, the painted masks
//                 and the brush marker on the target's surface
// With one object under a baker selected it also keeps the baker's texture-set panel and its
// target groups' texture sets current; with nothing selected it hides the map editor.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/texture.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class BakerDestinationSceneObject;
class SceneObject;
class ShaderResource;
class SubMeshSceneObject;
class TextureResource;

class VPGuideBaker : public VPGuide {
 public:
  VPGuideBaker();
  ~VPGuideBaker() override;

  uint32_t getTypeCode() const override { return fourCC("BAKE"); }
  bool needsDepthPass(const VPDrawRecord& p_view) override;
  void drawUI(const VPDrawRecord& p_view) override;

  // The solid cage's alpha for a cage opacity o (o cubed; the wireframe draws at o).
  static float solidCageAlpha(float p_opacity) { return p_opacity * p_opacity * p_opacity; }
  // The opacity the cage draws with: the group's "Cage Opacity" held to 0..1, as its slider
  // offers (the number box beside it and stored files take any value); 0.5, the default, for
  // one that is not a number. Beyond that range the premultiplied cage would paint saturated or
  // inverted colours over the view.
  static float shownCageOpacity(float p_opacity);
  // The brush matrix: world space into the space where the 3D brush sphere is the unit sphere
  // at the origin. A brush without a positive finite radius maps everything far outside it.
  static void brushMatrix(const float p_center[3], float p_radius, float r_matrix[16]);
  // The texture set (per-mesh entry) a target's sub-mesh draws with: 0 for fewer than two
  // sets, else the set of its material; -1 for none.
  static int entryIndex(const BakerDestinationSceneObject& p_target, const SubMeshSceneObject& p_subMesh);

  // Draw calls of the last drawUI (tests and tools): sub-mesh draws of the solid, wireframe and
  // paint-display passes, and skew line draws.
  struct Counts {
    uint32_t solid = 0, wire = 0, paint = 0, skew = 0;
  };
  Counts lastCounts;

 private:
  struct MeshPass {
    float offsets[2] = {0.0f, 0.0f};
    const float* color0 = nullptr;
    const float* color1 = nullptr;
    float alpha = 0.0f;
    const float* brush = nullptr;  // the brush marker, or null
  };
  bool ready(SmartReference<ShaderResource>& r_shader, const char* p_vertex, const char* p_fragment);
  void meshPass(BakerDestinationSceneObject& r_target, const MeshPass& p_pass, uint32_t& r_count);
  // False when the sub-mesh was skipped (under the cage outside the cage pass, no mesh buffer).
  bool drawSubMesh(BakerDestinationSceneObject& r_target, SubMeshSceneObject& r_subMesh, bool p_cagePass,
                   bool p_hasCage);
  void skewPass(BakerDestinationSceneObject& r_target, SubMeshSceneObject& r_subMesh, bool p_hasCustomCage);
  bool makeSkewMaps();
  TextureResource* texture(SmartReference<TextureResource>& r_cache, const char* p_path);

  cpr::BlendState m_cageBlend;
  cpr::RasterState m_solidRaster;
  cpr::RasterState m_wireRaster;
  cpr::DepthStencilState m_noWriteDepth;
  SmartReference<ShaderResource> m_meshVisShader;
  cpr::RasterState m_uvRaster;
  SmartReference<ShaderResource> m_cageVisShader;
  SmartReference<ShaderResource> m_skewVisShader;
  cpr::Texture m_positionMap;
  cpr::Texture m_offsetMap;
  cpr::Output m_skewOutput;
  SmartReference<TextureResource> m_whiteTexture;
  SmartReference<TextureResource> m_grayTexture;
  SmartReference<TextureResource> m_blackTexture;
  float m_brushMatrix[16] = {};
  bool m_skewMapsFailed = false;
};

// The guide's place in the standard set (last), through the viewport library's maker hook.
void installBakerGuide();

}  // namespace orvo
