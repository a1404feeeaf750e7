// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/tgafile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

constexpr const char* kUnderstandError = "cannot understand this TGA file";

enum TgaType : uint8_t {
  TGA_COLOR_MAPPED = 1,
  TGA_TRUE_COLOR = 2,
  TGA_GREY = 3,
  TGA_RLE_COLOR_MAPPED = 9,
  TGA_RLE_TRUE_COLOR = 10,
  TGA_RLE_GREY = 11,
};

struct TgaHeader {
  uint8_t idLength;
  uint8_t colorMapType;
  uint8_t imageType;
  uint16_t firstEntry;
  uint16_t colorMapLength;
  uint8_t colorMapBits;
  uint16_t width;
  uint16_t height;
  uint8_t bitsPerPixel;
  uint8_t descriptor;
};

bool isAcceptedHeader(const TgaHeader& h) {
  if (h.width == 0 || h.height == 0) return false;
  if (h.bitsPerPixel != 8 && h.bitsPerPixel != 16 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32) return false;
  if (h.imageType == TGA_COLOR_MAPPED || h.imageType == TGA_RLE_COLOR_MAPPED) {
    return h.colorMapType == 1 && h.colorMapLength <= 256 && h.firstEntry <= 255 && h.bitsPerPixel == 8 &&
           (h.colorMapBits == 8 || h.colorMapBits == 24 || h.colorMapBits == 32);
  }
  return h.imageType == TGA_TRUE_COLOR || h.imageType == TGA_GREY || h.imageType == TGA_RLE_TRUE_COLOR ||
         h.imageType == TGA_RLE_GREY;
}

// Turns one stored pixel into the image's pixel (one byte for R8 images, B, G, R, A bytes
// otherwise).
struct PixelConverter {
  uint32_t storedBytes = 1;
  bool colorMapped = false;
  bool greyMap = false;      // an 8-bit map: entries are grey levels, the image is R8
  bool greyAlpha = false;    // 16-bit grey: a grey byte then an alpha byte, into BGRA8
  uint8_t firstEntry = 0;
  uint8_t map[256][4] = {};  // B, G, R, A per entry; unused entries stay 0

  void convert(const uint8_t* p_in, uint8_t* r_out) const {
    if (colorMapped) {
      // Indices below the first entry take the first entry.
      const int entry = std::max(int(p_in[0]) - int(firstEntry), 0);
      if (greyMap) {
        r_out[0] = map[entry][0];
      } else {
        std::memcpy(r_out, map[entry], 4);
      }
      return;
    }
    if (greyAlpha) {
      r_out[0] = r_out[1] = r_out[2] = p_in[0];
      r_out[3] = p_in[1];
      return;
    }
    switch (storedBytes) {
      case 1:
        r_out[0] = p_in[0];
        break;
      case 2: {
        // Five bits per channel: the top three bits are repeated below so that 31 gives 255.
        // Bit 15 is an attribute bit, not alpha.
        const uint32_t v = readLE16(p_in);
        r_out[0] = uint8_t((v & 31) << 3 | ((v >> 2) & 7));
        r_out[1] = uint8_t(((v >> 5) & 31) << 3 | ((v >> 7) & 7));
        r_out[2] = uint8_t(((v >> 10) & 31) << 3 | ((v >> 12) & 7));
        r_out[3] = 255;
        break;
      }
      case 3:
        r_out[0] = p_in[0];
        r_out[1] = p_in[1];
        r_out[2] = p_in[2];
        r_out[3] = 255;
        break;
      default:
        std::memcpy(r_out, p_in, 4);
        break;
    }
  }
};

}  // namespace

ImageHandle readTGA(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};

  uint8_t raw[18];
  if (p_stream.read(raw, 18) != 18) {
    imageFileError("%s", kUnderstandError);
    return {};
  }
  TgaHeader h;
  h.idLength = raw[0];
  h.colorMapType = raw[1];
  h.imageType = raw[2];
  h.firstEntry = readLE16(raw + 3);
  h.colorMapLength = readLE16(raw + 5);
  h.colorMapBits = raw[7];
  h.width = readLE16(raw + 12);
  h.height = readLE16(raw + 14);
  h.bitsPerPixel = raw[16];
  h.descriptor = raw[17];
  if (!isAcceptedHeader(h)) {
    imageFileError("%s", kUnderstandError);
    return {};
  }
  if (!checkImageSides("TGA", kUnderstandError, h.width, h.height)) return {};
  if (!p_stream.skip(h.idLength)) {
    imageFileError("%s", kUnderstandError);
    return {};
  }

  PixelConverter converter;
  converter.storedBytes = h.bitsPerPixel / 8u;
  converter.colorMapped = h.imageType == TGA_COLOR_MAPPED || h.imageType == TGA_RLE_COLOR_MAPPED;
  bool grey = h.bitsPerPixel == 8;
  if (converter.colorMapped) {
    // An 8-bit map holds grey levels; 24- and 32-bit maps hold colours, whose three colour
    // bytes (and alpha) are kept.
    converter.firstEntry = uint8_t(h.firstEntry);
    const uint32_t entryBytes = h.colorMapBits / 8u;
    uint8_t entries[256 * 4] = {};
    if (p_stream.read(entries, int64_t(h.colorMapLength) * entryBytes) != int64_t(h.colorMapLength) * entryBytes) {
      imageFileError("%s", kUnderstandError);
      return {};
    }
    for (uint32_t i = 0; i < h.colorMapLength; ++i) {
      const uint8_t* e = entries + i * entryBytes;
      uint8_t* m = converter.map[i];
      if (entryBytes == 1) {
        m[0] = m[1] = m[2] = e[0];
        m[3] = 255;
      } else {
        m[0] = e[0];
        m[1] = e[1];
        m[2] = e[2];
        m[3] = entryBytes == 4 ? e[3] : 255;
      }
    }
    grey = h.colorMapBits == 8;
    converter.greyMap = grey;
  } else if ((h.imageType == TGA_GREY || h.imageType == TGA_RLE_GREY) && h.bitsPerPixel == 16) {
    // Grey with alpha: not 5-5-5 colour whatever the bit count suggests.
    converter.greyAlpha = true;
  }
  if (!converter.colorMapped && h.colorMapType == 1) {
    // A true-colour or grey file may still carry a colour map: it is not used, but its bytes
    // come before the pixels.
    if (!p_stream.skip(int64_t(h.colorMapLength) * ((h.colorMapBits + 7) / 8))) {
      imageFileError("%s", kUnderstandError);
      return {};
    }
  }

  const uint32_t width = h.width;
  const uint32_t height = h.height;
  const uint64_t pixelCount = uint64_t(width) * height;
  const uint32_t storedBytes = converter.storedBytes;
  const bool rle = h.imageType >= TGA_RLE_COLOR_MAPPED;
  const int64_t available = bytesLeft(p_stream);
  // A file too short to hold its pixels is refused before anything is allocated: plain data
  // needs every byte, run-length data at least one packet (header and pixel) per 128 pixels.
  const uint64_t leastBytes = rle ? (pixelCount + 127) / 128 * (1 + storedBytes) : pixelCount * storedBytes;
  if (uint64_t(available) < leastBytes) {
    imageFileError("%s", kUnderstandError);
    return {};
  }

  ImageDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = grey ? cpr::R8 : cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!image) return {};
  ImageLevel& level = image->level(0, 0);
  const uint32_t outBytes = grey ? 1 : 4;
  const bool topFirst = (h.descriptor & 0x20) != 0;
  const bool rightFirst = (h.descriptor & 0x10) != 0;
  // File pixel p lands in the image row that keeps the picture bottom-up, and in the column
  // that keeps it the right way round (the first stored pixel of a row is at its right end
  // when descriptor bit 4 is set).
  auto target = [&](uint64_t p) {
    const uint64_t fileRow = p / width;
    const uint64_t row = topFirst ? height - 1 - fileRow : fileRow;
    const uint64_t column = rightFirst ? width - 1 - p % width : p % width;
    return level.data + (row * width + column) * outBytes;
  };

  std::vector<uint8_t> data;
  if (!readRemaining(p_stream, data)) {
    imageFileError("%s", kUnderstandError);
    return {};
  }
  const uint8_t* in = data.data();
  const uint8_t* end = in + data.size();

  if (!rle) {
    for (uint64_t p = 0; p < pixelCount; ++p, in += storedBytes) {
      converter.convert(in, target(p));
    }
    return image;
  }

  uint8_t pixel[4];
  for (uint64_t p = 0; p < pixelCount;) {
    if (in >= end) {
      imageFileError("%s", kUnderstandError);
      return {};
    }
    const uint8_t packet = *in++;
    const bool run = (packet & 0x80) != 0;
    const uint64_t count = std::min<uint64_t>(run ? packet - 127u : packet + 1u, pixelCount - p);
    for (uint64_t i = 0; i < count; ++i, ++p) {
      if (!run || i == 0) {
        if (end - in < int64_t(storedBytes)) {
          imageFileError("%s", kUnderstandError);
          return {};
        }
        converter.convert(in, pixel);
        in += storedBytes;
      }
      std::memcpy(target(p), pixel, outBytes);
    }
  }
  return image;
}

uint32_t tgaWritableFormat(uint32_t p_format) {
  if (p_format == cpr::BGRA8 || p_format == cpr::RGB5_A1 || p_format == cpr::R8) return p_format;
  return cpr::isSingleChannelFormat(p_format) ? cpr::R8 : cpr::BGRA8;
}

bool writeTGA(ImageHandle p_image, Stream& p_stream) {
  if (!p_stream.isOpen() || !hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  if (tgaWritableFormat(format) != format) {
    imageFileError("cannot write TGA file, image is of incompatible pixel format");
    return false;
  }
  const ImageLevel& level = p_image->level(0, 0);
  uint8_t header[18] = {};
  header[2] = format == cpr::R8 ? TGA_GREY : TGA_TRUE_COLOR;
  writeLE16(header + 12, level.width);
  writeLE16(header + 14, level.height);
  header[16] = uint8_t(cpr::bitsPerPixel(format));
  // The first row is the bottom row, as the image stores it (bit 5 clear). The low four bits
  // count the alpha bits of a pixel: readers that go by them take a 32-bit file that says 0 as
  // opaque and drop its alpha.
  header[17] = format == cpr::BGRA8 ? 8 : format == cpr::RGB5_A1 ? 1 : 0;
  const int64_t bytes = int64_t(rowBytes(level, format)) * level.height;
  return p_stream.write(header, 18) == 18 && p_stream.write(level.data, bytes) == bytes;
}

}  // namespace orvo
