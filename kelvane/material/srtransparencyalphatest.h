// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SRTransparencyAlphaTest ("Cutout"): the surface is discarded where its alpha is below
// "Threshold" (0 in the export pass, so that exports keep every texel). Its coverage is 1 where
// the alpha reaches the threshold, else 0.
//
// Main thread only.
#pragma once

#include "material/srtransparency.h"

namespace orvo {

class SRTransparencyAlphaTest : public SRTransparency {
 public:
  explicit SRTransparencyAlphaTest(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  int8_t getAlphaMode() const override { return 1; }
  SmartReference<ShaderResource> getRenderShader() override;

  float threshold = 0.5f;
};

}  // namespace orvo
