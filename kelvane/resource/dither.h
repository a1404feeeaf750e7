// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Dither: the blue-noise texture that final passes add against banding, and the frame counter
// that shifts the noise from frame to frame.
//
// The texture is "data/texture/noise/bluenoise256.dds" (256 x 256 void-and-cluster blue noise,
// four independent BGRA8 channels, made by scripts/make_blue_noise.py), from the resource
// cache. Shaders read it by texel position: "uDitherLdsParams" carries the counter as a float
// and the noise amplitude per colour channel, "tDitherLdsBlueNoise" the texture.
//
// Each user owns its own Dither (the post-processing renderer while its configuration has
// dither on, every sky box for its spherical-harmonics shader), so counters do not interfere.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "resource/textureresource.h"

namespace orvo {

class Dither : public SmartReferenceObject {
 public:
  // Loads the blue-noise texture (failures reported); the counter starts at 0.
  Dither();
  ~Dither() override = default;

  // Sets "uDitherLdsParams" = (counter, scale x, y, z) and "tDitherLdsBlueNoise" by name on the
  // current shader, then advances the counter. A texture that did not load binds as none.
  void bind(const float (&p_scale)[3]);

  uint32_t frame() const { return m_frame; }
  // Null when the file did not load.
  const cpr::Texture* blueNoiseTexture() const;

  static constexpr const char* kTexturePath = "data/texture/noise/bluenoise256.dds";

 private:
  SmartReference<TextureResource> m_texture;
  uint32_t m_frame = 0;
};

}  // namespace orvo
