// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/tifffile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

// The largest single allocation libtiff may make for one file (strips, tiles, tables).
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 30;
// The largest decoded tile the reader accepts.
constexpr uint64_t kMaxTileBytes = uint64_t(1) << 28;
// More samples than this per pixel are not read (four are used; the rest are skipped).
constexpr uint32_t kMaxSamples = 8;
constexpr const char* kUndecodedError = "Tiff file is truncated or damaged; its pixel data does not decode.";

void logLibraryMessage(bool p_error, const char* p_module, const char* p_format, va_list p_args) {
  char message[1024];
  std::vsnprintf(message, sizeof(message), p_format, p_args);
  if (p_error) {
    imageFileError("libtiff [%s]: %s", p_module ? p_module : "", message);
  } else {
    logWarning("libtiff [%s]: %s", p_module ? p_module : "", message);
  }
}
void errorHandler(const char* p_module, const char* p_format, va_list p_args) {
  logLibraryMessage(true, p_module, p_format, p_args);
}
void warningHandler(const char* p_module, const char* p_format, va_list p_args) {
  logLibraryMessage(false, p_module, p_format, p_args);
}

// The file in memory, as libtiff's client sees it.
struct MemoryFile {
  const uint8_t* base = nullptr;
  uint64_t size = 0;
  uint64_t cursor = 0;  // offset from base; may lie past the end after a seek
};

tmsize_t readProc(thandle_t p_handle, void* r_buffer, tmsize_t p_size) {
  MemoryFile* file = static_cast<MemoryFile*>(p_handle);
  if (p_size <= 0 || file->cursor >= file->size) return 0;
  const uint64_t count = std::min<uint64_t>(uint64_t(p_size), file->size - file->cursor);
  std::memcpy(r_buffer, file->base + file->cursor, count);
  file->cursor += count;
  return tmsize_t(count);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekProc(thandle_t p_handle, toff_t p_offset, int p_whence) {
  MemoryFile* file = static_cast<MemoryFile*>(p_handle);
  uint64_t position;
  switch (p_whence) {
    case SEEK_SET: position = p_offset; break;
    case SEEK_CUR: position = file->cursor + p_offset; break;
    case SEEK_END: position = file->size + p_offset; break;
    default: return toff_t(-1);
  }
  file->cursor = position;
  return position;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t p_handle) { return static_cast<MemoryFile*>(p_handle)->size; }
int mapProc(thandle_t p_handle, void** r_base, toff_t* r_size) {
  MemoryFile* file = static_cast<MemoryFile*>(p_handle);
  *r_base = const_cast<uint8_t*>(file->base);
  *r_size = file->size;
  return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

enum class SampleKind { U8, U16, HALF, INT24, INT32, FLOAT24, FLOAT32 };

uint32_t storedSampleBytes(SampleKind p_kind) {
  switch (p_kind) {
    case SampleKind::U8: return 1;
    case SampleKind::U16: case SampleKind::HALF: return 2;
    case SampleKind::INT24: case SampleKind::FLOAT24: return 3;
    default: return 4;
  }
}

// 24-bit floating point: sign in bit 23, a seven-bit exponent (bias 63) in bits 22-16 and a
// sixteen-bit mantissa.
float float24ToFloat(uint32_t p_value) {
  const uint32_t sign = (p_value >> 23) & 1;
  const uint32_t exponent = (p_value >> 16) & 0x7F;
  const uint32_t mantissa = p_value & 0xFFFF;
  const uint32_t bits = sign << 31 | (exponent ? exponent + 64 : 0) << 23 | mantissa << 7;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Places decoded samples into the image.
struct SampleWriter {
  SampleKind kind = SampleKind::U8;
  uint32_t samples = 1;      // samples per pixel in the file
  uint32_t channels = 1;     // 1 or 4 in the image
  uint32_t outBytes = 1;     // bytes per image channel
  uint32_t width = 0;
  uint32_t height = 0;
  bool greyFirst = false;    // grey (and alpha, and samples past it) into a four-channel image
  ImageLevel* level = nullptr;

  uint8_t* pixel(uint32_t p_x, uint32_t p_fileRow) const {
    const uint32_t row = height - 1 - p_fileRow;  // top-down file rows to bottom-up image rows
    return level->data + (size_t(row) * width + p_x) * channels * outBytes;
  }

  void store(const uint8_t* p_in, uint8_t* r_out) const {
    switch (kind) {
      case SampleKind::U8: *r_out = *p_in; break;
      case SampleKind::U16: case SampleKind::HALF: std::memcpy(r_out, p_in, 2); break;
      case SampleKind::INT24: {
        const uint16_t v = uint16_t(p_in[1] | p_in[2] << 8);
        std::memcpy(r_out, &v, 2);
        break;
      }
      case SampleKind::INT32: {
        uint32_t v;
        std::memcpy(&v, p_in, 4);
        const uint16_t top = uint16_t(v >> 16);
        std::memcpy(r_out, &top, 2);
        break;
      }
      case SampleKind::FLOAT24: {
        const float f = float24ToFloat(uint32_t(p_in[0]) | uint32_t(p_in[1]) << 8 | uint32_t(p_in[2]) << 16);
        std::memcpy(r_out, &f, 4);
        break;
      }
      case SampleKind::FLOAT32: std::memcpy(r_out, p_in, 4); break;
    }
  }

  // Sample p_sample of a pixel goes to these image channels: a grey sample to red, green and
  // blue of a four-channel image, the sample after it to alpha, further ones nowhere.
  void storeSample(uint32_t p_sample, const uint8_t* p_in, uint8_t* r_pixel) const {
    if (channels == 1) {
      if (p_sample == 0) store(p_in, r_pixel);
      return;
    }
    if (greyFirst) {
      if (p_sample == 0) {
        for (uint32_t c = 0; c < 3; ++c) store(p_in, r_pixel + c * outBytes);
      } else if (p_sample == 1) {
        store(p_in, r_pixel + 3 * outBytes);
      }
      return;
    }
    if (p_sample < 4) store(p_in, r_pixel + p_sample * outBytes);
  }

  // p_count pixels of one decoded row at (p_x, p_fileRow): all samples interleaved
  // (p_plane < 0) or one sample of a separate plane.
  void storeRow(const uint8_t* p_in, uint32_t p_count, uint32_t p_x, uint32_t p_fileRow, int p_plane) const {
    const uint32_t bytes = storedSampleBytes(kind);
    for (uint32_t i = 0; i < p_count; ++i) {
      uint8_t* out = pixel(p_x + i, p_fileRow);
      if (p_plane >= 0) {
        storeSample(uint32_t(p_plane), p_in + size_t(i) * bytes, out);
      } else {
        for (uint32_t s = 0; s < samples && s < 4; ++s) storeSample(s, p_in + (size_t(i) * samples + s) * bytes, out);
      }
    }
  }
};

void fillOpaqueAlpha(ImageLevel& r_level, SampleKind p_kind) {
  const size_t count = size_t(r_level.width) * r_level.height;
  if (p_kind == SampleKind::U8) {
    for (size_t i = 0; i < count; ++i) r_level.data[i * 4 + 3] = 255;
  } else if (p_kind == SampleKind::FLOAT24 || p_kind == SampleKind::FLOAT32) {
    float* p = reinterpret_cast<float*>(r_level.data);
    for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = 1.0f;
  } else {
    // 65535 for unsigned samples; the half 1.0 for half floats.
    const uint16_t one = p_kind == SampleKind::HALF ? 0x3C00 : 0xFFFF;
    uint16_t* p = reinterpret_cast<uint16_t*>(r_level.data);
    for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = one;
  }
}

// How many stored bytes one byte of a strip or tile can decode to at most, by compression.
uint64_t bestCompressionRatio(uint16_t p_compression) {
  switch (p_compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 128;                         // 2 bytes for a run of 128
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE: return 1100;  // deflate: 1032:1
    case COMPRESSION_JPEG: case COMPRESSION_OJPEG: return 2048;    // a DC code of 1 bit per block
    case COMPRESSION_ZSTD: return 32768;                           // run blocks of 128 KiB
    default: return 4096;                                          // LZW (12-bit codes), fax, others
  }
}

// Every strip (or tile) the picture needs must be in the file, and together they must be able
// to hold the picture's stored samples. Checked before anything is allocated for the pixels.
bool stripsHoldThePicture(TIFF* p_tif, uint32_t p_width, uint32_t p_height, uint16_t p_samples, uint16_t p_bits,
                          uint64_t p_fileBytes) {
  const bool tiled = TIFFIsTiled(p_tif) != 0;
  const uint32_t count = tiled ? TIFFNumberOfTiles(p_tif) : TIFFNumberOfStrips(p_tif);
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_PLANARCONFIG, &planar);
  const uint32_t planes = planar == PLANARCONFIG_SEPARATE ? p_samples : 1;
  if (count == 0 || count % planes != 0) {
    imageFileError("Tiff file has no %s for its pixels.", tiled ? "tiles" : "strips");
    return false;
  }
  uint64_t present = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t offset = TIFFGetStrileOffset(p_tif, i);
    const uint64_t bytes = TIFFGetStrileByteCount(p_tif, i);
    if (offset == 0 || bytes == 0 || offset >= p_fileBytes) {
      imageFileError("Tiff file is missing %s %u of %u.", tiled ? "tile" : "strip", i, count);
      return false;
    }
    present += std::min(bytes, p_fileBytes - offset);
  }
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_COMPRESSION, &compression);
  const uint64_t stored = (uint64_t(p_width) * p_samples * p_bits + 7) / 8 * p_height;
  if (stored / bestCompressionRatio(compression) > present) {
    imageFileError("Tiff file too small for its %u x %u pixels; damaged or hostile file.", p_width, p_height);
    return false;
  }
  return true;
}

ImageHandle readRGBA(TIFF* p_tif, uint32_t p_width, uint32_t p_height) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(p_tif, message)) {
    imageFileError("libtiff [%s]: %s", TIFFFileName(p_tif), message);
    return {};
  }
  // A layout the interface has no conversion for (4-bit RGB, say) is refused as such, not as a
  // damaged file.
  TIFFRGBAImage rgba;
  if (!TIFFRGBAImageBegin(&rgba, p_tif, 1, message)) {
    uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetFieldDefaulted(p_tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(p_tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(p_tif, TIFFTAG_PHOTOMETRIC, &photometric);
    imageFileError("Tiff files with %u samples per pixel of %u bits in photometric interpretation %u are not supported.",
                   unsigned(samples), unsigned(bits), unsigned(photometric));
    return {};
  }
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  if (!image) {
    TIFFRGBAImageEnd(&rgba);
    return {};
  }
  ImageLevel& level = image->level(0, 0);
  // Decoding stops at the first error (reported through the handlers): a picture with a part
  // that does not decode is refused, not returned with that part black.
  rgba.req_orientation = ORIENTATION_BOTLEFT;
  const int decoded = TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(level.data), p_width, p_height);
  TIFFRGBAImageEnd(&rgba);
  if (!decoded) {
    imageFileError("%s", kUndecodedError);
    return {};
  }
  // libtiff packs R in the low byte: bytes R, G, B, A become B, G, R, A.
  for (size_t i = 0, n = size_t(p_width) * p_height; i < n; ++i) std::swap(level.data[i * 4], level.data[i * 4 + 2]);
  return image;
}

// 8-bit colour is decoded in R, G, B, A order; the image is B, G, R, A.
ImageHandle swapRedBlue(ImageHandle p_image, SampleKind p_kind, bool p_grey) {
  if (p_kind != SampleKind::U8 || p_grey) return p_image;
  ImageLevel& level = p_image->level(0, 0);
  for (size_t i = 0, n = size_t(level.width) * level.height; i < n; ++i) std::swap(level.data[i * 4], level.data[i * 4 + 2]);
  return p_image;
}

// CMYK separations (the ink set's default); other ink sets name inks of their own.
bool inkSetIsCMYK(TIFF* p_tif) {
  uint16_t inkSet = INKSET_CMYK;
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_INKSET, &inkSet);
  return inkSet == INKSET_CMYK;
}

// 16-bit C, M, Y, K in the four channels become R, G, B and opaque alpha: R = (1 - C)(1 - K),
// and so on, rounded, as OpenImageIO and libtiff's RGBA interface turn CMYK into RGB.
void cmykToRGB(ImageLevel& r_level) {
  uint16_t* p = reinterpret_cast<uint16_t*>(r_level.data);
  for (size_t i = 0, n = size_t(r_level.width) * r_level.height; i < n; ++i, p += 4) {
    const uint32_t white = 65535u - p[3];
    for (int c = 0; c < 3; ++c) p[c] = uint16_t(((65535u - p[c]) * white + 32767u) / 65535u);
    p[3] = 65535;
  }
}

// Where the pixel of the decoded picture comes from for each orientation. The picture is decoded
// with its stored rows and columns as if the first row were the top and the first column the
// left (orientation 1); p_x and p_y count from the top left of the picture as it is shown, and
// the stored row and column of that pixel are returned.
void storedPosition(uint16_t p_orientation, uint32_t p_storedWidth, uint32_t p_storedHeight, uint32_t p_x, uint32_t p_y,
                    uint32_t& r_row, uint32_t& r_column) {
  switch (p_orientation) {
    case ORIENTATION_TOPRIGHT: r_row = p_y, r_column = p_storedWidth - 1 - p_x; break;
    case ORIENTATION_BOTRIGHT: r_row = p_storedHeight - 1 - p_y, r_column = p_storedWidth - 1 - p_x; break;
    case ORIENTATION_BOTLEFT: r_row = p_storedHeight - 1 - p_y, r_column = p_x; break;
    case ORIENTATION_LEFTTOP: r_row = p_x, r_column = p_y; break;
    case ORIENTATION_RIGHTTOP: r_row = p_storedHeight - 1 - p_x, r_column = p_y; break;
    case ORIENTATION_RIGHTBOT: r_row = p_storedHeight - 1 - p_x, r_column = p_storedWidth - 1 - p_y; break;
    case ORIENTATION_LEFTBOT: r_row = p_x, r_column = p_storedWidth - 1 - p_y; break;
    default: r_row = p_y, r_column = p_x; break;
  }
}

// Turns a picture decoded in stored order (bottom-up, like every image) into the picture the
// orientation tag describes: mirrored, turned half way, or with rows and columns exchanged.
ImageHandle applyOrientation(ImageHandle p_image, uint16_t p_orientation) {
  if (!p_image || p_orientation == ORIENTATION_TOPLEFT) return p_image;
  const ImageLevel& stored = p_image->level(0, 0);
  const uint32_t storedWidth = stored.width, storedHeight = stored.height;
  const bool transposed = p_orientation >= ORIENTATION_LEFTTOP;
  ImageDesc desc;
  desc.width = transposed ? storedHeight : storedWidth;
  desc.height = transposed ? storedWidth : storedHeight;
  desc.format = p_image->format();
  ImageHandle shown = createImage(desc);
  if (!shown) return {};
  ImageLevel& level = shown->level(0, 0);
  const size_t pixelBytes = cpr::bitsPerPixel(desc.format) / 8;
  for (uint32_t y = 0; y < desc.height; ++y) {
    uint8_t* out = level.data + size_t(desc.height - 1 - y) * desc.width * pixelBytes;
    for (uint32_t x = 0; x < desc.width; ++x, out += pixelBytes) {
      uint32_t row = 0, column = 0;
      storedPosition(p_orientation, storedWidth, storedHeight, x, y, row, column);
      std::memcpy(out, stored.data + (size_t(storedHeight - 1 - row) * storedWidth + column) * pixelBytes, pixelBytes);
    }
  }
  return shown;
}

ImageHandle readTIFFPicture(TIFF* p_tif);

// The picture as the file's orientation tag shows it. Its pixels are decoded in stored order
// (libtiff's RGBA interface, too, once the tag is taken out) and then put in place.
ImageHandle readTIFFFile(TIFF* p_tif) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_ORIENTATION, &orientation);
  if (orientation == ORIENTATION_TOPLEFT) return readTIFFPicture(p_tif);
  TIFFSetField(p_tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (orientation > ORIENTATION_LEFTBOT) {
    logWarning("Unexpected Tiff orientation, %u; the first row is read as the top", unsigned(orientation));
    orientation = ORIENTATION_TOPLEFT;
  }
  return applyOrientation(readTIFFPicture(p_tif), orientation);
}

ImageHandle readTIFFPicture(TIFF* p_tif) {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, sampleFormat = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(p_tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(p_tif, TIFFTAG_PHOTOMETRIC, &photometric);

  if (width == 0 || height == 0) {
    imageFileError("Tiff files of %u x %u pixels are not supported.", width, height);
    return {};
  }
  if (!checkImageSides("Tiff", "", width, height)) return {};
  if (samples == 0 || samples > kMaxSamples) {
    imageFileError("Tiff files with %u samples per pixel are not supported.", unsigned(samples));
    return {};
  }
  if (!stripsHoldThePicture(p_tif, width, height, samples, bits, TIFFGetSizeProc(p_tif)(TIFFClientdata(p_tif)))) return {};

  SampleKind kind = SampleKind::U8;
  bool cmyk = false;
  if (bits <= 8) {
    // 8-bit grey (alone, or with alpha and samples past it) and 8-bit RGB samples (alpha kept
    // as stored: libtiff's RGBA interface would premultiply it) are read as they are; every
    // other layout of 8 bits or fewer (palettes, bilevel, min-is-white, YCbCr, CMYK) through
    // libtiff's RGBA interface.
    const bool greyBytes = bits == 8 && photometric == PHOTOMETRIC_MINISBLACK;
    const bool rgbBytes = bits == 8 && samples >= 3 && photometric == PHOTOMETRIC_RGB;
    if (!greyBytes && !rgbBytes) return readRGBA(p_tif, width, height);
  } else if (photometric == PHOTOMETRIC_SEPARATED && bits == 16 && samples >= 4 && inkSetIsCMYK(p_tif)) {
    // 16-bit CMYK: its four samples are read and turned into RGB below, as other decoders do.
    TIFFGetFieldDefaulted(p_tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat != SAMPLEFORMAT_UINT) {
      imageFileError("Tiff files with CMYK samples of format %u are not supported.", unsigned(sampleFormat));
      return {};
    }
    cmyk = true;
    kind = SampleKind::U16;
  } else if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_RGB) {
    // Wider samples are read as grey, RGB or 16-bit CMYK values only: YCbCr, Lab and the like
    // would come out as wrong colours (or zeros where the codec cannot decode them).
    imageFileError("Tiff files with photometric interpretation %u at %u bits per sample are not supported.",
                   unsigned(photometric), unsigned(bits));
    return {};
  } else if (bits == 16 || bits == 24 || bits == 32) {
    TIFFGetFieldDefaulted(p_tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    const bool isFloat = sampleFormat == SAMPLEFORMAT_IEEEFP;
    if (sampleFormat == SAMPLEFORMAT_INT) {
      logError("No support for two's complement signed integer tiff file samples, using unsigned integer instead");
    } else if (sampleFormat != SAMPLEFORMAT_UINT && !isFloat) {
      logWarning("Undefined Tiff data format, interpreting as unsigned integer data.");
    }
    if (bits == 16) kind = isFloat ? SampleKind::HALF : SampleKind::U16;
    else if (bits == 24) kind = isFloat ? SampleKind::FLOAT24 : SampleKind::INT24;
    else kind = isFloat ? SampleKind::FLOAT32 : SampleKind::INT32;
  } else {
    imageFileError("Tiff files with %u bits per sample are not supported.", unsigned(bits));
    return {};
  }

  const bool grey = samples == 1;
  ImageDesc desc;
  desc.width = width;
  desc.height = height;
  switch (kind) {
    case SampleKind::U8: desc.format = grey ? cpr::R8 : cpr::BGRA8; break;
    case SampleKind::U16: case SampleKind::INT24: case SampleKind::INT32:
      desc.format = grey ? cpr::R16 : cpr::RGBA16;
      break;
    case SampleKind::HALF: desc.format = grey ? cpr::R_FLOAT16 : cpr::RGBA_FLOAT16; break;
    default: desc.format = grey ? cpr::R_FLOAT32 : cpr::RGBA_FLOAT32; break;
  }
  const bool separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
  const bool tiled = TIFFIsTiled(p_tif) != 0;
  uint32_t tileWidth = 0, tileLength = 0;
  if (tiled) {
    TIFFGetField(p_tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(p_tif, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth == 0 || tileLength == 0 || TIFFTileSize64(p_tif) == 0 || TIFFTileSize64(p_tif) > kMaxTileBytes) {
      imageFileError("Tiff files with tiles of %u x %u pixels are not supported.", tileWidth, tileLength);
      return {};
    }
  }

  SampleWriter writer;
  writer.kind = kind;
  writer.samples = samples;
  writer.greyFirst = !grey && photometric == PHOTOMETRIC_MINISBLACK;
  writer.channels = grey ? 1 : 4;
  writer.outBytes = cpr::bitsPerPixel(desc.format) / 8 / writer.channels;
  writer.width = width;
  writer.height = height;

  ImageHandle image = createImage(desc);
  if (!image) return {};
  ImageLevel& level = image->level(0, 0);
  writer.level = &level;
  if (!grey && samples < 4) fillOpaqueAlpha(level, kind);

  const uint32_t sampleBytes = storedSampleBytes(kind);
  const uint32_t planes = separate ? std::min<uint32_t>(samples, 4) : 1;
  if (tiled) {
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize64(p_tif)));
    const size_t tileRowBytes = size_t(tileWidth) * (separate ? 1 : samples) * sampleBytes;
    for (uint32_t plane = 0; plane < planes; ++plane) {
      for (uint32_t y = 0; y < height; y += tileLength) {
        for (uint32_t x = 0; x < width; x += tileWidth) {
          // A tile that fails to decode (reported by libtiff) leaves the picture incomplete.
          if (TIFFReadTile(p_tif, tile.data(), x, y, 0, uint16_t(plane)) < 0) {
            imageFileError("%s", kUndecodedError);
            return {};
          }
          const uint32_t columns = std::min(tileWidth, width - x);
          const uint32_t rows = std::min(tileLength, height - y);
          for (uint32_t r = 0; r < rows; ++r) {
            writer.storeRow(tile.data() + r * tileRowBytes, columns, x, y + r, separate ? int(plane) : -1);
          }
        }
      }
    }
    if (cmyk) cmykToRGB(level);
    return swapRedBlue(std::move(image), kind, grey);
  }

  // Strips are read a row at a time, so memory stays at one row whatever the strip size.
  const uint64_t lineBytes = TIFFScanlineSize64(p_tif);
  const uint64_t expected = uint64_t(width) * (separate ? 1 : samples) * sampleBytes;
  if (lineBytes < expected) {
    imageFileError("Tiff files with %u samples per pixel are not supported.", unsigned(samples));
    return {};
  }
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  for (uint32_t plane = 0; plane < planes; ++plane) {
    for (uint32_t y = 0; y < height; ++y) {
      // A row that fails to decode (reported by libtiff) leaves the picture incomplete.
      if (TIFFReadScanline(p_tif, line.data(), y, uint16_t(plane)) < 0) {
        imageFileError("%s", kUndecodedError);
        return {};
      }
      writer.storeRow(line.data(), width, 0, y, separate ? int(plane) : -1);
    }
  }
  if (cmyk) cmykToRGB(level);
  return swapRedBlue(std::move(image), kind, grey);
}

// Whether the file's alpha (its first extra sample) is associated: colour premultiplied by it.
bool hasAssociatedAlpha(TIFF* p_tif) {
  uint16_t count = 0;
  uint16_t* extra = nullptr;
  return TIFFGetField(p_tif, TIFFTAG_EXTRASAMPLES, &count, &extra) && count > 0 && extra &&
         extra[0] == EXTRASAMPLE_ASSOCALPHA;
}

// Integer images hold colour not premultiplied by alpha (as PNG and TGA files give it): colour
// stored premultiplied is divided by alpha, truncated and clamped, and is 0 where alpha is 0,
// as Pillow reads such files. Float images keep the premultiplied colour, as OpenEXR files do.
template <typename T>
void unassociateAlpha(ImageLevel& r_level) {
  constexpr uint32_t kMax = T(~T(0));
  T* p = reinterpret_cast<T*>(r_level.data);
  for (size_t i = 0, n = size_t(r_level.width) * r_level.height; i < n; ++i, p += 4) {
    const uint32_t a = p[3];
    if (a == kMax) continue;
    for (int c = 0; c < 3; ++c) p[c] = a == 0 ? T(0) : T(std::min<uint32_t>(kMax, p[c] * kMax / a));
  }
}

}  // namespace

ImageHandle readTIFF(Stream& p_stream) {
  // Process-wide, and the same two functions on every read, so concurrent reads agree.
  TIFFSetErrorHandler(errorHandler);
  TIFFSetWarningHandler(warningHandler);
  if (!p_stream.isOpen()) return {};

  std::vector<uint8_t> bytes;
  if (!readRemaining(p_stream, bytes)) {
    imageFileError("libtiff [%s]: %s", "orvo_tiff", "cannot read the file");
    return {};
  }
  MemoryFile file;
  file.base = bytes.data();
  file.size = bytes.size();

  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
  TIFF* tif = TIFFClientOpenExt("orvo_tiff", "r", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return {};  // libtiff has reported why
  ImageHandle image = readTIFFFile(tif);
  if (image && hasAssociatedAlpha(tif)) {
    if (image->format() == cpr::BGRA8) unassociateAlpha<uint8_t>(image->level(0, 0));
    if (image->format() == cpr::RGBA16) unassociateAlpha<uint16_t>(image->level(0, 0));
  }
  TIFFClose(tif);
  return image;
}

}  // namespace orvo
