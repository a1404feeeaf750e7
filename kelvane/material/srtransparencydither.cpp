// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srtransparencydither.h"

#include <cstring>

#include "cpr/render.h"
#include "render/scenerendercontext.h"
#include "resource/shaderresource.h"

namespace orvo {

// Chooses between two kinds of dithering by pass and feeds each from the frame's dither value. The
// fields are those of the base, and both overrides also call it for the alpha that is dithered.
SRTransparencyDither::SRTransparencyDither(const SubroutinePlacement& p_placement) : SRTransparency(p_placement) {}

void SRTransparencyDither::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass == 1 || (p_pass >= 10 && p_pass <= 12))
    r_defines.groups.push_back({"transparency/rngdither", {}});
  else if (p_pass != 4 && p_pass != 9)
    r_defines.groups.push_back({"transparency/dither", {}});
  SRTransparency::addShaderSources(p_pass, r_defines);
}

float SRTransparencyDither::ditherOffset(uint32_t p_seed) {
  // The 16 bits become the mantissa of a float in [1, 2): subtracting 1 leaves bits / 65536.
  const uint32_t bits = ((((p_seed * 214013u + 2531011u) >> 16) | 0x7f0000u) << 7);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value - 1.0f;
}

void SRTransparencyDither::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  SRTransparency::bindUniforms(p_pass, p_context);
  // Pass 1 takes the seed itself, for its random numbers, while the ordered pattern takes the
  // offset derived from it. Passes 4 and 10 to 12 get neither from here.
  if (p_pass == 1)
    cpr::Render::setInt("uDitherSeed", int32_t(p_context.dither));
  else if (p_pass != 4 && (p_pass < 10 || p_pass > 12))
    cpr::Render::setFloat("uAlphaDitherOffset", ditherOffset(p_context.dither));
}

SmartReference<ShaderResource> SRTransparencyDither::getRenderShader() {
  return renderShaderOf("data/shader/mat/transparency/ditherRender.frag");
}

}  // namespace orvo
