// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The microsurface family (slot 6, and slot 9 as the clear-coat copy with "Secondary" names):
// the gloss in [0,1] that the reflection lobes read, computed in the shader as
// scale x texture channel + bias.
//
//   Gloss           "uGlossScaleBias" (v, 0), inverted (-v, 1)
//   Roughness       (-v, 1), inverted (v, 0): gloss = 1 - roughness
//   Advanced Micro  "uMicrosurfaceScaleBias" (hi - lo, lo) for smoothness, (lo - hi, 1 - lo)
//                   for roughness, then the exponent and horizon smoothing
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SRMicrosurfaceGlossMap : public SRBase {
 public:
  explicit SRMicrosurfaceGlossMap(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool readsOnlyFlatMaps() const override { return !m_map && m_white; }

  float gloss = 0.7f;
  bool invert = false;
  int32_t channel = 0;

 protected:
  // The value field of the map: reset to 1 when a texture is assigned through the box.
  SRMicrosurfaceGlossMap(const SubroutinePlacement& p_placement, bool p_roughness);

  bool m_roughness;
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_map;
};

class SRMicrosurfaceRoughnessMap : public SRMicrosurfaceGlossMap {
 public:
  explicit SRMicrosurfaceRoughnessMap(const SubroutinePlacement& p_placement);
};

class SRMicrosurfaceAdvancedMap : public SRBase {
 public:
  explicit SRMicrosurfaceAdvancedMap(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  float maximum = 1.0f;
  float minimum = 0.0f;
  float exponent = 1.0f;
  float horizonSmoothing = 0.0f;
  int32_t channel = 0;
  int32_t mode = 0;  // 0 smoothness, 1 roughness

 private:
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_map;
};

}  // namespace orvo
