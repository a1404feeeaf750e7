// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/denoisepixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/rangeworkers.h"
#include "cpr/bufferdesc.h"
#include "cpr/pixelformat.h"
#include "cpr/texture.h"
#include "denoise/denoiseimage.h"
#include "image/pixelformats.h"

namespace orvo {

namespace {

// Not capped at 1: a firefly over a bright pixel (or one brighter than 1 itself) is still brighter
// than the denoised colour by its whole excess.
float clampedLuminance(const float* p_rgb) {
  return std::max(0.299f * p_rgb[0] + 0.587f * p_rgb[1] + 0.114f * p_rgb[2], 0.0f);
}

// A small float of p_mantissaBits mantissa bits and a 5-bit exponent widened to a float:
// mantissa to the top of the float's, exponent + 112 when its field is not 0.
uint32_t widenSmallFloat(uint32_t p_value, uint32_t p_mantissaBits) {
  const uint32_t mantissa = p_value & ((1u << p_mantissaBits) - 1u);
  const uint32_t exponent = (p_value >> p_mantissaBits) & 31u;
  return ((exponent ? exponent + 112u : 0u) << 23) | (mantissa << (23 - p_mantissaBits));
}

uint32_t widenHalf(uint16_t p_half) { return (uint32_t(p_half & 0x8000u) << 16) | widenSmallFloat(p_half & 0x7FFFu, 10); }

// One pixel's RGB of the mix (see mixDenoised); r_out may be p_denoised.
void mixPixel(const float* p_denoised, const float* p_noisy, float p_strength, float* r_out) {
  if (p_strength == -1.0f) {
    for (int k = 0; k < 3; ++k) r_out[k] = p_denoised[k];
    return;
  }
  // A noisy pixel that is not a finite colour (a NaN or an infinity of a failed sample) is the
  // brightest of fireflies: it takes the denoised colour as it stands, since any share of it,
  // even a weight of 0 (0 x infinity), would leave a NaN in the picture.
  const bool finite = std::isfinite(p_noisy[0]) && std::isfinite(p_noisy[1]) && std::isfinite(p_noisy[2]);
  const float e =
      !finite || clampedLuminance(p_noisy) > clampedLuminance(p_denoised) + 0.1f ? 1.0f : p_strength;
  if (e == 1.0f) {
    for (int k = 0; k < 3; ++k) r_out[k] = p_denoised[k];
    return;
  }
  for (int k = 0; k < 3; ++k) r_out[k] = (1.0f - e) * p_noisy[k] + e * p_denoised[k];
}

}  // namespace

ImageHandle mixDenoised(const DenoiseImage& p_denoised, const DenoiseImage& p_noisy, float p_strength) {
  if (p_denoised.width() != p_noisy.width() || p_denoised.height() != p_noisy.height()) return nullptr;
  ImageDesc desc = p_noisy.desc;
  desc.format = cpr::RGBA_FLOAT32;
  desc.mipCount = 1;
  desc.layers = 1;
  ImageHandle result = createImage(desc);
  if (!hasLevels(result)) return nullptr;
  float* out = reinterpret_cast<float*>(result->level(0, 0).data);
  const uint32_t width = p_noisy.width();
  forEachRange(p_noisy.height(), 16, [&](uint32_t p_first, uint32_t p_end) {
    for (size_t i = size_t(p_first) * width; i < size_t(p_end) * width; ++i) {
      mixPixel(&p_denoised.rgb[i * 3], &p_noisy.rgb[i * 3], p_strength, &out[i * 4]);
      out[i * 4 + 3] = p_noisy.hasAlpha() ? p_noisy.alpha[i] : 1.0f;
    }
  });
  return result;
}

bool mixDenoisedInPlace(const ImageHandle& r_denoised, const ImageHandle& p_noisy, float p_strength) {
  if (!hasLevels(r_denoised) || !hasLevels(p_noisy) || r_denoised->format() != cpr::RGBA_FLOAT32 ||
      p_noisy->format() != cpr::RGBA_FLOAT32)
    return false;
  const ImageLevel& level = r_denoised->level(0, 0);
  const ImageLevel& noisyLevel = p_noisy->level(0, 0);
  if (level.width != noisyLevel.width || level.height != noisyLevel.height) return false;
  float* out = reinterpret_cast<float*>(level.data);
  const float* noisy = reinterpret_cast<const float*>(noisyLevel.data);
  const uint32_t width = level.width;
  forEachRange(level.height, 16, [&](uint32_t p_first, uint32_t p_end) {
    for (size_t i = size_t(p_first) * width; i < size_t(p_end) * width; ++i) {
      mixPixel(&out[i * 4], &noisy[i * 4], p_strength, &out[i * 4]);
      out[i * 4 + 3] = noisy[i * 4 + 3];
    }
  });
  return true;
}

bool uploadImageToTexture(cpr::Texture& r_texture, const ImageHandle& p_image) {
  if (!hasLevels(p_image) || !r_texture.valid()) return false;
  const cpr::TextureDesc& desc = r_texture.getDesc();
  const ImageLevel& level = p_image->level(0, 0);
  if (level.width != desc.width || level.height != desc.height) return false;
  const bool same = desc.format == p_image->format();
  const bool toHalf = desc.format == cpr::RGBA_FLOAT16 && p_image->format() == cpr::RGBA_FLOAT32;
  if (!same && !toHalf) return false;
  cpr::TextureMapping mapping = r_texture.map(cpr::BUFFER_MAP_WRITE, 0, 0);
  if (!mapping.data) return false;
  const size_t rowBytes = size_t(level.width) * cpr::bitsPerPixel(p_image->format()) / 8;
  for (uint32_t y = 0; y < level.height; ++y) {
    const uint8_t* source = level.data + size_t(y) * rowBytes;
    uint8_t* target = static_cast<uint8_t*>(mapping.data) + size_t(y) * mapping.rowPitch;
    if (same) {
      std::memcpy(target, source, rowBytes);
      continue;
    }
    const float* values = reinterpret_cast<const float*>(source);
    uint16_t* halves = reinterpret_cast<uint16_t*>(target);
    for (size_t i = 0; i < size_t(level.width) * 4; ++i) halves[i] = truncateToHalf(values[i]);
  }
  return r_texture.unmap(0, 0);
}

void expandReadbackPixels(void* r_pixels, uint64_t p_count, uint32_t p_sourceFormat) {
  uint8_t* bytes = static_cast<uint8_t*>(r_pixels);
  if (p_sourceFormat == cpr::RGBA_FLOAT16) {
    // Texel i's four halves at 8 i become four floats at 16 i: from the last texel down, each
    // wider result lands at or past what is still unread.
    for (uint64_t i = p_count; i-- > 0;) {
      uint16_t halves[4];
      std::memcpy(halves, bytes + i * 8, 8);
      uint32_t floats[4];
      for (int k = 0; k < 4; ++k) floats[k] = widenHalf(halves[k]);
      std::memcpy(bytes + i * 16, floats, 16);
    }
  } else if (p_sourceFormat == cpr::R11G11B10_FLOAT) {
    for (uint64_t i = p_count; i-- > 0;) {
      uint32_t packed;
      std::memcpy(&packed, bytes + i * 4, 4);
      const uint32_t floats[4] = {widenSmallFloat(packed & 0x7FFu, 6), widenSmallFloat((packed >> 11) & 0x7FFu, 6),
                                  widenSmallFloat(packed >> 22, 5), 0u};
      std::memcpy(bytes + i * 16, floats, 16);
    }
  } else if (p_sourceFormat == cpr::R_FLOAT32) {
    for (uint64_t i = p_count; i-- > 0;) {
      float value[4];
      std::memcpy(value, bytes + i * 4, 4);
      value[1] = value[2] = value[0];
      value[3] = 1.0f;
      std::memcpy(bytes + i * 16, value, 16);
    }
  }
}

void expandReadbackPixels(const ImageHandle& r_image, uint32_t p_sourceFormat) {
  if (!hasLevels(r_image) || r_image->format() != cpr::RGBA_FLOAT32) return;
  for (uint32_t layer = 0; layer < r_image->layerCount(); ++layer) {
    ImageLevel& level = r_image->level(layer, 0);
    expandReadbackPixels(level.data, uint64_t(level.width) * level.height * level.depth, p_sourceFormat);
  }
}

}  // namespace orvo
