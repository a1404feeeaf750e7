// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The occlusion family (slot 12): baked ambient occlusion from a map or a vertex-colour
// channel, cavity darkening of the diffuse and specular terms and, in the advanced variant, a
// curvature map. Works in the light, export, paint, scatter and trace passes (3, 6, 7, 8, 10 to
// 12); the export pass (6) compiles the group with "OCCLUSION_EXPORT". The curvature part
// only in passes 3, 6 and 8. Occlusion and cavity maps load as sRGB.
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SROcclusionMap : public SRBase {
 public:
  explicit SROcclusionMap(const SubroutinePlacement& p_placement);
  ~SROcclusionMap() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  float occlusion = 1.0f;
  float diffuseCavity = 1.0f;
  float specularCavity = 1.0f;
  int32_t uvSet = 0;
  int32_t vertexChannel = 0;  // 0 none, 1 to 4 R to A
  int32_t occlusionChannel = 0;
  int32_t cavityChannel = 0;

  // Passes 3, 6, 7, 8, 10, 11 and 12.
  static bool isOcclusionPass(uint32_t p_pass);

 protected:
  SmartReference<TextureResource> m_white;

 private:
  SmartReference<TextureResource> m_occlusionMap;
  SmartReference<TextureResource> m_cavityMap;
};

class SROcclusionMapAdvanced : public SROcclusionMap {
 public:
  explicit SROcclusionMapAdvanced(const SubroutinePlacement& p_placement);
  ~SROcclusionMapAdvanced() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  int32_t curvatureChannel = 0;
  float curvatureStrength = 1.0f;
  bool grayscaleCurvature = true;

 private:
  SmartReference<TextureResource> m_curvatureMap;
  SmartReference<TextureResource> m_gray;
  SmartReference<TextureResource> m_black;
};

}  // namespace orvo
