// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The diffusion family (slot 3): the diffuse lighting model. Every member switches the light
// pass (3) on.
//
//   Unlit          the albedo as it is; the trace passes get the define "Unlit"
//   Lambertian     Lambert diffusion of the lights and of the sky's spherical harmonics
//                  ("uDiffuseLightSphere": nine float4, premultiplied by the basis and the sky
//                  brightness)
//   Microfiber     Lambertian plus a sheen lobe with its albedo lookup
//                  ("data/texture/sheenalbedo.dds") and 32 importance samples
//   _ShadowCatcher the shadow catcher's diffusion (material text only)
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SRDiffusionUnlit : public SRBase {
 public:
  explicit SRDiffusionUnlit(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
};

class SRDiffusionLambertian : public SRBase {
 public:
  explicit SRDiffusionLambertian(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool readsOnlyFlatMaps() const override { return true; }

  // "uDiffuseLightSphere" of the context's sky (zeros without one).
  static void bindDiffuseLightSphere(SceneRenderContext& p_context);
};

class SRDiffusionMicrofiber : public SRBase {
 public:
  static constexpr uint32_t SAMPLE_COUNT = 32;

  explicit SRDiffusionMicrofiber(const SubroutinePlacement& p_placement);
  ~SRDiffusionMicrofiber() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  SmartReference<MatField> findLegacyField(const std::string& p_name) override;

  float sheen = 1.0f;
  float sheenColor[3] = {1.0f, 1.0f, 1.0f};
  float sheenTint = 0.5f;
  float sheenRoughness = 0.5f;
  bool invert = false;
  int32_t roughnessChannel = 0;
  bool useMicrosurface = false;
  // Entry i: (sqrt(i/32), sqrt(1 - i/32), cos phi, sin phi) of the Hammersley angle phi.
  float samples[SAMPLE_COUNT][4] = {};

 private:
  SmartReference<TextureResource> m_sheenMap;
  SmartReference<TextureResource> m_roughnessMap;
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_sheenAlbedo;
};

class SRDiffusionShadowCatcher : public SRBase {
 public:
  explicit SRDiffusionShadowCatcher(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  bool skyShadow = true;
  bool indirectShadow = false;
};

}  // namespace orvo
