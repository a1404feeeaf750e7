// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The transmission family (slot 4): light that passes through or into a surface.
//
//   SRTransmission             the shared transmission mask ("Mask Map", channel, amount,
//                              inversion, the albedo's alpha) and, for the refraction and the
//                              thin surface, the "Strict Normals" option the trace passes hand
//                              to the merge; not offered itself
//   Refraction                 a refractive medium with depth (centimetres, converted by the
//                              document's unit), tint, scatter and an index of refraction from
//                              its own map or from the reflectivity; reads the scene behind it
//                              from the context's background texture
//   Thin Surface               single-sided translucency
//
// The transmission passes are 3, 6, 7 and 10 to 13. Both concrete classes draw after opaque
// meshes (draw order 1, draw flags 4) and set the context's normal-adjust factor to 1. Older
// material texts describe the refraction medium by "Density", "Absorption" and "Scatter",
// converted once the text is read.
//
// Main thread only.
#pragma once

#include <memory>

#include "material/srcommon.h"

namespace cpr {
class Texture;
}

namespace orvo {

class SRTransmission : public SRBase {
 public:
  SRTransmission(const SubroutinePlacement& p_placement, bool p_hasStrictNormalsOption);
  ~SRTransmission() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  // Passes 3, 6, 7, 10, 11, 12 and 13.
  static bool isTransmissionPass(uint32_t p_pass);

  bool useAlbedoAlpha = false;
  float mask = 1.0f;
  int32_t maskChannel = 0;
  bool maskInvert = false;
  bool strictNormals = false;
  const bool hasStrictNormalsOption;

 protected:
  // Declares the mask fields ("Strict Normals" last, only with the option).
  void addMaskFields();
  // The context's background colour texture; without one a black texel, so that its size and
  // mip count stay usable.
  const cpr::Texture* backgroundTexture(const SceneRenderContext& p_context);

  SmartReference<TextureResource> m_defaultTexture;

 private:
  SmartReference<TextureResource> m_maskTexture;
  std::unique_ptr<cpr::Texture> m_blackTexel;
};

class SRTransmissionRefraction : public SRTransmission {
 public:
  // The medium of earlier material texts, kept only while a text is being read.
  class DeprecatedValues : public SmartReferenceObject {
   public:
    float absorption = 1.0f;
    float density = 0.0f;
    float scatter = 0.0f;
  };

  explicit SRTransmissionRefraction(const SubroutinePlacement& p_placement);
  ~SRTransmissionRefraction() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  void afterLoad() override;
  // The scatter fields follow the animated depth, without posting a field change.
  void updateDerivedValues() override;
  SmartReference<MatField> findLegacyField(const std::string& p_name) override;
  int32_t getDrawOrder() const override { return 1; }
  bool hasTransmission() const override;
  int32_t getDrawFlags() const override { return 4; }
  bool scattersInVolume() const override { return scatter >= 0.000001f; }
  uint32_t traceFeatureFlags() const override { return 4; }

  bool useAlbedo = true;
  float depth = 0.0f;  // centimetres
  float tint[3] = {1.0f, 1.0f, 1.0f};
  float scatter = 0.0f;
  float scatterColor[3] = {1.0f, 1.0f, 1.0f};
  float scatterAnisotropy = 0.0f;
  float roughnessBias = 0.0f;
  float distortionLimit = 0.1f;
  bool indexFromReflectivity = true;
  int32_t indexChannel = 0;
  float refractiveIndex = 1.5f;

  const DeprecatedValues* deprecatedValues() const { return m_deprecated.get(); }

 private:
  // The scatter fields follow "Depth (cm)" > 0, the index fields the derived-index switch.
  // After an edit the update posts a field change; after construction and loading it does not
  // (the material is new as a whole, and a queued event would keep it alive).
  void updateScatterFields(bool p_post);
  void updateIndexFields(bool p_post);
  void bindBackground(SceneRenderContext& p_context);

  SmartReference<TextureResource> m_depthMap;
  SmartReference<TextureResource> m_scatterMap;
  SmartReference<TextureResource> m_indexMap;
  SmartReference<DeprecatedValues> m_deprecated;
};

class SRTransmissionThinSurface : public SRTransmission {
 public:
  explicit SRTransmissionThinSurface(const SubroutinePlacement& p_placement);
  ~SRTransmissionThinSurface() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  int32_t getDrawOrder() const override { return 1; }
  int32_t getDrawFlags() const override { return 4; }
  uint32_t traceFeatureFlags() const override { return 4; }

  float color[3] = {1.0f, 1.0f, 1.0f};
  bool useAlbedo = true;
  float scatter = 0.5f;

 private:
  SmartReference<TextureResource> m_translucencyMap;
  SmartReference<TextureResource> m_white;
};

// The view modes of the lighting components that show no scatter in the light pass.
bool hidesScatter(const SceneRenderContext& p_context);

}  // namespace orvo
