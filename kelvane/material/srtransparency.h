// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SRTransparency: the base of the transparency subroutines of slot 13 ("Cutout", "Dither" and
// the shadow catcher's "_ShadowCatcher"). It holds the alpha source, the albedo's alpha or a
// channel of an alpha map, times "Alpha":
//
//   alpha = albedo alpha x uUseAlbedoAlpha.x + dot(alpha map, uAlphaSwizzle) x uUseAlbedoAlpha.y
//
// Render view mode 3 neutralises transparency (white map, (0, 1)). Besides its share of the
// material shader ("transparency/alphabase" in every pass but deformation, and the prepass
// primitive identities in the raster form of the primary hit), each class renders the
// material's coverage for the ray tracer with a small shader of its own (drawOwnPass): a
// full-screen triangle over the output, pixel (x, y) at texture coordinate ((x + 1/2) / W,
// (y + 1/2) / H), red = the class's coverage of that point.
//
// Not offered itself: it is the common part of the three classes.
// Main thread only.
#pragma once

#include "cpr/sampler.h"
#include "material/srcommon.h"

namespace orvo {

class ShaderResource;

class SRTransparency : public SRBase {
 public:
  explicit SRTransparency(const SubroutinePlacement& p_placement);
  ~SRTransparency() override;
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  void drawOwnPass(cpr::Output* p_output) override;

  // 0 none, 1 alpha test, 2 dithered.
  virtual int8_t getAlphaMode() const { return 0; }
  int32_t traceTransparencyMode() const override { return getAlphaMode(); }
  // The coverage, as drawOwnPass renders it.
  void renderTransparencyMap(cpr::Output* p_output) override { drawOwnPass(p_output); }
  // The program that renders the coverage, by the class's fragment file; null when it cannot
  // be had.
  virtual SmartReference<ShaderResource> getRenderShader() = 0;

  bool useAlbedoAlpha = true;
  int32_t alphaChannel = 3;
  float alpha = 1.0f;

  bool hasAlphaMap() const { return bool(m_alphaMap); }
  const TextureResource* whiteTexture() const { return m_white.get(); }

 protected:
  // The program of renderToTexture.vert and the fragment file, without defines.
  static SmartReference<ShaderResource> renderShaderOf(const char* p_fragmentFile);
  static bool neutralised(const SceneRenderContext& p_context);

 private:
  SmartReference<TextureResource> m_alphaMap;
  SmartReference<TextureResource> m_white;
  SmartReference<ShaderResource> m_renderShader;
  cpr::Sampler m_coverageSampler;  // "sCoverageSampler" of the coverage shaders
};

}  // namespace orvo
