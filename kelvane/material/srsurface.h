// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The surface family (slot 1): normal maps that perturb the shading normal.
//
//   Normals          "surface/normalMap" (every pass but 9)
//   Detail Normals   "surface/detailNormalMap" (every pass), then the normal map's groups
//   Parallax         "surface/parallaxMap" (every pass but 4, 5, 9), then the normal map's
//
// The normal map decodes as n = texel * "uNormalMapScale" + "uNormalMapBias": scale 2 and bias
// -1 with "Scale & Bias" (1 and 0 without), both negated on the flipped axes. A new subroutine
// flips Y when the preference "defaultTangentHandedness" is "Left-Handed".
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SRSurfaceNormalMap : public SRBase {
 public:
  explicit SRSurfaceNormalMap(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  // The normal map is read with the material's normal sampler (sMaterialNormalSampler).
  bool readsOnlyFlatMaps() const override { return true; }

  bool scaleBias = true;
  bool flipX = false;
  bool flipY = false;
  bool flipZ = false;
  bool generateZ = false;
  bool objectSpace = false;

  // The normal-map texture, or null.
  const SmartReference<TextureResource>& normalMapTexture() const { return m_normalMap; }

 protected:
  static bool leftHanded();
  // "uNormalMapScale"-style scale and bias of one map.
  static void scaleAndBias(bool p_scaleBias, const bool (&p_flips)[3], float (&r_scale)[3], float (&r_bias)[3]);

  SmartReference<TextureResource> m_flatNormal;
  SmartReference<TextureResource> m_normalMap;
};

class SRSurfaceDetailNormalMap : public SRSurfaceNormalMap {
 public:
  explicit SRSurfaceDetailNormalMap(const SubroutinePlacement& p_placement);
  ~SRSurfaceDetailNormalMap() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool readsOnlyFlatMaps() const override { return false; }

  float detailTiling = 1.0f;
  float detailOffset = 0.0f;
  float detailWeight = 1.0f;
  int32_t detailChannel = 0;
  int32_t uvSet = 0;
  bool detailScaleBias = true;
  bool detailFlipX = false;
  bool detailFlipY = false;
  bool detailFlipZ = false;

 private:
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_detailMap;
  SmartReference<TextureResource> m_weightMap;
};

class SRSurfaceParallaxMap : public SRSurfaceNormalMap {
 public:
  explicit SRSurfaceParallaxMap(const SubroutinePlacement& p_placement);
  ~SRSurfaceParallaxMap() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool readsOnlyFlatMaps() const override { return false; }

  int32_t channel = 0;
  float depth = 0.03f;
  float depthCenter = 0.5f;

 private:
  SmartReference<TextureResource> m_heightMap;
};

}  // namespace orvo
