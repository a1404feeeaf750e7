// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/ddsfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bc/blockcompressionjobs.h"
#include "core/log.h"
#include "core/stream.h"
#include "image/blockdecode.h"
#include "image/imageops.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

constexpr const char* kInvalidError = "invalid dds file";

constexpr uint32_t fourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kMagic = fourCC('D', 'D', 'S', ' ');
constexpr uint32_t kDX10 = fourCC('D', 'X', '1', '0');

// Pixel-format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;

// Header flags: which fields are set.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_DEPTH = 0x800000;

constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;

constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
// All six faces present.
constexpr uint32_t DDSCAPS2_CUBEMAP_FACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// Resource dimension and the cube flag of the DX10 extension header.
constexpr uint32_t DDS_DIMENSION_TEXTURE2D = 3;
constexpr uint32_t DDS_RESOURCE_MISC_TEXTURECUBE = 0x4;

// DXGI format codes of the DX10 extension header that are read or written.
enum DXGIFormat : uint32_t {
  DXGI_R32G32B32A32_FLOAT = 2,
  DXGI_R16G16B16A16_FLOAT = 10,
  DXGI_R16G16B16A16_UNORM = 11,
  DXGI_R32G32_FLOAT = 16,
  DXGI_R10G10B10A2_UNORM = 24,
  DXGI_R11G11B10_FLOAT = 26,
  DXGI_R8G8B8A8_UNORM = 28,
  DXGI_R8G8B8A8_UNORM_SRGB = 29,
  DXGI_R16G16_FLOAT = 34,
  DXGI_R16G16_UNORM = 35,
  DXGI_R32_FLOAT = 41,
  DXGI_R8G8_UNORM = 49,
  DXGI_R16_FLOAT = 54,
  DXGI_R16_UNORM = 56,
  DXGI_R8_UNORM = 61,
  DXGI_BC1_UNORM = 71,
  DXGI_BC1_UNORM_SRGB = 72,
  DXGI_BC2_UNORM = 74,
  DXGI_BC2_UNORM_SRGB = 75,
  DXGI_BC3_UNORM = 77,
  DXGI_BC3_UNORM_SRGB = 78,
  DXGI_BC4_UNORM = 80,
  DXGI_BC5_UNORM = 83,
  DXGI_B5G5R5A1_UNORM = 86,
  DXGI_B8G8R8A8_UNORM = 87,
  DXGI_B8G8R8A8_UNORM_SRGB = 91,
  DXGI_BC6H_UF16 = 95,
  DXGI_BC7_UNORM = 98,
  DXGI_BC7_UNORM_SRGB = 99,
};

// Numeric (Direct3D 9) format codes stored in the four-character field.
enum D3DFormat : uint32_t {
  D3DFMT_A16B16G16R16 = 36,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_L16 = 81,
  D3DFMT_R16F = 111,
  D3DFMT_G16R16F = 112,
  D3DFMT_A16B16G16R16F = 113,
  D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
};

// Offsets inside the 124-byte header.
enum : uint32_t {
  H_SIZE = 0,
  H_FLAGS = 4,
  H_HEIGHT = 8,
  H_WIDTH = 12,
  H_PITCH = 16,
  H_DEPTH = 20,
  H_MIPS = 24,
  H_PF_SIZE = 72,
  H_PF_FLAGS = 76,
  H_PF_FOURCC = 80,
  H_PF_BITS = 84,
  H_PF_RMASK = 88,
  H_PF_GMASK = 92,
  H_PF_BMASK = 96,
  H_PF_AMASK = 100,
  H_CAPS = 104,
  H_CAPS2 = 108,
};

constexpr uint32_t kNoFormat = cpr::PIXEL_FORMAT_NONE;

uint32_t formatFromDXGI(uint32_t p_dxgi) {
  switch (p_dxgi) {
    case DXGI_R32G32B32A32_FLOAT: return cpr::RGBA_FLOAT32;
    case DXGI_R16G16B16A16_FLOAT: return cpr::RGBA_FLOAT16;
    case DXGI_R16G16B16A16_UNORM: return cpr::RGBA16;
    case DXGI_R32G32_FLOAT: return cpr::RG_FLOAT32;
    case DXGI_R10G10B10A2_UNORM: return cpr::RGB10_A2;
    case DXGI_R11G11B10_FLOAT: return cpr::R11G11B10_FLOAT;
    case DXGI_R16G16_FLOAT: return cpr::RG_FLOAT16;
    case DXGI_R16G16_UNORM: return cpr::RG16;
    case DXGI_R32_FLOAT: return cpr::R_FLOAT32;
    case DXGI_R8G8_UNORM: return cpr::RG8;
    case DXGI_R16_FLOAT: return cpr::R_FLOAT16;
    case DXGI_R16_UNORM: return cpr::R16;
    case DXGI_R8_UNORM: return cpr::R8;
    case DXGI_BC1_UNORM: case DXGI_BC1_UNORM_SRGB: return cpr::BC1;
    case DXGI_BC2_UNORM: case DXGI_BC2_UNORM_SRGB: return cpr::BC2;
    case DXGI_BC3_UNORM: case DXGI_BC3_UNORM_SRGB: return cpr::BC3;
    case DXGI_BC4_UNORM: return cpr::BC4;
    case DXGI_BC5_UNORM: return cpr::BC5;
    case DXGI_B5G5R5A1_UNORM: return cpr::RGB5_A1;
    case DXGI_B8G8R8A8_UNORM: case DXGI_B8G8R8A8_UNORM_SRGB: return cpr::BGRA8;
    case DXGI_BC6H_UF16: return cpr::BC6H;
    case DXGI_BC7_UNORM: case DXGI_BC7_UNORM_SRGB: return cpr::BC7;
    default: return kNoFormat;
  }
}

uint32_t formatFromFourCC(uint32_t p_code) {
  switch (p_code) {
    case fourCC('D', 'X', 'T', '1'): return cpr::BC1;
    case fourCC('D', 'X', 'T', '2'): case fourCC('D', 'X', 'T', '3'): return cpr::BC2;
    case fourCC('D', 'X', 'T', '4'): case fourCC('D', 'X', 'T', '5'): return cpr::BC3;
    case fourCC('A', 'T', 'I', '1'): case fourCC('B', 'C', '4', 'U'): return cpr::BC4;
    case fourCC('A', 'T', 'I', '2'): case fourCC('B', 'C', '5', 'U'): return cpr::BC5;
    case D3DFMT_A16B16G16R16: return cpr::RGBA16;
    case D3DFMT_L8: return cpr::R8;
    case D3DFMT_A8L8: return cpr::RG8;
    case D3DFMT_L16: return cpr::R16;
    case D3DFMT_R16F: return cpr::R_FLOAT16;
    case D3DFMT_G16R16F: return cpr::RG_FLOAT16;
    case D3DFMT_A16B16G16R16F: return cpr::RGBA_FLOAT16;
    case D3DFMT_R32F: return cpr::R_FLOAT32;
    case D3DFMT_G32R32F: return cpr::RG_FLOAT32;
    case D3DFMT_A32B32G32R32F: return cpr::RGBA_FLOAT32;
    default: return kNoFormat;
  }
}

bool isSRGBFromDXGI(uint32_t p_dxgi) {
  switch (p_dxgi) {
    case DXGI_R8G8B8A8_UNORM_SRGB: case DXGI_BC1_UNORM_SRGB: case DXGI_BC2_UNORM_SRGB: case DXGI_BC3_UNORM_SRGB:
    case DXGI_B8G8R8A8_UNORM_SRGB: case DXGI_BC7_UNORM_SRGB:
      return true;
    default: return false;
  }
}

struct Recognised {
  uint32_t format = kNoFormat;
  bool swapRedBlue = false;  // red in the low byte (colour masks, DXGI R8G8B8A8)
  bool threeBytes = false;   // 24-bit pixels, expanded to BGRA8
  bool fourBitPairs = false; // A4L4: one byte a pixel, luminance in the low and alpha in the high nibble
  bool opaque = false;       // 32-bit colour masks without an alpha mask: the fourth byte is unused
  bool srgb = false;         // a DXGI sRGB format
};

Recognised recognise(const uint8_t* p_header, uint32_t p_dxgi) {
  Recognised r;
  const uint32_t flags = readLE32(p_header + H_PF_FLAGS);
  const uint32_t bits = readLE32(p_header + H_PF_BITS);
  const uint32_t red = readLE32(p_header + H_PF_RMASK);
  const uint32_t green = readLE32(p_header + H_PF_GMASK);
  const uint32_t blue = readLE32(p_header + H_PF_BMASK);
  const uint32_t alpha = readLE32(p_header + H_PF_AMASK);
  if (flags & DDPF_RGB) {
    if (bits == 32 && green == 0xFF00 && (alpha == 0xFF000000u || alpha == 0)) {
      r.opaque = alpha == 0;
      if (red == 0xFF0000 && blue == 0xFF) {
        r.format = cpr::BGRA8;
      } else if (red == 0xFF && blue == 0xFF0000) {
        r.format = cpr::BGRA8;
        r.swapRedBlue = true;
      }
    } else if (bits == 24 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF && alpha == 0) {
      r.format = cpr::BGRA8;
      r.threeBytes = true;
    }
    return r;
  }
  if (flags & DDPF_LUMINANCE) {
    const bool withAlpha = (flags & (DDPF_ALPHA | DDPF_ALPHAPIXELS)) != 0 && alpha != 0;
    if (bits == 8 && withAlpha && red == 0x0F && alpha == 0xF0) {
      // Four bits of luminance and four of alpha (A4L4): widened to the two channels of A8L8.
      r.format = cpr::RG8;
      r.fourBitPairs = true;
    } else if (bits == 8 && !withAlpha) {
      r.format = cpr::R8;
    }
    // Luminance with alpha: files mark it with either alpha flag.
    if (bits == 16 && (flags & (DDPF_ALPHA | DDPF_ALPHAPIXELS))) r.format = cpr::RG8;
    return r;
  }
  if (flags & DDPF_FOURCC) {
    const uint32_t code = readLE32(p_header + H_PF_FOURCC);
    if (code != kDX10) {
      r.format = formatFromFourCC(code);
    } else if (p_dxgi == DXGI_R8G8B8A8_UNORM || p_dxgi == DXGI_R8G8B8A8_UNORM_SRGB) {
      // Bytes R, G, B, A: BGRA8 with red and blue exchanged.
      r.format = cpr::BGRA8;
      r.swapRedBlue = true;
    } else {
      r.format = formatFromDXGI(p_dxgi);
    }
    r.srgb = code == kDX10 && isSRGBFromDXGI(p_dxgi);
  }
  return r;
}

// Whether a BC1-BC5 image has a level whose last block row is partly filled while other block
// rows lie above it: turning such a level upside down moves rows across block boundaries,
// which reordering whole blocks cannot do.
bool blocksNeedDecodedFlip(const ImageHandle& p_image) {
  const uint32_t format = p_image->format();
  if (format != cpr::BC1 && format != cpr::BC2 && format != cpr::BC3 && format != cpr::BC4 && format != cpr::BC5)
    return false;
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    const uint32_t height = p_image->levels()[i].height;
    if (height > 4 && height % 4 != 0) return true;
  }
  return false;
}

// The pixels of a BC1-BC5 image in the same row order: BGRA8 for BC1-BC3, R8 for BC4, RG8 for
// BC5 (every layer and level). Empty when out of memory.
ImageHandle decodeBlockImage(const ImageHandle& p_image) {
  const uint32_t format = p_image->format();
  if (format != cpr::BC4 && format != cpr::BC5) return convertImageFormat(p_image, cpr::BGRA8);
  const uint32_t channels = format == cpr::BC4 ? 1 : 2;
  ImageDesc desc = p_image->desc();
  desc.format = uint8_t(format == cpr::BC4 ? cpr::R8 : cpr::RG8);
  ImageHandle result = createImageWithMips(desc);
  if (!hasLevels(result)) return {};
  float texels[64];
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    const ImageLevel& source = p_image->levels()[i];
    ImageLevel& target = result->levels()[i];
    const uint32_t blocksX = (source.width + 3) / 4, blocksY = (source.height + 3) / 4;
    const uint8_t* block = source.data;
    for (uint32_t z = 0; z < source.depth; ++z) {
      uint8_t* slice = target.data + size_t(z) * source.width * source.height * channels;
      for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx, block += 8 * channels) {
          decodeColorBlock(format, block, texels);
          for (uint32_t t = 0; t < 16; ++t) {
            const uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
            if (x >= source.width || y >= source.height) continue;
            for (uint32_t c = 0; c < channels; ++c)
              slice[(size_t(y) * source.width + x) * channels + c] = uint8_t(texels[4 * t + c] * 255.0f + 0.5f);
          }
        }
      }
    }
  }
  return result;
}

// The blocks of a BC4 or BC5 image re-encoded top row first, as DDS files hold them, for an
// image that blocksNeedDecodedFlip: its blocks hold the picture from its bottom row with the
// unused rows above its top, so upside down they would put those rows at the file's top. The
// pixels are decoded, turned and encoded again, on the calling thread (a writer may run on a
// worker of the job queue). Empty for BC1-BC3, which have no encoder here, or out of memory.
ImageHandle topFirstBlocks(const ImageHandle& p_image) {
  const uint32_t format = p_image->format();
  if (format != cpr::BC4 && format != cpr::BC5) return {};
  ImageHandle pixels = decodeBlockImage(p_image);
  if (!pixels || !flipImageVertical(pixels)) return {};
  ImageHandle blocks = createImageWithMips(p_image->desc());
  if (!hasLevels(blocks)) return {};
  BlockRowCursor cursor(pixels.get());
  SmartReference<BC4or5Job> job = makeReference<BC4or5Job>(pixels, blocks, &cursor);
  job->run();
  return blocks;
}

}  // namespace

ImageHandle readDDS(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};
  uint8_t magic[4];
  if (p_stream.read(magic, 4) != 4 || readLE32(magic) != kMagic) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  uint8_t header[124];
  if (p_stream.read(header, 124) != 124 || readLE32(header + H_SIZE) != 124) {
    imageFileError("header size mismatch; invalid dds file");
    return {};
  }
  if (readLE32(header + H_PF_SIZE) != 32) {
    imageFileError("pixelformat header size mismatch; invalid dds file");
    return {};
  }
  uint32_t dxgi = 0;
  if ((readLE32(header + H_PF_FLAGS) & DDPF_FOURCC) && readLE32(header + H_PF_FOURCC) == kDX10) {
    uint8_t extension[20];
    if (p_stream.read(extension, 20) != 20) {
      imageFileError("%s", kInvalidError);
      return {};
    }
    dxgi = readLE32(extension);
  }

  const Recognised pixel = recognise(header, dxgi);
  if (pixel.format == kNoFormat) {
    imageFileError("Unsupported DDS data format.");
    return {};
  }

  const uint32_t width = readLE32(header + H_WIDTH);
  const uint32_t height = readLE32(header + H_HEIGHT);
  uint32_t depth = readLE32(header + H_DEPTH);
  if (depth == 0) depth = 1;
  if (!checkImageSides("DDS", kInvalidError, width, height, depth)) return {};
  uint32_t mips = readLE32(header + H_MIPS) & 0xFF;
  if (mips == 0) mips = 1;
  // A count beyond the full chain names levels that cannot exist; the image gets exactly the
  // levels the file holds, so none is left unread.
  const uint32_t chain = fullMipChainLength(width, height, depth);
  if (mips > chain) mips = chain;
  const uint32_t layers = (readLE32(header + H_CAPS2) & DDSCAPS2_CUBEMAP) ? 6 : 1;

  // Every level must be in the file before anything is allocated.
  const uint32_t storedFormat = pixel.format;
  uint64_t needed = 0;
  for (uint32_t mip = 0; mip < mips; ++mip) {
    const uint32_t w = std::max(width >> mip, 1u), h = std::max(height >> mip, 1u), d = std::max(depth >> mip, 1u);
    uint64_t bytes = 0;
    if (pixel.threeBytes || pixel.fourBitPairs) {
      bytes = uint64_t(w) * h * d * (pixel.threeBytes ? 3 : 1);
    } else if (!computeLevelByteSize(storedFormat, w, h, d, bytes)) {
      imageFileError("%s", kInvalidError);
      return {};
    }
    needed += bytes * layers;
  }
  if (uint64_t(bytesLeft(p_stream)) < needed) {
    imageFileError("%s", kInvalidError);
    return {};
  }

  ImageDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  desc.layers = uint16_t(layers);
  desc.mipCount = uint8_t(mips);
  desc.format = uint8_t(pixel.format);
  ImageHandle image = createImageWithMips(desc);
  if (!image) return {};
  image->setSRGB(pixel.srgb);

  for (uint32_t layer = 0; layer < layers; ++layer) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      ImageLevel& level = image->level(layer, mip);
      if (pixel.fourBitPairs) {
        // One byte a pixel into the start of the level, widened in place from the last pixel
        // to the first; each nibble n becomes 17 n.
        const size_t count = size_t(level.width) * level.height * level.depth;
        p_stream.read(level.data, int64_t(count));
        for (size_t i = count; i-- > 0;) {
          const uint8_t v = level.data[i];
          level.data[2 * i] = uint8_t((v & 0x0F) * 17);
          level.data[2 * i + 1] = uint8_t((v >> 4) * 17);
        }
        continue;
      }
      if (!pixel.threeBytes) {
        p_stream.read(level.data, int64_t(level.byteSize));
        continue;
      }
      // Three bytes per pixel into the start of the level, widened in place from the last
      // pixel to the first.
      const size_t count = size_t(level.width) * level.height * level.depth;
      p_stream.read(level.data, int64_t(count) * 3);
      for (size_t i = count; i-- > 0;) {
        uint8_t* out = level.data + i * 4;
        const uint8_t* in = level.data + i * 3;
        const uint8_t b = in[0], g = in[1], r = in[2];
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = 255;
      }
    }
  }
  if (pixel.swapRedBlue) {
    for (uint32_t i = 0, n = image->levelCount(); i < n; ++i) {
      ImageLevel& level = image->levels()[i];
      for (uint64_t at = 0; at + 4 <= level.byteSize; at += 4) std::swap(level.data[at], level.data[at + 2]);
    }
  }
  if (pixel.opaque) {
    for (uint32_t i = 0, n = image->levelCount(); i < n; ++i) {
      ImageLevel& level = image->levels()[i];
      for (uint64_t at = 0; at + 4 <= level.byteSize; at += 4) level.data[at + 3] = 255;
    }
  }
  // Top-down file order to bottom-up image order; BC6H and BC7 stay in file order. Blocks of
  // a level whose height is no multiple of 4 cover the picture from its top row, the unused
  // rows of the last block row at the bottom; upside down those rows would come first, so
  // such an image is decoded and its rows turned instead.
  if (blocksNeedDecodedFlip(image)) {
    image = decodeBlockImage(image);
    if (!image) {
      imageFileError("cannot read DDS file (out of memory)");
      return {};
    }
    image->setSRGB(pixel.srgb);
  }
  flipImageVertical(image);
  return image;
}

namespace {

struct WrittenFormat {
  uint32_t flags = 0;
  uint32_t code = 0;   // four-character or numeric code
  uint32_t bits = 0;
  uint32_t dxgi = 0;   // for code "DX10"
  uint32_t masks[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

bool writtenFormat(uint32_t p_format, WrittenFormat& r) {
  auto coded = [&r](uint32_t p_code, uint32_t p_bits, uint32_t p_dxgi = 0) {
    r.flags = DDPF_FOURCC;
    r.code = p_code;
    r.bits = p_bits;
    r.dxgi = p_dxgi;
    return true;
  };
  switch (p_format) {
    case cpr::BGRA8:
      r.flags = DDPF_RGB | DDPF_ALPHAPIXELS;
      r.bits = 32;
      r.masks[0] = 0xFF0000;
      r.masks[1] = 0xFF00;
      r.masks[2] = 0xFF;
      r.masks[3] = 0xFF000000u;
      return true;
    case cpr::R8:
      r.flags = DDPF_LUMINANCE;
      r.bits = 8;
      for (uint32_t& m : r.masks) m = 0xFF;
      return true;
    case cpr::RG8:
      // Luminance with alpha, as other programs write and read two 8-bit channels (A8L8):
      // red is the luminance byte, green the alpha byte.
      r.flags = DDPF_LUMINANCE | DDPF_ALPHAPIXELS;
      r.bits = 16;
      r.masks[0] = 0xFF;
      r.masks[1] = 0;
      r.masks[2] = 0;
      r.masks[3] = 0xFF00;
      return true;
    case cpr::RGBA16: return coded(D3DFMT_A16B16G16R16, 64);
    case cpr::RGBA_FLOAT16: return coded(D3DFMT_A16B16G16R16F, 64);
    case cpr::RGBA_FLOAT32: return coded(D3DFMT_A32B32G32R32F, 128);
    case cpr::BC1: return coded(fourCC('D', 'X', 'T', '1'), 4);
    case cpr::BC2: return coded(fourCC('D', 'X', 'T', '3'), 8);
    case cpr::BC3: return coded(fourCC('D', 'X', 'T', '5'), 8);
    case cpr::BC4: return coded(fourCC('B', 'C', '4', 'U'), 4);
    case cpr::BC5: return coded(fourCC('B', 'C', '5', 'U'), 8);
    case cpr::BC6H: return coded(kDX10, 8, DXGI_BC6H_UF16);
    case cpr::BC7: return coded(kDX10, 8, DXGI_BC7_UNORM);
    case cpr::R16: return coded(D3DFMT_L16, 16);
    case cpr::R_FLOAT16: return coded(D3DFMT_R16F, 16);
    case cpr::RG_FLOAT16: return coded(D3DFMT_G16R16F, 32);
    case cpr::R_FLOAT32: return coded(D3DFMT_R32F, 32);
    case cpr::RG_FLOAT32: return coded(D3DFMT_G32R32F, 64);
    default: return false;
  }
}

bool writeAll(Stream& p_stream, const void* p_data, uint64_t p_bytes) {
  return p_stream.write(p_data, int64_t(p_bytes)) == int64_t(p_bytes);
}

}  // namespace

uint32_t ddsWritableFormat(uint32_t p_format) {
  WrittenFormat written;
  if (writtenFormat(p_format, written)) return p_format;
  if (p_format == cpr::R11G11B10_FLOAT) return cpr::RGBA_FLOAT16;
  if (p_format == cpr::RGB5_A1 || p_format == cpr::RGB10_A2 || p_format == cpr::RG16) return cpr::RGBA16;
  return p_format;  // depth formats: nothing to convert them to
}

namespace {

bool writeDDSFile(const ImageHandle& p_image, Stream& p_stream, bool p_blocksTopRowFirst) {
  if (!p_stream.isOpen() || !hasLevels(p_image)) return false;
  const ImageDesc& desc = p_image->desc();
  WrittenFormat written;
  if (!writtenFormat(desc.format, written)) {
    imageFileError("cannot write DDS file, image pixel format is not supported");
    return false;
  }
  // Blocks go out top row first: a flipped copy is written, so the caller's image (which other
  // threads may be reading) never changes. BC6H and BC7 cannot be flipped and are written as
  // stored, as are blocks already in file order.
  ImageHandle blocks;
  if (cpr::isBlockCompressedFormat(desc.format)) {
    if (p_blocksTopRowFirst || desc.format == cpr::BC6H || desc.format == cpr::BC7) {
      blocks = p_image;
    } else if (blocksNeedDecodedFlip(p_image)) {
      blocks = topFirstBlocks(p_image);
      if (!blocks) {
        imageFileError("cannot write DDS file, the %s blocks of a picture %u rows high cannot be turned",
                       cpr::pixelFormatName(desc.format), desc.height);
        return false;
      }
    } else {
      blocks = duplicateImage(p_image);
      if (!blocks || !flipImageVertical(blocks)) return false;
    }
  }
  const bool manyMips = desc.mipCount > 1;
  const bool volume = desc.depth > 1;
  const bool cube = desc.layers == 6;

  uint8_t header[4 + 124 + 20] = {};
  uint8_t* h = header + 4;
  writeLE32(header, kMagic);
  writeLE32(h + H_SIZE, 124);
  writeLE32(h + H_FLAGS, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (manyMips ? DDSD_MIPMAPCOUNT : 0) |
                             (volume ? DDSD_DEPTH : 0));
  writeLE32(h + H_HEIGHT, desc.height);
  writeLE32(h + H_WIDTH, desc.width);
  writeLE32(h + H_PITCH, uint32_t(p_image->level(0, 0).byteSize));
  writeLE32(h + H_DEPTH, volume ? desc.depth : 0);
  writeLE32(h + H_MIPS, desc.mipCount);
  writeLE32(h + H_PF_SIZE, 32);
  writeLE32(h + H_PF_FLAGS, written.flags);
  writeLE32(h + H_PF_FOURCC, written.code);
  writeLE32(h + H_PF_BITS, written.bits);
  for (int i = 0; i < 4; ++i) writeLE32(h + H_PF_RMASK + 4 * i, written.masks[i]);
  // A file of more than one surface (mips, cube faces, volume slices) is marked complex; readers
  // refuse a cube map without that mark.
  writeLE32(h + H_CAPS, manyMips           ? DDSCAPS_COMPLEX | DDSCAPS_TEXTURE | DDSCAPS_MIPMAP
                        : volume || cube   ? DDSCAPS_COMPLEX | DDSCAPS_TEXTURE
                                           : DDSCAPS_TEXTURE);
  writeLE32(h + H_CAPS2, cube ? DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_FACES : volume ? DDSCAPS2_VOLUME : 0);
  uint32_t headerBytes = 4 + 124;
  if (written.flags == DDPF_FOURCC && written.code == kDX10) {
    uint8_t* x = header + headerBytes;
    writeLE32(x, written.dxgi);
    writeLE32(x + 4, DDS_DIMENSION_TEXTURE2D);
    // The extension's own cube flag: readers of the extension take the faces from it.
    writeLE32(x + 8, cube ? DDS_RESOURCE_MISC_TEXTURECUBE : 0);
    writeLE32(x + 12, 1);  // array size: one texture, or one cube of six faces
    writeLE32(x + 16, 0);  // no alpha mode given
    headerBytes += 20;
  }
  if (!writeAll(p_stream, header, headerBytes)) return false;

  if (blocks) {
    for (uint32_t i = 0, n = blocks->levelCount(); i < n; ++i) {
      const ImageLevel& level = blocks->levels()[i];
      if (!writeAll(p_stream, level.data, level.byteSize)) return false;
    }
    return true;
  }

  // Rows go out top row first, depth slice by depth slice.
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    const ImageLevel& level = p_image->levels()[i];
    const size_t row = rowBytes(level, desc.format);
    for (uint32_t z = 0; z < level.depth; ++z) {
      const uint8_t* slice = level.data + size_t(z) * level.height * row;
      for (uint32_t y = level.height; y-- > 0;) {
        if (!writeAll(p_stream, slice + size_t(y) * row, row)) return false;
      }
    }
  }
  return true;
}

}  // namespace

bool writeDDS(ImageHandle p_image, Stream& p_stream) { return writeDDSFile(p_image, p_stream, false); }

bool writeDDSTopRowFirst(ImageHandle p_image, Stream& p_stream) { return writeDDSFile(p_image, p_stream, true); }

}  // namespace orvo
