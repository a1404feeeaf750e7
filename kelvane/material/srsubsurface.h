// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The subsurface members of the transmission family (slot 4): light that enters a surface,
// scatters below it and leaves elsewhere (skin, wax, marble), with an optional fuzz layer.
//
//   SRTransmissionSubsurface           scatter colour and depth (millimetres), fuzz, the
//                                      translucency switch and the transmission mask (no
//                                      strict-normals option); always compiles the light pass
//                                      (3) and the scatter prepass (8); not offered itself
//   Subsurface Scattering              diffusion profile in the trace passes; draw flags 3
//   Volumetric Scattering              a scattering medium in the trace passes, with an
//                                      "Anisotropy" field after "Scatter Color"
//
// The light pass reads the scatter prepass's result from the context's scatter buffer
// ("data/texture/black.tga" without one).
//
// Main thread only.
#pragma once

#include "material/srtransmission.h"

namespace orvo {

class SRTransmissionSubsurface : public SRTransmission {
 public:
  explicit SRTransmissionSubsurface(const SubroutinePlacement& p_placement);
  ~SRTransmissionSubsurface() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool hasTransmission() const override { return true; }
  bool scattersInVolume() const override { return true; }

  float scatterColor[3] = {1.0f, 0.25f, 0.125f};
  float scatterDepth = 1.0f;  // millimetres
  bool useTranslucency = true;
  float fuzz = 0.0f;
  float fuzzColor[3] = {1.0f, 1.0f, 1.0f};
  bool fuzzMaskWithGloss = false;

 protected:
  // Declares the fields in order; the concrete constructors call it once their identity is set,
  // so that addExtraScatterFields reaches their own version.
  void addFields();
  virtual void addExtraScatterFields() {}

 private:
  SmartReference<TextureResource> m_scatterMap;
  SmartReference<TextureResource> m_fuzzMap;
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_black;
};

class SRTransmissionSubsurfaceDiffusion : public SRTransmissionSubsurface {
 public:
  explicit SRTransmissionSubsurfaceDiffusion(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  int32_t getDrawFlags() const override { return 3; }
  uint32_t traceFeatureFlags() const override { return 3; }
};

class SRTransmissionSubsurfaceScatter : public SRTransmissionSubsurface {
 public:
  explicit SRTransmissionSubsurfaceScatter(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  float anisotropy = 0.0f;

 protected:
  void addExtraScatterFields() override;
};

}  // namespace orvo
