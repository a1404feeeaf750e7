// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "image/imageops.h"

#include <cstring>

#include "image/blockdecode.h"
#include "image/imageprivate.h"
#include "image/pixelformats.h"
#include "image/srgb.h"

namespace orvo {

using namespace image_detail;

namespace {

// Converts whole images between pixel formats, colour encodings, bit depths and channel orders,
// and flips them vertically, working through every layer and mip level. General conversions pair a
// pixel reader with a pixel writer that meet in RGBA floats, while common formats take direct
// integer or table paths. Format and depth changes fill a new image with the same level table,
// whereas colour space, swizzle and flip rewrite the image they are given. Support for the format
// is checked before the first pixel is written, so a refused in-place edit leaves the image as it
// was.
inline uint16_t load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

bool isDecodableBlockFormat(uint32_t p_format) {
  return p_format == cpr::BC1 || p_format == cpr::BC2 || p_format == cpr::BC3;
}

// Decodes a BC1-BC3 level block by block into the target format; texels of edge blocks
// outside the level are skipped.
void convertBlockLevel(uint32_t p_sourceFormat, const ImageLevel& p_source, ImageLevel& r_target,
                       uint32_t p_targetSize, PixelWriteFunction p_writer) {
  const uint32_t blockBytes = p_sourceFormat == cpr::BC1 ? 8 : 16;
  const uint32_t blocksX = (p_source.width + 3) / 4;
  const uint32_t blocksY = (p_source.height + 3) / 4;
  // Blocks lie one after another through all rows and depth slices, so this pointer is never
  // reset. The breaks below leave only the texel loops, and the block loop still advances past a
  // partly used block. A 5 x 5 level has 2 x 2 blocks, and the second one supplies just its first
  // column.
  const uint8_t* block = p_source.data;
  float texels[64];
  for (uint32_t z = 0; z < p_source.depth; ++z) {
    // The target is a plain format with tightly packed rows, so its slices use the true width and
    // height, not the sizes rounded up to 4.
    uint8_t* slice = r_target.data + size_t(z) * p_source.width * p_source.height * p_targetSize;
    for (uint32_t by = 0; by < blocksY; ++by) {
      for (uint32_t bx = 0; bx < blocksX; ++bx, block += blockBytes) {
        decodeColorBlock(p_sourceFormat, block, texels);
        for (uint32_t row = 0; row < 4; ++row) {
          const uint32_t y = by * 4 + row;
          if (y >= p_source.height) break;
          for (uint32_t col = 0; col < 4; ++col) {
            const uint32_t x = bx * 4 + col;
            if (x >= p_source.width) break;
            p_writer(slice + (size_t(y) * p_source.width + x) * p_targetSize, texels + 4 * (row * 4 + col), 1);
          }
        }
      }
    }
  }
}

// For 8-bit formats: the byte each colour byte becomes when read with p_reader and written
// with p_writer, computed through those very functions so the table equals the per-pixel path.
void buildByteTable(PixelReadFunction p_reader, PixelWriteFunction p_writer, uint8_t* r_table) {
  for (uint32_t v = 0; v < 256; ++v) {
    // All colour bytes get the same value, so it does not matter which channel the format stores
    // first, and out[0] alone gives the mapping. Alpha is kept at full.
    uint8_t pixel[4] = {uint8_t(v), uint8_t(v), uint8_t(v), 255};
    float rgba[4];
    p_reader(pixel, rgba, 1);
    uint8_t out[4] = {0, 0, 0, 0};
    p_writer(out, rgba, 1);
    r_table[v] = out[0];
  }
}

// Applies a byte table to the colour bytes (the first p_colorBytes of each pixel).
void applyByteTable(ImageLevel& r_level, uint32_t p_pixelSize, uint32_t p_colorBytes, const uint8_t* p_table) {
  const size_t count = levelPixelCount(r_level);
  uint8_t* p = r_level.data;
  for (size_t i = 0; i < count; ++i, p += p_pixelSize) {
    // Bytes from p_colorBytes up to the pixel size, such as BGRA8's alpha, are stepped over
    // unchanged.
    for (uint32_t k = 0; k < p_colorBytes; ++k) p[k] = p_table[p[k]];
  }
}

// Applies a 16-bit mapping to the first p_colorChannels of each pixel of p_channels.
template <class F>
void apply16(ImageLevel& r_level, uint32_t p_channels, uint32_t p_colorChannels, F p_map) {
  const size_t count = levelPixelCount(r_level);
  uint8_t* p = r_level.data;
  for (size_t i = 0; i < count; ++i, p += 2 * p_channels) {
    for (uint32_t k = 0; k < p_colorChannels; ++k) store16(p + 2 * k, p_map(load16(p + 2 * k)));
  }
}

}  // namespace

ImageHandle convertImageFormat(ImageHandle p_image, uint32_t p_format) {
  if (!hasLevels(p_image)) return ImageHandle();
  const PixelWriteFunction writer = pixelWriter(p_format, false);
  if (!writer) return ImageHandle();
  const uint32_t sourceFormat = p_image->format();
  const bool fromBlocks = isDecodableBlockFormat(sourceFormat);
  const PixelReadFunction reader = pixelReader(sourceFormat, false);
  // BC1 to BC3 are decoded by convertBlockLevel and need no pixel reader; any other source format
  // must have one.
  if (!fromBlocks && !reader) return ImageHandle();

  ImageDesc desc = p_image->desc();
  desc.format = static_cast<uint8_t>(p_format);
  // The level loop pairs source and result levels by index, so both need the same mip count.
  // createImage would turn a partial chain into a full one and break that pairing.
  ImageHandle result = createImageWithMips(desc);
  if (!result) return result;
  const uint32_t sourceSize = pixelFormatBytesPerPixel(sourceFormat);
  const uint32_t targetSize = pixelFormatBytesPerPixel(p_format);
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    const ImageLevel& source = p_image->levels()[i];
    ImageLevel& target = result->levels()[i];
    if (fromBlocks) {
      convertBlockLevel(sourceFormat, source, target, targetSize, writer);
    } else if (sourceFormat == p_format) {
      // Equal formats are copied byte for byte, which avoids a round trip through floats.
      std::memcpy(target.data, source.data, source.byteSize);
    } else {
      convertPixels(source.data, sourceSize, reader, target.data, targetSize, writer, levelPixelCount(source));
    }
  }
  return result;
}

bool sumLevelRGBAsFloats(const ImageHandle& p_image, double (&r_sums)[3]) {
  // The sums are cleared before the checks, so a caller that gets false finds zeros.
  r_sums[0] = r_sums[1] = r_sums[2] = 0.0;
  if (!hasLevels(p_image)) return false;
  const uint32_t sourceFormat = p_image->format();
  if (isDecodableBlockFormat(sourceFormat)) return false;
  const PixelWriteFunction writer = pixelWriter(cpr::RGBA_FLOAT32, false);
  const PixelReadFunction reader = pixelReader(sourceFormat, false);
  if (!writer || !reader) return false;
  const ImageLevel& level = p_image->levels()[0];
  // Width times height covers the first depth slice of level 0 in layer 0; further slices, layers
  // and mips are not summed.
  const size_t count = size_t(p_image->width()) * p_image->height();
  if (count > levelPixelCount(level)) return false;
  const uint32_t sourceSize = pixelFormatBytesPerPixel(sourceFormat);
  const auto add = [&r_sums](const float* p_texels, size_t p_n) {
    for (size_t i = 0; i < p_n; ++i)
      for (int k = 0; k < 3; ++k) r_sums[k] += p_texels[i * 4 + k];
  };
  if (sourceFormat == cpr::RGBA_FLOAT32) {
    add(reinterpret_cast<const float*>(level.data), count);
    return true;
  }
  // The texels go through the same reader and writer as convertPixels, a chunk at a time.
  float rgba[kChunkPixels * 4];
  float stored[kChunkPixels * 4];
  for (size_t done = 0; done < count;) {
    const size_t n = count - done < kChunkPixels ? count - done : kChunkPixels;
    // Each chunk is read to floats and then written as RGBA_FLOAT32, so the sums are taken over
    // the stored values, not the reader's raw output. The last chunk may be shorter: n is the
    // smaller of what is left and kChunkPixels, which is also the size of both buffers.
    reader(level.data + done * sourceSize, rgba, n);
    writer(reinterpret_cast<uint8_t*>(stored), rgba, n);
    add(stored, n);
    done += n;
  }
  return true;
}

// Rewrites all levels in place, choosing the path by format and direction. RGBA16 has an integer
// path both ways, R16, R8 and the 32-bit float formats have their own only towards linear, and
// everything else falls through to the reader and writer pair.
bool convertImageColorSpace(ImageHandle p_image, bool p_toLinear) {
  if (!hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  const uint32_t levelCount = p_image->levelCount();
  ImageLevel* levels = p_image->levels();
  const SrgbTables& tables = srgbTables();

  if (format == cpr::RGBA16) {
    for (uint32_t i = 0; i < levelCount; ++i) {
      if (p_toLinear) {
        apply16(levels[i], 4, 3, [](uint16_t v) { return srgb16ToLinear16(v); });
      } else {
        apply16(levels[i], 4, 3, [](uint16_t v) { return linear16ToSrgb16(v); });
      }
    }
    return true;
  }
  if (p_toLinear) {
    if (format == cpr::R16) {
      for (uint32_t i = 0; i < levelCount; ++i) apply16(levels[i], 1, 1, [](uint16_t v) { return srgb16ToLinear16(v); });
      return true;
    }
    if (format == cpr::R8) {
      uint8_t table[256];
      // The 16-bit linear value is cut to its high byte without rounding, so an entry of 0x37FF
      // becomes 0x37.
      for (uint32_t v = 0; v < 256; ++v) table[v] = uint8_t(tables.srgbToLinear16[v] >> 8);
      for (uint32_t i = 0; i < levelCount; ++i) applyByteTable(levels[i], 1, 1, table);
      return true;
    }
    if (format == cpr::RGBA_FLOAT32 || format == cpr::R_FLOAT32) {
      const uint32_t channels = format == cpr::RGBA_FLOAT32 ? 4 : 1;
      const uint32_t colour = format == cpr::RGBA_FLOAT32 ? 3 : 1;
      for (uint32_t i = 0; i < levelCount; ++i) {
        float* p = reinterpret_cast<float*>(levels[i].data);
        const size_t count = levelPixelCount(levels[i]);
        for (size_t k = 0; k < count; ++k, p += channels) {
          // Only the colour floats go through the curve; the fourth float of RGBA_FLOAT32 keeps
          // its value.
          for (uint32_t c = 0; c < colour; ++c) p[c] = srgbToLinearApprox(p[c]);
        }
      }
      return true;
    }
  }

  // The two flags are opposites, so the curve is applied on exactly one side: while reading when
  // going to linear, while writing when going to sRGB. Setting both would cancel the conversion
  // out.
  const PixelReadFunction reader = pixelReader(format, p_toLinear);
  const PixelWriteFunction writer = pixelWriter(format, !p_toLinear);
  if (!reader || !writer) return false;
  if (format == cpr::BGRA8 || format == cpr::RG8 || format == cpr::R8) {
    // Each colour byte maps on its own: one table instead of a curve per pixel.
    uint8_t table[256];
    buildByteTable(reader, writer, table);
    const uint32_t size = pixelFormatBytesPerPixel(format);
    // BGRA8 leaves out its alpha byte; in RG8 and R8 every byte is colour.
    const uint32_t colour = format == cpr::BGRA8 ? 3 : size;
    for (uint32_t i = 0; i < levelCount; ++i) applyByteTable(levels[i], size, colour, table);
    return true;
  }
  const uint32_t size = pixelFormatBytesPerPixel(format);
  for (uint32_t i = 0; i < levelCount; ++i) {
    // Source and target are the same memory with the same pixel size, so each pixel goes back to
    // where it was read.
    convertPixels(levels[i].data, size, reader, levels[i].data, size, writer, levelPixelCount(levels[i]));
  }
  return true;
}

ImageHandle widenImageTo16Bit(ImageHandle p_image) {
  if (!hasLevels(p_image)) return ImageHandle();
  const uint32_t format = p_image->format();
  // An image that already has 16 bits comes back as the same handle, not a copy, so changes to the
  // result also change the caller's image.
  if (format == cpr::RGBA16 || format == cpr::R16 || format == cpr::RG16) return p_image;
  uint32_t target;
  switch (format) {
    case cpr::BGRA8: target = cpr::RGBA16; break;
    case cpr::R8: target = cpr::R16; break;
    case cpr::RG8: target = cpr::RG16; break;
    default: return ImageHandle();
  }
  ImageDesc desc = p_image->desc();
  desc.format = static_cast<uint8_t>(target);
  ImageHandle result = createImageWithMips(desc);
  if (!result) return result;
  // These formats use one byte per channel, so the pixel size doubles as the channel count.
  const uint32_t channels = pixelFormatBytesPerPixel(format);
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    const uint8_t* s = p_image->levels()[i].data;
    uint8_t* t = result->levels()[i].data;
    const size_t count = levelPixelCount(p_image->levels()[i]);
    // v x 257 puts the byte in both halves: 0 -> 0, 255 -> 65535.
    if (format == cpr::BGRA8) {
      for (size_t k = 0; k < count; ++k, s += 4, t += 8) {
        // BGRA8 stores blue first and RGBA16 red first, so bytes 2, 1, 0, 3 are read in that
        // order. A byte of 128 becomes 32896.
        store16(t + 0, uint16_t(s[2] * 257u));
        store16(t + 2, uint16_t(s[1] * 257u));
        store16(t + 4, uint16_t(s[0] * 257u));
        store16(t + 6, uint16_t(s[3] * 257u));
      }
    } else {
      for (size_t k = 0; k < count * channels; ++k) store16(t + 2 * k, uint16_t(s[k] * 257u));
    }
  }
  return result;
}

ImageHandle narrowImageTo8Bit(ImageHandle p_image, bool p_dither, bool p_sRGB) {
  if (!hasLevels(p_image)) return ImageHandle();
  const uint32_t format = p_image->format();
  if (format == cpr::BGRA8 || format == cpr::R8 || format == cpr::RG8) {
    // An 8-bit input is not copied: the encoding is applied to the caller's image and the same
    // handle is returned. p_dither has no effect here, as no bits are dropped.
    if (p_sRGB) imageLinearToSRGB(p_image);
    return p_image;
  }
  uint32_t target;
  uint32_t channels;
  switch (format) {
    case cpr::RGBA16: target = cpr::BGRA8; channels = 4; break;
    case cpr::R16: target = cpr::R8; channels = 1; break;
    case cpr::RG16: target = cpr::RG8; channels = 2; break;
    default: return ImageHandle();
  }
  // Every channel but RGBA16's alpha is a colour channel.
  const uint32_t colourChannels = format == cpr::RGBA16 ? 3 : channels;
  ImageDesc desc = p_image->desc();
  desc.format = static_cast<uint8_t>(target);
  ImageHandle result = createImageWithMips(desc);
  if (!result) return result;
  uint32_t state = 0;  // dither generator, running on across levels and layers
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    const uint8_t* s = p_image->levels()[i].data;
    uint8_t* t = result->levels()[i].data;
    const size_t count = levelPixelCount(p_image->levels()[i]);
    for (size_t k = 0; k < count; ++k, s += 2 * channels, t += channels) {
      uint32_t threshold = 0;
      if (p_dither) {
        // The generator relies on unsigned wrap-around and takes its top 8 bits, giving a
        // threshold from 0 to 255. It steps once per pixel, so all channels of a pixel share one
        // threshold, and starting from 0 on each call makes the result repeatable.
        state = state * 214013u + 2531011u;
        threshold = state >> 24;
      }
      uint8_t bytes[4];
      for (uint32_t c = 0; c < channels; ++c) {
        uint32_t v = load16(s + 2 * c);
        // Encoding happens while the value still has 16 bits; doing it after the cut to 8 would
        // merge dark shades that the curve spreads apart. Alpha is left linear.
        if (p_sRGB && c < colourChannels) v = linear16ToSrgb16(uint16_t(v));
        // Without dithering the low byte is dropped, so 0x12FF gives 0x12, and a byte widened by
        // 257 comes back exactly.
        uint32_t byte = v >> 8;
        if (p_dither) {
          // Dither on the exact scale (v x 255 / 65535 = v / 257): the remainder, in 1/256 steps,
          // decides how often to round up. A widened byte (v = b x 257) has no remainder and
          // comes back unchanged; 65535 stays 255.
          byte = v / 257u;
          // For v = 1000 the quotient is 3 and the remainder 229. 229 x 256 = 58624 exceeds
          // threshold x 257 for thresholds 0 to 228, so 229 of the 256 possible thresholds round
          // up to 4.
          if (byte != 255 && (v % 257u) * 256u > threshold * 257u) ++byte;
        }
        bytes[c] = uint8_t(byte);
      }
      if (format == cpr::RGBA16) {
        t[0] = bytes[2];
        t[1] = bytes[1];
        t[2] = bytes[0];
        t[3] = bytes[3];
      } else {
        for (uint32_t c = 0; c < channels; ++c) t[c] = bytes[c];
      }
    }
  }
  return result;
}

bool swizzleImageChannels(ImageHandle p_image, const uint8_t p_map[4]) {
  if (!hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  const bool identity = p_map[0] == 0 && p_map[1] == 1 && p_map[2] == 2 && p_map[3] == 3;
  // Single-channel and depth formats have nothing to reorder and count as success. This comes
  // before the range check, so for them the map entries are not validated.
  if (identity || format == cpr::R8 || format == cpr::R16 || format == cpr::R_FLOAT16 || format == cpr::R_FLOAT32 ||
      isDepthFormat(format)) {
    return true;
  }
  // The entries index four-element arrays below, so all of them must be 0 to 3 before any pixel is
  // touched.
  for (int i = 0; i < 4; ++i) {
    if (p_map[i] > 3) return false;
  }
  const PixelReadFunction reader = pixelReader(format, false);
  const PixelWriteFunction writer = pixelWriter(format, false);
  if (!reader || !writer) return false;
  const uint32_t size = pixelFormatBytesPerPixel(format);
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    ImageLevel& level = p_image->levels()[i];
    const size_t count = levelPixelCount(level);
    uint8_t* p = level.data;
    if (format == cpr::BGRA8) {
      for (size_t k = 0; k < count; ++k, p += 4) {
        uint8_t out[4] = {p[0], p[1], p[2], p[3]};
        for (int c = 0; c < 4; ++c) out[p_map[c]] = p[c];
        std::memcpy(p, out, 4);
      }
    } else {
      for (size_t k = 0; k < count; ++k, p += size) {
        // The whole pixel is read before it is overwritten, so one source channel may feed several
        // results: the map 0, 0, 0, 3 spreads the first channel over all three colours.
        float in[4];
        reader(p, in, 1);
        const float out[4] = {in[p_map[0]], in[p_map[1]], in[p_map[2]], in[p_map[3]]};
        writer(p, out, 1);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Vertical flip
// ---------------------------------------------------------------------------------------------

namespace {

// Reverses the first p_rows (of four) rows of a block part. Rows hold the block's texels from
// its first stored row up; edge blocks of levels under four texels high only hold p_rows rows.
template <class T>
void reverseRows(T* r_rows, uint32_t p_rows) {
  // p_rows must be at least 1, because 0 - 1 would wrap to a huge index. With 3 rows, rows 0 and 2
  // trade places and row 1 stays; with 1 row nothing moves.
  for (uint32_t a = 0, b = p_rows - 1; a < b; ++a, --b) {
    const T t = r_rows[a];
    r_rows[a] = r_rows[b];
    r_rows[b] = t;
  }
}

// BC1-style colour part: four index bytes, one per row.
void flipColorPart(uint8_t* r_part, uint32_t p_rows) { reverseRows(r_part + 4, p_rows); }

// BC2 explicit alpha: four 16-bit rows.
void flipExplicitAlpha(uint8_t* r_part, uint32_t p_rows) {
  uint16_t rows[4];
  std::memcpy(rows, r_part, 8);
  reverseRows(rows, p_rows);
  std::memcpy(r_part, rows, 8);
}

// BC3/BC4 interpolated alpha: two endpoint bytes, then four 12-bit index rows.
void flipInterpolatedAlpha(uint8_t* r_part, uint32_t p_rows) {
  // Each row is four 3-bit indices, 12 bits, so rows do not start on byte boundaries: row 1 takes
  // the upper half of index byte 1 and all of byte 2. The six bytes are therefore joined into one
  // 48-bit number, split into rows, reversed and packed again. The two endpoint bytes apply to the
  // whole block and stay in place.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(r_part[2 + i]) << (8 * i);
  uint32_t rows[4];
  for (int r = 0; r < 4; ++r) rows[r] = uint32_t(bits >> (12 * r)) & 0xFFFu;
  reverseRows(rows, p_rows);
  bits = 0;
  for (int r = 0; r < 4; ++r) bits |= uint64_t(rows[r]) << (12 * r);
  for (int i = 0; i < 6; ++i) r_part[2 + i] = uint8_t(bits >> (8 * i));
}

// Mirrors one block by reordering its per-row fields, without decoding it, so no quality is lost.
// In BC2 and BC3 the alpha part fills the first 8 bytes and the colour part the last 8; BC5 holds
// two interpolated parts of 8 bytes each.
void flipBlock(uint32_t p_format, uint8_t* r_block, uint32_t p_rows) {
  switch (p_format) {
    case cpr::BC1: flipColorPart(r_block, p_rows); break;
    case cpr::BC2:
      flipExplicitAlpha(r_block, p_rows);
      flipColorPart(r_block + 8, p_rows);
      break;
    case cpr::BC3:
      flipInterpolatedAlpha(r_block, p_rows);
      flipColorPart(r_block + 8, p_rows);
      break;
    case cpr::BC4: flipInterpolatedAlpha(r_block, p_rows); break;
    case cpr::BC5:
      flipInterpolatedAlpha(r_block, p_rows);
      flipInterpolatedAlpha(r_block + 8, p_rows);
      break;
    default: break;
  }
}

// Swaps through a small stack buffer, so rows of any length need no heap memory: 1300 bytes go as
// 512, 512 and 276. The two ranges must not overlap.
void swapRows(uint8_t* p_a, uint8_t* p_b, size_t p_bytes) {
  uint8_t buffer[512];
  while (p_bytes > 0) {
    const size_t n = p_bytes < sizeof(buffer) ? p_bytes : sizeof(buffer);
    std::memcpy(buffer, p_a, n);
    std::memcpy(p_a, p_b, n);
    std::memcpy(p_b, buffer, n);
    p_a += n;
    p_b += n;
    p_bytes -= n;
  }
}

}  // namespace

bool flipImageVertical(ImageHandle p_image) {
  if (!hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  // BC6H and BC7 do not keep their indices in plain per-row fields that could be exchanged, so
  // they are refused before anything is changed.
  if (format == cpr::BC6H || format == cpr::BC7) return false;
  const bool blocks = cpr::isBlockCompressedFormat(format);
  const uint32_t bits = cpr::bitsPerPixel(format);
  for (uint32_t i = 0, n = p_image->levelCount(); i < n; ++i) {
    ImageLevel& level = p_image->levels()[i];
    // For block formats a row is a row of blocks, four texels high. BC1 at 4 bits per pixel and
    // width 10 rounds up to 12 texels, giving 12 x 4 x 4 / 8 = 24 bytes, which is three 8-byte
    // blocks.
    const size_t rowBytes = blocks ? size_t((level.width + 3) & ~3u) * bits * 4 / 8 : size_t(level.width) * bits / 8;
    const uint32_t rows = blocks ? (level.height + 3) / 4 : level.height;
    if (rowBytes == 0) continue;
    for (uint32_t z = 0; z < level.depth; ++z) {
      uint8_t* slice = level.data + size_t(z) * rows * rowBytes;
      // Whole rows trade places from the outside in, and a middle row stays. For block formats
      // this only reorders the block rows, so the texel rows inside each block still have to be
      // reversed afterwards. Levels are at least one texel high, so rows - 1 does not wrap.
      for (uint32_t a = 0, b = rows - 1; a < b; ++a, --b) swapRows(slice + a * rowBytes, slice + b * rowBytes, rowBytes);
      if (blocks) {
        // A level under four texels high holds only its first rows in each block: flip those
        // alone, so the picture stays where the block's readers expect it.
        const uint32_t validRows = level.height < 4 ? level.height : 4;
        // A block covers 16 texels, so 4 bits per pixel gives 8 bytes and 8 bits per pixel gives
        // 16.
        const uint32_t blockBytes = bits * 16 / 8;
        for (size_t offset = 0; offset < size_t(rows) * rowBytes; offset += blockBytes) {
          flipBlock(format, slice + offset, validRows);
        }
      }
    }
  }
  return true;
}

}  // namespace orvo
