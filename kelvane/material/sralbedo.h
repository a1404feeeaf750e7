// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The albedo family (slot 2): the base colour, a map ("tAlbedoMap", white without one) times
// "uAlbedoMapColor"; the vertex-colour variant multiplies the mesh's vertex colours in, also in
// the deformation pass (9), where the map is not read.
//
// Older material texts name the map field "Color Map".
//
// Main thread only.
#pragma once

#include "material/srcommon.h"

namespace orvo {

class SRAlbedoMap : public SRBase {
 public:
  explicit SRAlbedoMap(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  SmartReference<MatField> findLegacyField(const std::string& p_name) override;
  bool readsOnlyFlatMaps() const override { return !m_map && m_white; }

  float color[3] = {1.0f, 1.0f, 1.0f};

 private:
  SmartReference<TextureResource> m_white;
  SmartReference<TextureResource> m_map;
};

class SRAlbedoVertex : public SRAlbedoMap {
 public:
  explicit SRAlbedoVertex(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;

  bool vertexColor = true;
  bool sRGBColor = true;
  bool vertexAlpha = false;
};

}  // namespace orvo
