// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The reflectivity family (slot 7; Specular and Refractive Index also in the clear coat's slot
// 10, where every uniform takes "Secondary"): how much light the surface reflects specularly.
//
//   Specular         "uSpecularColor" = intensity x colour, "uSpecularFresnel"
//   Metalness        metalness = map x "uMetalnessScaleBias".x + .y
//   Adv. Metalness   the above plus a specular level map ("uSpecScaleBias")
//   Refractive Index "uReflectivityIOR" against the medium's index; metalness fields outside
//                    the clear coat
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SRReflectivitySpecularMap : public SRBase {
 public:
  explicit SRReflectivitySpecularMap(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  SmartReference<MatField> findLegacyField(const std::string& p_name) override;

  int32_t channel = 4;
  float intensity = 0.04f;
  float color[3] = {1.0f, 1.0f, 1.0f};
  float fresnel = 1.0f;
  float fresnelColor[3] = {1.0f, 1.0f, 1.0f};
  bool conserveEnergy = true;

 private:
  void fullStrength();

  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_map;
};

class SRReflectivityMetalnessMap : public SRBase {
 public:
  explicit SRReflectivityMetalnessMap(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool readsOnlyFlatMaps() const override { return !m_map && m_white; }

  int32_t channel = 0;
  float metalness = 1.0f;
  bool invert = false;


 protected:
  // "tMetalnessMap", "uMetalnessScaleBias" and "uMetalnessSwizzle" of the metalness map.
  void bindMetalness(const TextureResource* p_texture) const;

  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_map;
};

class SRReflectivityMetalnessAdvanced : public SRReflectivityMetalnessMap {
 public:
  explicit SRReflectivityMetalnessAdvanced(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  bool readsOnlyFlatMaps() const override { return false; }
  SmartReference<MatField> findLegacyField(const std::string& p_name) override;

  int32_t specularChannel = 0;
  float specular = 0.04f;
  bool invertSpecular = false;
  bool specularCurve = false;
  bool conserveEnergy = true;

 private:
  SmartReference<TextureResource> m_specularWhite;
  SmartReference<TextureResource> m_specularMap;
};

class SRReflectivityIOR : public SRBase {
 public:
  explicit SRReflectivityIOR(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  SmartReference<MatField> findLegacyField(const std::string& p_name) override;

  int32_t channel = 0;
  float index = 1.5f;
  int32_t metalnessChannel = 0;
  float metalness = 0.0f;
  bool invertMetalness = false;

 private:
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_map;
  SmartReference<TextureResource> m_metalnessMap;
};

}  // namespace orvo
