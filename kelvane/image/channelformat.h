// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The storage of a layer buffer, effect buffer or project map in GPU-independent terms: bits
// per channel, channel count, float and sRGB flags. Converts to and from pixel formats and into
// a texture description. Buffer pools key their free lists by these records, so they compare
// and order field by field.
#pragma once

#include <compare>
#include <cstdint>

#include "cpr/pixelformat.h"
#include "cpr/texture.h"

namespace orvo {

// Whether a pixel format counts as low precision for layer buffers: false for the 16- and
// 32-bit formats (RGBA16, the float formats, RGB10_A2, R16, RG16, R11G11B10_FLOAT), true for
// every other code, depth formats and codes past the table included. Only the low eight bits
// of the code count. The compositor dithers where a copy goes from high to low precision.
bool isLowPrecisionFormat(uint32_t p_format);

struct ChannelFormat {
  ChannelFormat() = default;
  // Every flag cleared, then channels and bits from the pixel format; with p_uncompressed a
  // block-compressed format is read as its uncompressed counterpart (BC1 and BC4 as R8, BC2 and
  // BC5 as RG8, BC3 as BGRA8, BC6H and BC7 as RGBA_FLOAT16). Input maps are built this way.
  ChannelFormat(uint8_t p_format, bool p_uncompressed);

  bool sRGB = false;        // a hardware sRGB format is wanted
  bool manualSRGB = false;  // values are sRGB-encoded in a format without an sRGB variant
  int32_t bitsPerChannel = 8;  // 4 (block-compressed BC4/BC5), 8, 16 or 32
  int32_t channelCount = 4;    // 0-4
  bool leftHandedNormals = false;  // set for normal channels stored left-handed
  bool isFloat = false;

  // Sets channelCount, bitsPerChannel and isFloat from a pixel format (formats without a
  // channel description give 0 channels and 0 bits); the other fields stay as they are.
  void setFromTextureFormat(uint32_t p_format);
  // The pixel format holding these channels, or cpr::PIXEL_FORMAT_NONE. Three channels are
  // stored in the four-channel format.
  uint32_t toTextureFormat() const;
  // A texture description of this format and size: sRGB as the record says, render-target and
  // load/store access except for BC4 and BC5, the given sampler; with p_withMips mip generation
  // is allowed and the mip count is the full chain for the size.
  cpr::TextureDesc makeTextureDesc(uint32_t p_width, uint32_t p_height, bool p_withMips,
                                   const cpr::SamplerDesc& p_sampler) const;

  auto operator<=>(const ChannelFormat&) const = default;
};

}  // namespace orvo
