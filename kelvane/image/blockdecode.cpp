// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/blockdecode.h"

#include "cpr/pixelformat.h"

namespace orvo {

namespace {

// Expands a packed 5-6-5 colour, red in the top bits, to floats with alpha 1. Dividing by 31 and
// 63 makes a full field exactly 1: 0xF800 gives (1, 0, 0, 1).
void decode565(uint32_t p_color, float* r_rgba) {
  r_rgba[0] = static_cast<float>((p_color >> 11) & 31u) / 31.0f;
  r_rgba[1] = static_cast<float>((p_color >> 5) & 63u) / 63.0f;
  r_rgba[2] = static_cast<float>(p_color & 31u) / 31.0f;
  r_rgba[3] = 1.0f;
}

// The 8-byte colour part: two 5-6-5 endpoints and 2-bit indices, texel 0 in the lowest bits.
// BC2 and BC3 always use the four-colour palette.
void decodeColorPart(const uint8_t* p_block, bool p_alwaysFourColors, float* r_texels) {
  const uint32_t c0 = p_block[0] | (uint32_t(p_block[1]) << 8);
  const uint32_t c1 = p_block[2] | (uint32_t(p_block[3]) << 8);
  float palette[4][4];
  decode565(c0, palette[0]);
  decode565(c1, palette[1]);
  // The raw 16-bit order of the endpoints chooses the palette, so they must not be swapped or
  // sorted. Equal endpoints take the three-colour branch unless p_alwaysFourColors is set.
  if (c1 < c0 || p_alwaysFourColors) {
    for (int k = 0; k < 3; ++k) {
      palette[2][k] = (2.0f * palette[0][k] + palette[1][k]) / 3.0f;
      palette[3][k] = (palette[0][k] + 2.0f * palette[1][k]) / 3.0f;
    }
    palette[2][3] = palette[3][3] = 1.0f;
  } else {
    for (int k = 0; k < 3; ++k) palette[2][k] = (palette[0][k] + palette[1][k]) * 0.5f;
    palette[2][3] = 1.0f;
    // Index 3 is transparent black here, the one way a BC1 texel gets an alpha other than 1.
    palette[3][0] = palette[3][1] = palette[3][2] = palette[3][3] = 0.0f;
  }
  const uint32_t indices = p_block[4] | (uint32_t(p_block[5]) << 8) | (uint32_t(p_block[6]) << 16) |
                           (uint32_t(p_block[7]) << 24);
  for (uint32_t t = 0; t < 16; ++t) {
    const float* entry = palette[(indices >> (2 * t)) & 3u];
    // Alpha is written too, so the BC2 and BC3 alpha decoders have to run after this or their
    // result is lost.
    for (int k = 0; k < 4; ++k) r_texels[4 * t + k] = entry[k];
  }
}

void decodeExplicitAlpha(const uint8_t* p_block, float* r_texels) {
  for (uint32_t t = 0; t < 16; ++t) {
    // Two texels share a byte, the even one in the low half: texel 5 is the high half of byte 2.
    const uint32_t value = (p_block[t / 2] >> (4 * (t & 1))) & 15u;
    r_texels[4 * t + 3] = static_cast<float>(value) / 15.0f;
  }
}

void decodeInterpolatedAlpha(const uint8_t* p_block, float* r_texels) {
  const float a0 = static_cast<float>(p_block[0]) / 255.0f;
  const float a1 = static_cast<float>(p_block[1]) / 255.0f;
  float palette[8];
  palette[0] = a0;
  palette[1] = a1;
  // With the larger byte first, six values lie between the endpoints: bytes 70 and 0 give
  // palette[2] = 60/255 and palette[7] = 10/255. Otherwise, equal bytes included, four do, and the
  // last two entries are exactly 0 and 1.
  if (p_block[0] > p_block[1]) {
    for (int i = 1; i <= 6; ++i) palette[i + 1] = (static_cast<float>(7 - i) * a0 + static_cast<float>(i) * a1) / 7.0f;
  } else {
    for (int i = 1; i <= 4; ++i) palette[i + 1] = (static_cast<float>(5 - i) * a0 + static_cast<float>(i) * a1) / 5.0f;
    palette[6] = 0.0f;
    palette[7] = 1.0f;
  }
  // Sixteen 3-bit indices fill 48 bits, hence the 64-bit integer; texel 5 takes bits 15 to 17,
  // which straddle two bytes.
  uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= uint64_t(p_block[2 + i]) << (8 * i);
  for (uint32_t t = 0; t < 16; ++t) r_texels[4 * t + 3] = palette[(indices >> (3 * t)) & 7u];
}

}  // namespace

bool decodeColorBlock(uint32_t p_format, const uint8_t* p_block, float* r_texels) {
  switch (p_format) {
    case cpr::BC1:
      decodeColorPart(p_block, false, r_texels);
      return true;
    case cpr::BC2:
      decodeColorPart(p_block + 8, true, r_texels);
      decodeExplicitAlpha(p_block, r_texels);
      return true;
    case cpr::BC3:
      decodeColorPart(p_block + 8, true, r_texels);
      decodeInterpolatedAlpha(p_block, r_texels);
      return true;
    case cpr::BC4:
    case cpr::BC5:
      // The interpolated-alpha coding of each channel, decoded into alpha and moved over.
      for (uint32_t c = 0; c < (p_format == cpr::BC5 ? 2u : 1u); ++c) {
        decodeInterpolatedAlpha(p_block + 8 * c, r_texels);
        for (uint32_t t = 0; t < 16; ++t) r_texels[4 * t + c] = r_texels[4 * t + 3];
      }
      // Alpha served as scratch and still holds the last decoded channel, so it is set to 1 only
      // after the copies above.
      for (uint32_t t = 0; t < 16; ++t) {
        if (p_format == cpr::BC4) r_texels[4 * t + 1] = 0.0f;
        r_texels[4 * t + 2] = 0.0f;
        r_texels[4 * t + 3] = 1.0f;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace orvo
