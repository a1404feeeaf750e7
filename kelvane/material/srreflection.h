// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The reflection family: the specular lobe of slot 5 and of the clear coat (slot 8, where the
// uniforms marked below take "Secondary", the groups rename their entry points and the set
// gets "REFLECTION_SECONDARY" in place of "REFLECTION").
//
//   GGX            GGX lobe over the sky's reflection cube, 24 importance samples
//                  (S: "uReflectionBrightness", "uGGXDither", "uGGXRands"); the lit pass
//                  reads the lobe's average from the sky's filtered cube, "tGGXFilteredCubeMap"
//   Anisotropic    stretched GGX along a direction map, 32 samples (S: every uniform but the
//                  cube map and the Fresnel lookup)
//   Newton's Rings thin-film tint of the clear coat, never suffixed
//
// "tReflectionCubeMap" and "tFresnelGGX" (the GGX directional albedo lookup,
// "data/texture/bsdf/ggxfresnel.dds") keep their names in both slots.
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SRReflection : public SRBase {
 public:
  explicit SRReflection(const SubroutinePlacement& p_placement);
  ~SRReflection() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

 protected:
  // "tReflectionCubeMap" and the (S) "uReflectionBrightness" of the context's sky.
  void bindSky(const SceneRenderContext& p_context) const;

  SmartReference<TextureResource> m_fresnelGGX;
};

class SRReflectionGGX : public SRReflection {
 public:
  static constexpr uint32_t SAMPLE_COUNT = 24;

  explicit SRReflectionGGX(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool readsOnlyFlatMaps() const override { return true; }
  // Entry i: (sqrt(i/24), cos phi, sin phi) of the Hammersley angle phi.
  void rebuildSamples();

  float samples[SAMPLE_COUNT][3] = {};
};

// The GGX table of half vectors every SRReflectionGGX holds: entry i = (sqrt(i/24), cos phi,
// sin phi) of the Hammersley angle phi of i. The sky's filtered reflection is made from it.
const float (*ggxSampleTable())[3];

class SRReflectionAnisotropic : public SRReflection {
 public:
  static constexpr uint32_t SAMPLE_COUNT = 32;

  explicit SRReflectionAnisotropic(const SubroutinePlacement& p_placement);
  ~SRReflectionAnisotropic() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  // Entry i: (i/32, cos phi, sin phi).
  void rebuildSamples();

  bool scaleBias = true;
  bool swapXY = false;
  float anisotropy = 0.5f;
  float direction = 0.0f;  // degrees
  float samples[SAMPLE_COUNT][3] = {};

 private:
  SmartReference<TextureResource> m_flatTangent;
  SmartReference<TextureResource> m_directionMap;
};

class SRReflectionNewtonsRings : public SRBase {
 public:
  explicit SRReflectionNewtonsRings(const SubroutinePlacement& p_placement);
  ~SRReflectionNewtonsRings() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  float strength = 0.75f;
  float filmThickness = 390.0f;    // nm
  float minimumThickness = 1.0f;   // nm

 private:
  SmartReference<TextureResource> m_spectrum;
  SmartReference<TextureResource> m_thicknessMap;
  SmartReference<TextureResource> m_white;
};

}  // namespace orvo
