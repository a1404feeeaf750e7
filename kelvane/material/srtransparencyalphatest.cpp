// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srtransparencyalphatest.h"

#include "cpr/render.h"
#include "resource/shaderresource.h"

namespace orvo {

// Adds a cut-off to the shared alpha: the shader group that tests it and the threshold it tests
// against. Each override also calls the base, which supplies the alpha itself.
SRTransparencyAlphaTest::SRTransparencyAlphaTest(const SubroutinePlacement& p_placement) : SRTransparency(p_placement) {
  addLaidOut(makeReference<MatFieldFloat>("Threshold", &threshold, "material_transparencyAlphaTest_threshold", 0.0f,
                                          1.0f, 1.0f),
             "1010");
}

void SRTransparencyAlphaTest::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass != 4 && p_pass != 9) r_defines.groups.push_back({"transparency/alphatest", {}});
  SRTransparency::addShaderSources(p_pass, r_defines);
}

void SRTransparencyAlphaTest::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRTransparency::bindUniforms(p_pass, p_context);
  // In pass 6 the threshold is 0, and no alpha from 0 to 1 lies below that: a texel of alpha 0.3
  // fails the default 0.5 elsewhere but is kept here. Passes 10 to 12 are given no value from this
  // method.
  if (p_pass < 10 || p_pass > 12) cpr::Render::setFloat("uAlphaTestValue", p_pass == 6 ? 0.0f : threshold);
}

SmartReference<ShaderResource> SRTransparencyAlphaTest::getRenderShader() {
  return renderShaderOf("data/shader/mat/transparency/alphatestRender.frag");
}

}  // namespace orvo
