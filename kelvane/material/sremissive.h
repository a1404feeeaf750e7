// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The emissive family (slot 11): light a surface gives off of its own. Every member switches
// the light pass (3) on.
//
//   Emissive     a map ("data/texture/black.tga" without one) times a colour and an
//                intensity, plus an unscaled glow
//   Heat         a temperature map (white without one) between a minimum and a maximum
//                temperature turned into black-body colour through
//                "data/texture/planckian_locus_mireds.tga"
//   Fluorescent  re-emits, in its own colour, the light the sky shines on the surface
//                ("uFluorescentSphere": the sky's harmonics weighted 0.1 R + 0.2 G + 0.6 B)
//
// The intensity scales in every pass but export (6) and paint (7), which show the unscaled
// colour.
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SREmissiveMap : public SRBase {
 public:
  explicit SREmissiveMap(const SubroutinePlacement& p_placement);
  ~SREmissiveMap() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  float color[3] = {1.0f, 1.0f, 1.0f};
  float intensity = 1.0f;
  int32_t uvSet = 0;
  float glow[3] = {0.0f, 0.0f, 0.0f};

 private:
  SmartReference<TextureResource> m_map;
  SmartReference<TextureResource> m_black;
};

class SREmissiveHeat : public SRBase {
 public:
  explicit SREmissiveHeat(const SubroutinePlacement& p_placement);
  ~SREmissiveHeat() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  float intensity = 1.0f;
  float temperature = 2000.0f;
  float minimumTemperature = 0.0f;

 private:
  SmartReference<TextureResource> m_map;
  SmartReference<TextureResource> m_spectrum;
  SmartReference<TextureResource> m_white;
};

class SREmissiveFluorescent : public SRBase {
 public:
  explicit SREmissiveFluorescent(const SubroutinePlacement& p_placement);
  ~SREmissiveFluorescent() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  float color[3] = {0.4f, 1.0f, 0.05f};
  float strength = 2.0f;

 private:
  SmartReference<TextureResource> m_map;
  SmartReference<TextureResource> m_white;
};

}  // namespace orvo
