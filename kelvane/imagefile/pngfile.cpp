// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// libpng reports errors by long-jumping back to the setjmp of the read or write. The functions
// holding a setjmp keep no C++ objects of their own: the image handle and the row pointers
// live in a state record owned by the caller, so the jump skips no destructor.
#include "imagefile/pngfile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

// The libpng interface version the program is written against.
constexpr const char* kPngVersion = "1.6.32";

void readCallback(png_structp p_png, png_bytep r_data, png_size_t p_length) {
  Stream* stream = static_cast<Stream*>(png_get_io_ptr(p_png));
  if (stream->read(r_data, int64_t(p_length)) != int64_t(p_length)) png_error(p_png, "unexpected end of file");
}

void writeCallback(png_structp p_png, png_bytep p_data, png_size_t p_length) {
  Stream* stream = static_cast<Stream*>(png_get_io_ptr(p_png));
  if (stream->write(p_data, int64_t(p_length)) != int64_t(p_length)) png_error(p_png, "write failed");
}

void flushCallback(png_structp) {}
void silentWarning(png_structp, png_const_charp) {}
// libpng's complaint is kept as the first part of the caller's reason (the log gets the
// reader's one line); the jump ends the read.
void readError(png_structp p_png, png_const_charp p_message) {
  imageFileDetail("libpng: %s", p_message);
  png_longjmp(p_png, 1);
}

// Limits on what a file can make libpng allocate: one ancillary chunk (text, profiles) of at
// most 8 MiB, and at most 256 ancillary chunks. Image data is not an ancillary chunk.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(8) << 20;
constexpr png_uint_32 kMaxAncillaryChunks = 256;
// Deflate never expands data by more than 1032:1; the rows' filter bytes and the stream's own
// headers are allowed for by the slack.
constexpr uint64_t kDeflateBestRatio = 1032;
constexpr uint64_t kDeflateSlackBytes = 4096;

struct ReadState {
  Stream* stream = nullptr;
  ImageHandle image;
  std::vector<png_bytep> rows;
};

// Everything that may long-jump. False when libpng failed.
bool decode(png_structp p_png, png_infop p_info, ReadState& r_state) {
  if (setjmp(png_jmpbuf(p_png))) return false;

  png_set_read_fn(p_png, r_state.stream, readCallback);
  png_set_sig_bytes(p_png, 8);
  // Sizes beyond what an image may hold are refused by libpng itself while reading the header.
  png_set_user_limits(p_png, IMAGE_MAX_DIMENSION, IMAGE_MAX_DIMENSION);
  png_set_chunk_malloc_max(p_png, kMaxChunkBytes);
  png_set_chunk_cache_max(p_png, kMaxAncillaryChunks);
  png_read_info(p_png, p_info);

  // The rows as stored (before any transform) must be able to come from the bytes left.
  const uint64_t storedBytes = (uint64_t(png_get_rowbytes(p_png, p_info)) + 1) * png_get_image_height(p_png, p_info);
  if (storedBytes > (uint64_t(bytesLeft(*r_state.stream)) + kDeflateSlackBytes) * kDeflateBestRatio) {
    png_error(p_png, "file too small for its pixels");
  }

  const png_uint_32 width = png_get_image_width(p_png, p_info);
  const png_uint_32 height = png_get_image_height(p_png, p_info);
  const int colorType = png_get_color_type(p_png, p_info);
  const int bitDepth = png_get_bit_depth(p_png, p_info);
  const bool transparency = png_get_valid(p_png, p_info, PNG_INFO_tRNS) != 0;
  // Grey with a transparency chunk needs an alpha channel that R8 and R16 lack: it loads as
  // grey colour with alpha 0 where the pixel has the chunk's grey value.
  const bool grey = colorType == PNG_COLOR_TYPE_GRAY && !transparency;
  const bool wide = bitDepth == 16;

  png_set_interlace_handling(p_png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(p_png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(p_png);
  if (!grey) {
    if (transparency) png_set_tRNS_to_alpha(p_png);
    png_set_gray_to_rgb(p_png);
    png_set_filler(p_png, wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
  if (wide) png_set_swap(p_png);
  if (!grey && !wide) png_set_bgr(p_png);
  png_read_update_info(p_png, p_info);

  ImageDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = uint8_t(grey ? (wide ? cpr::R16 : cpr::R8) : (wide ? cpr::RGBA16 : cpr::BGRA8));
  // The transformed rows must be exactly the image's rows, or the read would overrun them.
  const size_t imageRowBytes = size_t(width) * cpr::bitsPerPixel(desc.format) / 8;
  if (png_get_rowbytes(p_png, p_info) != imageRowBytes) png_error(p_png, "unexpected row size");
  r_state.image = createImage(desc);
  if (!r_state.image) png_error(p_png, "no image");

  // PNG row i is image row height - 1 - i: the image is bottom-up.
  ImageLevel& level = r_state.image->level(0, 0);
  r_state.rows.resize(height);
  for (png_uint_32 i = 0; i < height; ++i) r_state.rows[i] = level.data + size_t(height - 1 - i) * imageRowBytes;
  png_read_image(p_png, r_state.rows.data());
  png_read_end(p_png, nullptr);
  return true;
}

struct WriteState {
  Stream* stream = nullptr;
  const ImageLevel* level = nullptr;
  uint32_t format = 0;
  int colorType = 0;
  int filterMask = 0;
  std::vector<uint8_t> row;  // one converted row for RGB files
};

bool encode(png_structp p_png, png_infop p_info, WriteState& r_state) {
  if (setjmp(png_jmpbuf(p_png))) return false;

  const ImageLevel& level = *r_state.level;
  const bool wide = r_state.format == cpr::RGBA16 || r_state.format == cpr::R16;
  png_set_write_fn(p_png, r_state.stream, writeCallback, flushCallback);
  png_set_filter(p_png, PNG_FILTER_TYPE_BASE, r_state.filterMask);
  png_set_IHDR(p_png, p_info, level.width, level.height, wide ? 16 : 8, r_state.colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p_png, p_info);

  const size_t imageRowBytes = rowBytes(level, r_state.format);
  if (r_state.colorType == PNG_COLOR_TYPE_RGB) {
    // Alpha is dropped: each row is rebuilt as R, G, B in PNG's byte order.
    r_state.row.resize(size_t(level.width) * (wide ? 6 : 3));
    for (uint32_t i = 0; i < level.height; ++i) {
      const uint8_t* in = level.data + size_t(level.height - 1 - i) * imageRowBytes;
      uint8_t* out = r_state.row.data();
      for (uint32_t x = 0; x < level.width; ++x) {
        if (wide) {
          const uint16_t* p = reinterpret_cast<const uint16_t*>(in) + size_t(x) * 4;
          for (int c = 0; c < 3; ++c) {
            *out++ = uint8_t(p[c] >> 8);
            *out++ = uint8_t(p[c]);
          }
        } else {
          const uint8_t* p = in + size_t(x) * 4;
          *out++ = p[2];
          *out++ = p[1];
          *out++ = p[0];
        }
      }
      png_write_row(p_png, r_state.row.data());
    }
  } else {
    if (wide) png_set_swap(p_png);
    if (r_state.format == cpr::BGRA8) png_set_bgr(p_png);
    for (uint32_t i = 0; i < level.height; ++i) {
      png_write_row(p_png, const_cast<png_bytep>(level.data + size_t(level.height - 1 - i) * imageRowBytes));
    }
  }
  png_write_end(p_png, nullptr);
  return true;
}

bool hasTransparency(const ImageLevel& p_level, uint32_t p_format) {
  const size_t count = size_t(p_level.width) * p_level.height;
  if (p_format == cpr::BGRA8) {
    for (size_t i = 0; i < count; ++i) {
      if (p_level.data[i * 4 + 3] != 255) return true;
    }
    return false;
  }
  const uint16_t* words = reinterpret_cast<const uint16_t*>(p_level.data);
  for (size_t i = 0; i < count; ++i) {
    if (words[i * 4 + 3] != 65535) return true;
  }
  return false;
}

// Walks the chunks from the stream's position (just after the signature) to IEND and puts the
// position back: every chunk must lie inside the file, so no length read from it can make
// libpng allocate more than the file holds.
bool chunksFitTheFile(Stream& p_stream) {
  const int64_t start = p_stream.tell();
  const int64_t size = p_stream.size();
  int64_t at = start;
  bool fits = false;
  for (;;) {
    uint8_t header[8];
    if (!p_stream.seek(at) || p_stream.read(header, 8) != 8) break;
    const uint64_t length = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | header[3];
    // Length, type, data and CRC.
    if (length > 0x7FFFFFFFu || uint64_t(size - at) < 12 + length) {
      imageFileDetail("libpng: chunk of %llu bytes past the end of the file", (unsigned long long)length);
      break;
    }
    at += int64_t(12 + length);
    if (std::memcmp(header + 4, "IEND", 4) == 0) {
      fits = true;
      break;
    }
  }
  return p_stream.seek(start) && fits;
}

}  // namespace

ImageHandle readPNG(Stream& p_stream) {
  uint8_t signature[8];
  if (!p_stream.isOpen() || p_stream.read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    imageFileError("invalid PNG file");
    return {};
  }
  if (!chunksFitTheFile(p_stream)) {
    imageFileError("error reading PNG file");
    return {};
  }
  png_structp png = png_create_read_struct(kPngVersion, nullptr, readError, silentWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  ReadState state;
  state.stream = &p_stream;
  const bool ok = info && decode(png, info, state);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) {
    imageFileError("error reading PNG file");
    return {};
  }
  return state.image;
}

uint32_t pngWritableFormat(uint32_t p_format) {
  if (p_format == cpr::BGRA8 || p_format == cpr::RGBA16 || p_format == cpr::R8 || p_format == cpr::R16) return p_format;
  if (cpr::isSingleChannelFormat(p_format)) return isWideFormat(p_format) ? cpr::R16 : cpr::R8;
  return isWideFormat(p_format) ? cpr::RGBA16 : cpr::BGRA8;
}

bool writePNG(ImageHandle p_image, Stream& p_stream, bool p_allFilters) {
  if (!hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  if (pngWritableFormat(format) != format) {
    imageFileError("cannot write PNG file, image is of incompatible pixel format");
    return false;
  }
  if (!p_stream.isOpen()) return false;
  WriteState state;
  state.stream = &p_stream;
  state.level = &p_image->level(0, 0);
  state.format = format;
  state.filterMask = p_allFilters ? PNG_ALL_FILTERS : (PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
  if (format == cpr::R8 || format == cpr::R16) {
    state.colorType = PNG_COLOR_TYPE_GRAY;
  } else {
    state.colorType = hasTransparency(*state.level, format) ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  }

  png_structp png = png_create_write_struct(kPngVersion, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = info && encode(png, info, state);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) {
    imageFileError("error writing PNG file");
    return false;
  }
  return true;
}

}  // namespace orvo
