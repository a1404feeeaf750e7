// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SRMerge: slot 15, the subroutine that closes every pass of the material shader.
//
// For each pass it adds the pass's merge source group and the pass define
// ("MATERIAL_PASS_..."); it owns the material's texture-coordinate transform and the one
// sampler every material texture is read with ("sMaterialSampler"; the normal map reads a copy,
// "sMaterialNormalSampler"), and it uploads the per-draw scene uniforms no single shading
// feature owns: object and light-space matrices, shadow and occlusion inputs, lights, sky,
// ray-tracing state and the component-view modes.
//
// Light space: sky space in passes 3, 8 and 13, view space in 0, 1, 2 and 5, world space in the
// others. Passes 0, 1, 2, 4, 5, 10, 11, 12 and 13 are always compiled (enabledPasses 0x3c37).
//
// Main thread only.
#pragma once

#include <vector>

#include "material/materialsubroutine.h"
#include "resource/textureresource.h"
#include "cpr/sampler.h"

namespace orvo {

class SRMerge : public MaterialSubroutine {
 public:
  static constexpr uint32_t kGGXSampleCount = 34;

  explicit SRMerge(const SubroutinePlacement& p_placement);
  ~SRMerge() override;

  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  // "Aniso" of an older or damaged text is brought into its range of choices.
  void afterLoad() override;

  // The sampler as the fields ask for it (rebuilt when anisotropy, wrap or filter changed).
  const cpr::Sampler& sampler();
  // The same without anisotropy: bound as sMaterialSampler while every subroutine of the
  // material reads only flat maps (MaterialSubroutine::readsOnlyFlatMaps), where it reads the
  // same texels at a fraction of the anisotropic filter's cost on the software driver.
  const cpr::Sampler& plainSampler();
  bool readsOnlyFlatMaps() const override { return true; }
  // The GGX sample table (three floats per entry); empty until pass 13 was gathered.
  const std::vector<float>& ggxSamples() const { return m_ggxSamples; }

  float tiling = 1.0f;
  float tileU = 1.0f;
  float offsetU = 0.0f;
  float tileV = 1.0f;
  float offsetV = 0.0f;
  int32_t wrap = 1;   // Clamp, Repeat, Mirror
  int32_t aniso = 2;  // 1x, 2x, 4x, 8x, 16x
  bool filter = true;

 private:
  void bindMatrices(uint32_t p_pass, SceneRenderContext& p_context);
  void bindLightSpace(uint32_t p_pass, SceneRenderContext& p_context);
  void bindTraceState(uint32_t p_pass, SceneRenderContext& p_context);
  void bindComponentView(SceneRenderContext& p_context);
  // Whether every subroutine of the material reads only flat maps.
  bool materialReadsOnlyFlatMaps() const;

  cpr::Sampler m_sampler;
  cpr::Sampler m_plainSampler;
  SmartReference<TextureResource> m_white;
  std::vector<float> m_ggxSamples;
};

}  // namespace orvo
