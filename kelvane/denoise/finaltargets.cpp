// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/finaltargets.h"

#include "cpr/outputdesc.h"
#include "cpr/texturedesc.h"

namespace orvo {

namespace {

// Sizes must already fit 16 bits, since the casts would cut 65536 to 0; create checks this first.
// The null data means no initial contents are supplied.
bool makeTarget(cpr::Texture& r_texture, uint32_t p_width, uint32_t p_height, uint8_t p_format) {
  cpr::TextureDesc desc;
  desc.width = uint16_t(p_width);
  desc.height = uint16_t(p_height);
  desc.format = p_format;
  desc.renderTarget = 1;
  desc.loadStore = 1;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  return r_texture.createWithData(desc, nullptr);
}

}  // namespace

// Starts from destroy, so it can be called again for another size or set of targets. After a
// failure the textures made so far stay until the next create or destroy.
bool FinalTargets::create(uint32_t p_width, uint32_t p_height, bool p_features, bool p_alphaCopy) {
  destroy();
  if (p_width == 0 || p_height == 0 || p_width > 0xFFFF || p_height > 0xFFFF) return false;
  cpr::OutputDesc desc;
  // Counts only the targets really made, so the attachments have no gaps: with an alpha copy but
  // no features, the alpha copy lands in slot 2 rather than 4.
  uint32_t slot = 0;
  if (!makeTarget(color, p_width, p_height, cpr::RGBA_FLOAT16)) return false;
  desc.render[slot++].texture = &color;
  if (!makeTarget(depth, p_width, p_height, cpr::R_FLOAT32)) return false;
  desc.render[slot++].texture = &depth;
  if (p_features) {
    if (!makeTarget(albedo, p_width, p_height, cpr::R11G11B10_FLOAT)) return false;
    desc.render[slot++].texture = &albedo;
    if (!makeTarget(normal, p_width, p_height, cpr::RGBA_FLOAT16)) return false;
    desc.render[slot++].texture = &normal;
  }
  if (p_alphaCopy) {
    if (!makeTarget(alphaCopy, p_width, p_height, cpr::R8)) return false;
    desc.render[slot++].texture = &alphaCopy;
  }
  return output.create(desc);
}

// The output goes before the textures it was created over.
void FinalTargets::destroy() {
  output.destroy();
  color.destroy();
  depth.destroy();
  albedo.destroy();
  normal.destroy();
  alphaCopy.destroy();
}

}  // namespace orvo
