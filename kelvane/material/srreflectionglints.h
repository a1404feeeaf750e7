// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SRReflectionGlints: the "Glint" reflection of slot 5, sparkling micro-facet glints on top of
// the GGX part of SRReflection.
//
// The glint shaders sample two dictionaries of slope distributions, "glintsPDF" (densities,
// RGBA16F) and "glintsCDF" (their running sums, BGRA8), array textures of 64 texels by 1024
// layers (64 distributions x 16 levels, layer = level + 16 x distribution). They are read once
// from data/texture/glints/ (made by scripts/make_glint_textures.py), uploaded layer by layer
// and registered in the resource cache, so every glint subroutine shares them; a subroutine made
// while they are registered reads nothing. A missing or wrongly sized file is logged and leaves
// the textures unfilled and unregistered, so the next glint subroutine tries again.
//
// Also loads the Beckmann directional albedo lookup ("tFresnelBeckmann"). The trace flags (2)
// ask the merge subroutine for ray differentials in the traced passes.
//
// Main thread only.
#pragma once

#include "material/srreflection.h"

namespace orvo {

class SRReflectionGlints : public SRReflection {
 public:
  // The dictionary's shape: texels per layer, levels, distributions (three per layer).
  static constexpr uint32_t DICTIONARY_R = 64;
  static constexpr uint32_t DICTIONARY_L = 16;
  static constexpr uint32_t DICTIONARY_N = 192;
  static constexpr uint32_t DICTIONARY_D = DICTIONARY_N / 3;

  explicit SRReflectionGlints(const SubroutinePlacement& p_placement);
  ~SRReflectionGlints() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  int32_t getTraceFlags() const override { return 2; }

  float glintDensity = 1.0f;
  float glintIntensity = 1.0f;
  int32_t glintMapChannel = 0;
  float glintK = 1.0f;  // fixed; no field changes it
  float glintRoughness = 0.5f;
  float glintScale = 1.0f;
  int32_t dictionaryInfo[2] = {64, 16};
  bool invertRoughness = false;
  int32_t roughnessChannel = 0;
  bool useMicrosurface = false;

  const TextureResource* pdfTexture() const { return m_pdf.get(); }
  const TextureResource* cdfTexture() const { return m_cdf.get(); }

 private:
  // Finds the shared dictionaries or makes, fills and registers them.
  void buildDictionaryTexture();

  SmartReference<TextureResource> m_roughnessMap;
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_glintMap;
  SmartReference<TextureResource> m_fresnelBeckmann;
  SmartReference<TextureResource> m_pdf;
  SmartReference<TextureResource> m_cdf;
};

}  // namespace orvo
