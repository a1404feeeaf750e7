// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/channelformat.h"

namespace orvo {

bool isLowPrecisionFormat(uint32_t p_format) {
  switch (p_format & 0xffu) {
    case cpr::RGBA16:
    case cpr::RGBA_FLOAT16:
    case cpr::RGBA_FLOAT32:
    case cpr::RGB10_A2:
    case cpr::R16:
    case cpr::RG16:
    case cpr::R_FLOAT16:
    case cpr::RG_FLOAT16:
    case cpr::R_FLOAT32:
    case cpr::RG_FLOAT32:
    case cpr::R11G11B10_FLOAT:
      return false;
    // A new high-precision format has to be listed above, or it counts as low precision.
    default:
      return true;
  }
}

// The switch only swaps the format code; setFromTextureFormat then fills three fields, and the
// others keep their member defaults, so sRGB stays false. BC1 with p_uncompressed becomes R8, 1
// channel of 8 bits; without it, BC1 reaches the default case there and gives 0 channels.
ChannelFormat::ChannelFormat(uint8_t p_format, bool p_uncompressed) {
  uint32_t format = p_format;
  if (p_uncompressed) {
    switch (p_format) {
      case cpr::BC1:
      case cpr::BC4: format = cpr::R8; break;
      case cpr::BC2:
      case cpr::BC5: format = cpr::RG8; break;
      case cpr::BC3: format = cpr::BGRA8; break;
      case cpr::BC6H:
      case cpr::BC7: format = cpr::RGBA_FLOAT16; break;
      default: break;
    }
  }
  setFromTextureFormat(format);
}

void ChannelFormat::setFromTextureFormat(uint32_t p_format) {
  switch (p_format) {
    case cpr::BGRA8: channelCount = 4; bitsPerChannel = 8; isFloat = false; break;
    case cpr::RGBA16: channelCount = 4; bitsPerChannel = 16; isFloat = false; break;
    case cpr::RGBA_FLOAT16: channelCount = 4; bitsPerChannel = 16; isFloat = true; break;
    case cpr::RGBA_FLOAT32: channelCount = 4; bitsPerChannel = 32; isFloat = true; break;
    // Four bits is the storage cost per texel and channel, not a sample depth: a BC4 block spends
    // 64 bits on 16 texels, a BC5 block 128 bits on 16 texels of two channels.
    case cpr::BC4: channelCount = 1; bitsPerChannel = 4; isFloat = false; break;
    case cpr::BC5: channelCount = 2; bitsPerChannel = 4; isFloat = false; break;
    case cpr::R8: channelCount = 1; bitsPerChannel = 8; isFloat = false; break;
    case cpr::R16: channelCount = 1; bitsPerChannel = 16; isFloat = false; break;
    case cpr::RG8: channelCount = 2; bitsPerChannel = 8; isFloat = false; break;
    case cpr::RG16: channelCount = 2; bitsPerChannel = 16; isFloat = false; break;
    case cpr::R_FLOAT16: channelCount = 1; bitsPerChannel = 16; isFloat = true; break;
    case cpr::RG_FLOAT16: channelCount = 2; bitsPerChannel = 16; isFloat = true; break;
    case cpr::R_FLOAT32: channelCount = 1; bitsPerChannel = 32; isFloat = true; break;
    case cpr::RG_FLOAT32: channelCount = 2; bitsPerChannel = 32; isFloat = true; break;
    default: channelCount = 0; bitsPerChannel = 0; isFloat = false; break;
  }
}

// Near inverse of setFromTextureFormat. Three channels come back as four after a round trip, and 0
// channels match none of the flags, so they give PIXEL_FORMAT_NONE. The sRGB flags play no part;
// makeTextureDesc passes sRGB on separately.
uint32_t ChannelFormat::toTextureFormat() const {
  const bool one = channelCount == 1;
  const bool two = channelCount == 2;
  const bool many = channelCount == 3 || channelCount == 4;
  if (isFloat) {
    if (bitsPerChannel == 16) return one ? cpr::R_FLOAT16 : two ? cpr::RG_FLOAT16 : many ? cpr::RGBA_FLOAT16 : cpr::PIXEL_FORMAT_NONE;
    if (bitsPerChannel == 32) return one ? cpr::R_FLOAT32 : two ? cpr::RG_FLOAT32 : many ? cpr::RGBA_FLOAT32 : cpr::PIXEL_FORMAT_NONE;
    return cpr::PIXEL_FORMAT_NONE;
  }
  if (bitsPerChannel == 16) return one ? cpr::R16 : two ? cpr::RG16 : many ? cpr::RGBA16 : cpr::PIXEL_FORMAT_NONE;
  if (bitsPerChannel == 8) return one ? cpr::R8 : two ? cpr::RG8 : many ? cpr::BGRA8 : cpr::PIXEL_FORMAT_NONE;
  // The block formats hold one or two channels, so three or four channels at 4 bits have no
  // format.
  if (bitsPerChannel == 4) return one ? cpr::BC4 : two ? cpr::BC5 : cpr::PIXEL_FORMAT_NONE;
  return cpr::PIXEL_FORMAT_NONE;
}

cpr::TextureDesc ChannelFormat::makeTextureDesc(uint32_t p_width, uint32_t p_height, bool p_withMips,
                                                const cpr::SamplerDesc& p_sampler) const {
  cpr::TextureDesc desc;
  // Sizes must fit in 16 bits, as the casts drop anything above. A record without a matching
  // format does not fail here: the description then carries PIXEL_FORMAT_NONE.
  desc.width = static_cast<uint16_t>(p_width);
  desc.height = static_cast<uint16_t>(p_height);
  desc.format = static_cast<uint8_t>(toTextureFormat());
  desc.sRGB = sRGB ? 1 : 0;
  const bool blockFormat = desc.format == cpr::BC4 || desc.format == cpr::BC5;
  // GPUs cannot render or store into block-compressed textures, so BC4 and BC5 ask for neither
  // access.
  desc.renderTarget = blockFormat ? 0 : 1;
  desc.loadStore = blockFormat ? 0 : 1;
  desc.sampler = p_sampler;
  if (p_withMips) {
    desc.allowMipGeneration = 1;
    // 1 plus the halvings until width and height both reach 1.
    uint32_t levels = 1;
    // Works from the stored 16-bit sizes, so the count is at most 16 and fits its byte. The longer
    // side decides: 256x64 takes 8 halvings and gives 9 levels, the height staying at 1 after the
    // sixth.
    for (uint32_t w = desc.width, h = desc.height; w > 1 || h > 1; ++levels) {
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    desc.mipLevels = static_cast<uint8_t>(levels);
  }
  return desc;
}

}  // namespace orvo
