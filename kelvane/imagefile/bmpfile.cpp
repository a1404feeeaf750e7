// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/bmpfile.h"

#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

constexpr const char* kInvalidError = "this file does not appear to be a valid BMP file";

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// One channel of a pixel stored under a bit mask (a 16- or 32-bit file with compression 3).
struct MaskedChannel {
  uint32_t mask = 0;
  uint32_t shift = 0;  // of the mask's lowest bit
  uint32_t bits = 0;   // from the lowest to the highest bit of the mask; 0 for no mask

  explicit MaskedChannel(uint32_t p_mask) : mask(p_mask) {
    if (!mask) return;
    shift = uint32_t(__builtin_ctz(mask));
    bits = 32 - uint32_t(__builtin_clz(mask)) - shift;
  }

  // The channel as a byte: fewer than 8 bits are repeated downwards, so that a full channel
  // gives 255 (31 of 5 bits becomes 255, as the 5-5-5 pixels without masks); more than 8 bits
  // keep their top 8.
  uint8_t byteOf(uint32_t p_pixel) const {
    const uint32_t v = (p_pixel & mask) >> shift;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    uint32_t out = 0;
    for (int at = 8 - int(bits);; at -= int(bits)) {
      out |= at >= 0 ? v << at : v >> -at;
      if (at <= 0) break;
    }
    return uint8_t(out);
  }
};

}  // namespace

ImageHandle readBMP(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};
  const int64_t start = p_stream.tell();

  // File header (14 bytes) and the info header's size.
  uint8_t header[14 + 124] = {};
  if (p_stream.read(header, 18) != 18) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  const uint32_t infoSize = readLE32(header + 14);
  // Info headers from the 40-byte form up to the 124-byte fifth version share the fields read
  // here; the 12-byte OS/2 form lays them out differently and is not read.
  if (readLE16(header) != 0x4D42 || infoSize < 40 || infoSize - 4 > 120) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  if (p_stream.read(header + 18, infoSize - 4) != int64_t(infoSize - 4)) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  const uint32_t compression = readLE32(header + 30);
  // Colour masks: inside info headers from 52 bytes on (alpha from 56), else three masks
  // after the 40-byte header.
  uint32_t masks[4] = {};
  if (compression == BI_BITFIELDS) {
    if (infoSize == 40) {
      uint8_t after[12];
      if (p_stream.read(after, 12) != 12) {
        imageFileError("%s", kInvalidError);
        return {};
      }
      for (int i = 0; i < 3; ++i) masks[i] = readLE32(after + 4 * i);
    } else {
      for (int i = 0; i < 4; ++i)
        if (40 + 4 * uint32_t(i) + 4 <= infoSize) masks[i] = readLE32(header + 14 + 40 + 4 * i);
    }
  }
  uint32_t dataOffset = readLE32(header + 10);
  const int32_t width = int32_t(readLE32(header + 18));
  const int32_t storedHeight = int32_t(readLE32(header + 22));
  const uint32_t bitCount = readLE16(header + 28);
  uint32_t colorsUsed = readLE32(header + 46);

  if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
    imageFileError("this BMP file is invalid or contains an unsupported bit depth (%i)", int(bitCount));
    return {};
  }
  // A negative height marks rows stored top-down; a negative width means nothing.
  const int64_t height = storedHeight < 0 ? -int64_t(storedHeight) : storedHeight;
  if (!checkImageSides("BMP", kInvalidError, width, height)) return {};

  uint8_t palette[256 * 4] = {};
  if (bitCount == 8) {
    if (colorsUsed > 256) {
      imageFileError("invalid BMP color table length");
      return {};
    }
    if (colorsUsed == 0) colorsUsed = 256;
    // The palette follows the info header; a short palette leaves the rest black.
    p_stream.read(palette, int64_t(colorsUsed) * 4);
    // Some writers give the end of the info header as the pixel data offset, as if there were
    // no palette: the pixels follow the palette (as Pillow reads such files).
    if (dataOffset == 14 + infoSize) dataOffset += colorsUsed * 4;
  }

  // Bit masks describe 16- and 32-bit pixels only.
  const bool masked = compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32);
  if (compression != BI_RGB && !masked) {
    imageFileError("compression mode '%i' in this BMP file is not supported", int(compression));
    return {};
  }

  // Rows are padded to four bytes. Every row must be present, the last one's padding aside.
  const uint64_t pixelBytes = bitCount / 8u;
  const uint64_t fileRowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
  const uint64_t dataBytes = fileRowBytes * uint64_t(height - 1) + uint64_t(width) * pixelBytes;
  if (!p_stream.seek(start + int64_t(dataOffset))) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  const uint64_t present = uint64_t(bytesLeft(p_stream));
  if (present < dataBytes) {
    imageFileError("this BMP file is truncated: its %u x %u pixels need %llu bytes, the file holds %llu",
                   unsigned(width), unsigned(height), (unsigned long long)dataBytes, (unsigned long long)present);
    return {};
  }

  ImageDesc desc;
  desc.width = uint32_t(width);
  desc.height = uint32_t(height);
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!image) return {};
  ImageLevel& level = image->level(0, 0);

  const MaskedChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

  std::vector<uint8_t> row(fileRowBytes);
  for (int64_t fileRow = 0; fileRow < height; ++fileRow) {
    p_stream.read(row.data(), int64_t(fileRowBytes));
    // Bottom-up files store the bottom row first, like the image; top-down files the top row.
    const int64_t imageRow = storedHeight < 0 ? height - 1 - fileRow : fileRow;
    uint8_t* out = level.data + size_t(imageRow) * size_t(width) * 4;
    const uint8_t* in = row.data();
    if (masked) {
      // Without an alpha mask the picture is opaque.
      for (int32_t x = 0; x < width; ++x, out += 4, in += pixelBytes) {
        const uint32_t v = bitCount == 32 ? readLE32(in) : readLE16(in);
        out[0] = blue.byteOf(v);
        out[1] = green.byteOf(v);
        out[2] = red.byteOf(v);
        out[3] = alpha.bits ? alpha.byteOf(v) : 255;
      }
      continue;
    }
    for (int32_t x = 0; x < width; ++x, out += 4) {
      switch (bitCount) {
        case 32:
          std::memcpy(out, in, 4);
          in += 4;
          break;
        case 24:
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
          out[3] = 255;
          in += 3;
          break;
        case 16: {
          // 5-5-5 with the top three bits repeated below, so that 31 gives 255. Without
          // colour masks bit 15 is unused padding: the pixel is opaque.
          const uint32_t v = readLE16(in);
          out[0] = uint8_t((v & 31) << 3 | ((v >> 2) & 7));
          out[1] = uint8_t(((v >> 5) & 31) << 3 | ((v >> 7) & 7));
          out[2] = uint8_t(((v >> 10) & 31) << 3 | ((v >> 12) & 7));
          out[3] = 255;
          in += 2;
          break;
        }
        default: {
          const uint8_t* entry = palette + size_t(*in++) * 4;
          out[0] = entry[0];
          out[1] = entry[1];
          out[2] = entry[2];
          out[3] = 255;
          break;
        }
      }
    }
  }
  if (bitCount == 32 && !masked) {
    // Without colour masks the fourth byte of a pixel is unused: writers that mean no alpha
    // leave it 0, others store alpha there. Alpha 0 throughout is such padding, not a picture
    // that is transparent everywhere.
    const size_t count = size_t(width) * size_t(height);
    bool anyAlpha = false;
    for (size_t i = 0; i < count && !anyAlpha; ++i) anyAlpha = level.data[i * 4 + 3] != 0;
    if (!anyAlpha)
      for (size_t i = 0; i < count; ++i) level.data[i * 4 + 3] = 255;
  }
  return image;
}

}  // namespace orvo
