// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The dither texture that spherical-harmonics sky drawing binds against banding: 64 x 64 BGRA8
// noise whose channels are decorrelated, made on the GPU at construction.
//
// This is the raster renderer's Dither, which owns its blue-noise texture; it lives here until
// that subsystem lands, and its noise (interleaved gradient noise, shifted per channel) then
// gives way to the renderer's blue noise.
#pragma once

#include "cpr/texture.h"

namespace orvo {

class Dither {
 public:
  Dither();
  const cpr::Texture& blueNoiseTexture() const { return m_texture; }

 private:
  cpr::Texture m_texture;
};

}  // namespace orvo
