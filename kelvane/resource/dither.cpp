// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/dither.h"

#include "cpr/render.h"

namespace orvo {

// Holds the shared noise texture and hands it to the current shader on each bind(), together with
// a counter that makes successive binds differ.
Dither::Dither() { m_texture = getTextureResource(kTexturePath, cpr::TextureDesc(), 0, true); }

const cpr::Texture* Dither::blueNoiseTexture() const {
  return m_texture && m_texture->texture().valid() ? &m_texture->texture() : nullptr;
}

void Dither::bind(const float (&p_scale)[3]) {
  const float params[4] = {float(m_frame), p_scale[0], p_scale[1], p_scale[2]};
  // Advanced after the value is taken, so the first bind sends 0.
  ++m_frame;
  cpr::Render::setVec4Array("uDitherLdsParams", params, 1);
  cpr::Render::setTexture("tDitherLdsBlueNoise", blueNoiseTexture());
}

}  // namespace orvo
