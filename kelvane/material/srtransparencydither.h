// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SRTransparencyDither ("Dither"): stochastic transparency. The alpha becomes a per-pixel
// pattern: an ordered dither shifted each frame by "uAlphaDitherOffset" in the raster passes,
// random numbers of the frame's seed in the traced prepass and hits. Drawn with draw flag 1.
// Its coverage is the alpha itself.
//
// Main thread only.
#pragma once

#include "material/srtransparency.h"

namespace orvo {

class SRTransparencyDither : public SRTransparency {
 public:
  explicit SRTransparencyDither(const SubroutinePlacement& p_placement);
  void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) override;
  void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) override;
  int32_t getDrawFlags() const override { return 1; }
  int8_t getAlphaMode() const override { return 2; }
  uint32_t traceFeatureFlags() const override { return 1; }
  SmartReference<ShaderResource> getRenderShader() override;

  // The offset of the dither pattern for a seed: the high 16 bits of one step of the linear
  // congruential generator (214013, 2531011), as a fraction of 65536.
  static float ditherOffset(uint32_t p_seed);
};

}  // namespace orvo
