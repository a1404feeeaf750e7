// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ZPIC reading and writing; the byte filters are in zpicfilter.cpp.
#include "imagefile/zpic.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"
#include "cpr/pixelformat.h"

namespace orvo {
namespace {

constexpr uint16_t ZPIC_VERSION = 257;
constexpr uint16_t ZPIC_OLDEST_VERSION = 256;
constexpr uint32_t ZPIC_BAND_PIXELS = 524288;  // about half a million pixels per band
constexpr uint32_t ZPIC_HEADER_SIZE = 28;
constexpr uint32_t ZPIC_CHUNK_HEADER_SIZE = 6;
constexpr int ZPIC_ZSTD_LEVEL = 1;

constexpr uint8_t FILTER_NONE = 0;
constexpr uint8_t FILTER_DELTA = 1;
constexpr uint8_t FILTER_AVERAGE = 2;
constexpr uint8_t COMPRESSION_STORED = 0;
constexpr uint8_t COMPRESSION_ZSTD = 1;

const char* const MSG_UNSUPPORTED_FORMAT = "unsupported pixel format";
const char* const MSG_BAD_DIMENSIONS = "invalid dimensions; compressed formats must have sizes that are even multiples of 4";
const char* const MSG_BAD_CHUNK_SIZE = "invalid chunk size; file may be corrupt";

struct CodeEntry {
  uint8_t format;
  uint16_t code;
};
constexpr CodeEntry kCodes[] = {
    {cpr::BGRA8, 0x0104}, {cpr::RGBA16, 0x0204}, {cpr::RGBA_FLOAT32, 0x0304}, {cpr::BC4, 0x0004},
    {cpr::BC5, 0x0005},   {cpr::BC6H, 0x0006},   {cpr::BC7, 0x0007},          {cpr::R8, 0x0101},
    {cpr::R16, 0x0201},   {cpr::RG8, 0x0102},    {cpr::RG16, 0x0202},         {cpr::R_FLOAT32, 0x0301},
    {cpr::RG_FLOAT32, 0x0302},
};

void putU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t getU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t roundUp4(uint32_t p_value) { return (p_value + 3u) & ~3u; }

// The geometry of one mip level as the chunks see it: block formats round width and height up
// to 4, a row is width x bits / 8 bytes (a quarter block row for block formats).
struct LevelGeometry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  uint64_t rowBytes = 0;
  uint64_t sliceBytes = 0;
};

LevelGeometry levelGeometry(const ImageLevel& p_level, uint32_t p_format) {
  LevelGeometry g;
  g.width = p_level.width;
  g.height = p_level.height;
  g.depth = std::max<uint32_t>(p_level.depth, 1);
  if (isBlockCompressed(p_format)) {
    g.width = roundUp4(g.width);
    g.height = roundUp4(g.height);
  }
  g.rowBytes = uint64_t(g.width) * cpr::bitsPerPixel(p_format) / 8;
  g.sliceBytes = g.rowBytes * g.height;
  return g;
}

// Sizes of the two band buffers for an image: the band of the format (rows per chunk rows of
// level 0) is what a chunk may hold at most; the buffers themselves only need the largest band
// that actually occurs, which is never more than one level-0 slice.
struct BandSizes {
  uint64_t limit = 0;         // rows per chunk x level-0 row bytes: the largest payload allowed
  uint64_t largestBand = 0;   // bytes of the largest band of this image
};

BandSizes bandSizes(const Image& p_image, uint32_t p_rowsPerChunk) {
  LevelGeometry g = levelGeometry(p_image.level(0, 0), p_image.format());
  BandSizes s;
  s.limit = g.rowBytes * p_rowsPerChunk;  // at most 2^32 x 2^18: no overflow in 64 bits
  s.largestBand = g.rowBytes * std::min<uint64_t>(p_rowsPerChunk, g.height);
  return s;
}

struct ZstdCompressor {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ~ZstdCompressor() { ZSTD_freeCCtx(context); }
};
struct ZstdDecompressor {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ~ZstdDecompressor() { ZSTD_freeDCtx(context); }
};

bool writeAll(Stream* p_stream, const void* p_data, uint64_t p_count) {
  return p_count == 0 || p_stream->write(p_data, int64_t(p_count)) == int64_t(p_count);
}
bool readAll(Stream* p_stream, void* p_data, uint64_t p_count) {
  return p_count == 0 || p_stream->read(p_data, int64_t(p_count)) == int64_t(p_count);
}

}  // namespace

bool isBlockCompressed(uint32_t p_format) { return cpr::isBlockCompressedFormat(p_format); }

uint16_t zpicCodeForFormat(uint32_t p_format) {
  for (const CodeEntry& e : kCodes)
    if (e.format == p_format) return e.code;
  return 0;
}

uint32_t zpicFormatForCode(uint32_t p_code) {
  if (p_code == 0) return cpr::PIXEL_FORMAT_NONE;
  for (const CodeEntry& e : kCodes)
    if (e.code == p_code) return e.format;
  return cpr::PIXEL_FORMAT_NONE;
}

uint32_t zpicWritableFormat(uint32_t p_format) {
  if (p_format < cpr::PIXEL_FORMAT_COUNT && zpicCodeForFormat(p_format) != 0) return p_format;
  if (p_format == cpr::R_FLOAT16) return cpr::R_FLOAT32;
  if (p_format == cpr::RG_FLOAT16) return cpr::RG_FLOAT32;
  if (imagefile_detail::isFloatingFormat(p_format)) return cpr::RGBA_FLOAT32;
  return imagefile_detail::isWideFormat(p_format) ? cpr::RGBA16 : cpr::BGRA8;
}

bool writeZPIC(ImageHandle p_image, Stream& p_stream) {
  ImageHandle image = std::move(p_image);
  if (!p_stream.isOpen() || !hasLevels(image)) return false;
  const ImageDesc& desc = image->desc();
  const uint32_t format = desc.format;
  const uint16_t code = format < cpr::PIXEL_FORMAT_COUNT ? zpicCodeForFormat(format) : 0;
  if (code == 0) {
    imageFileError("%s", MSG_UNSUPPORTED_FORMAT);
    return false;
  }
  const bool blocks = isBlockCompressed(format);
  if (blocks && (desc.width % 4 != 0 || desc.height % 4 != 0)) {
    imageFileError("%s", MSG_BAD_DIMENSIONS);
    return false;
  }
  uint32_t rowsPerChunk = std::max<uint32_t>(ZPIC_BAND_PIXELS / desc.width, 1);
  if (blocks) rowsPerChunk = roundUp4(rowsPerChunk);

  uint8_t header[ZPIC_HEADER_SIZE];
  std::memcpy(header, "ZPIC", 4);
  putU16(header + 4, ZPIC_VERSION);
  putU16(header + 6, code);
  putU32(header + 8, desc.width);
  putU32(header + 12, desc.height);
  putU32(header + 16, std::max<uint32_t>(desc.depth, 1));
  putU16(header + 20, desc.layers);
  putU16(header + 22, desc.mipCount);
  putU32(header + 24, rowsPerChunk);

  // The compressed output may take up to a full band of rows per chunk; a frame can never be
  // larger than zstd's bound for the largest band, so the buffer is the smaller of the two.
  const BandSizes sizes = bandSizes(*image, rowsPerChunk);
  const uint64_t capacity = std::min<uint64_t>(sizes.limit, ZSTD_compressBound(size_t(sizes.largestBand)));
  const uint8_t filter = blocks ? FILTER_NONE : ((code >> 8) == 1 ? FILTER_AVERAGE : FILTER_DELTA);
  const ZPICEncoder encoder = zpicEncoderFor(filter, code);
  std::unique_ptr<uint8_t[]> filtered(encoder ? new (std::nothrow) uint8_t[sizes.largestBand] : nullptr);
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[capacity]);
  ZstdCompressor compressor;
  if ((encoder && !filtered) || !packed || !compressor.context) {
    imageFileError("cannot write ZPIC file (out of memory)");
    return false;
  }

  bool ok = writeAll(&p_stream, header, sizeof(header));
  for (uint32_t layer = 0; ok && layer < desc.layers; ++layer) {
    for (uint32_t mip = 0; ok && mip < desc.mipCount; ++mip) {
      const ImageLevel& level = image->level(layer, mip);
      const LevelGeometry g = levelGeometry(level, format);
      for (uint32_t z = 0; ok && z < g.depth; ++z) {
        const uint8_t* slice = level.data + z * g.sliceBytes;
        for (uint32_t y = 0; ok && y < g.height; y += rowsPerChunk) {
          const uint32_t rows = std::min(rowsPerChunk, g.height - y);
          const uint64_t bandBytes = g.rowBytes * rows;
          const uint8_t* band = slice + y * g.rowBytes;
          const uint8_t* input = band;
          if (encoder) {
            encoder(filtered.get(), slice, g.width, rows, y);
            input = filtered.get();
          }
          size_t size = ZSTD_compressCCtx(compressor.context, packed.get(), size_t(capacity), input, size_t(bandBytes),
                                          ZPIC_ZSTD_LEVEL);
          uint8_t chunk[ZPIC_CHUNK_HEADER_SIZE];
          chunk[4] = filter;
          if (!ZSTD_isError(size)) {
            putU32(chunk, uint32_t(size));
            chunk[5] = COMPRESSION_ZSTD;
            ok = writeAll(&p_stream, chunk, sizeof(chunk)) && writeAll(&p_stream, packed.get(), size);
          } else {
            // Incompressible band: keep its bytes as they are.
            putU32(chunk, uint32_t(bandBytes));
            chunk[5] = COMPRESSION_STORED;
            ok = writeAll(&p_stream, chunk, sizeof(chunk)) && writeAll(&p_stream, band, bandBytes);
          }
        }
      }
    }
  }
  if (!ok) imageFileError("cannot write ZPIC file (the stream did not take the data)");
  return ok;
}

namespace {

// Calls p_band(layer, mip, z, firstRow, rows, geometry) for every chunk in file order, with the
// level geometry an image of the descriptor has; stops and returns false when p_band does.
template <typename Band>
bool forEachBand(const ImageDesc& p_desc, uint32_t p_mips, uint32_t p_rowsPerChunk, Band&& p_band) {
  const uint32_t width = std::max<uint32_t>(p_desc.width, 1), height = std::max<uint32_t>(p_desc.height, 1),
                 depth = std::max<uint32_t>(p_desc.depth, 1);
  for (uint32_t layer = 0; layer < p_desc.layers; ++layer) {
    for (uint32_t mip = 0; mip < p_mips; ++mip) {
      ImageLevel shape;
      shape.width = std::max(width >> mip, 1u);
      shape.height = std::max(height >> mip, 1u);
      shape.depth = std::max(depth >> mip, 1u);
      const LevelGeometry g = levelGeometry(shape, p_desc.format);
      for (uint32_t z = 0; z < g.depth; ++z) {
        for (uint32_t y = 0; y < g.height; y += std::min(p_rowsPerChunk, g.height - y)) {
          if (!p_band(layer, mip, z, y, std::min(p_rowsPerChunk, g.height - y), g)) return false;
        }
      }
    }
  }
  return true;
}

// zstd's densest form is a run block: 4 bytes for up to 128 KiB of one byte value. A frame's own
// header and checksum are allowed for by the slack.
constexpr uint64_t kZstdBestRatio = 32768;
constexpr uint64_t kZstdFrameSlack = 32;

// Walks the chunk headers before anything is allocated: the stream must hold every chunk the
// header announces, each of a size its band allows. A damaged header that announces a huge
// image over a few bytes of data is refused here instead of after allocating that image.
// Leaves the stream where it was. Streams whose size is not known are not walked.
bool chunksFit(Stream& p_stream, const ImageDesc& p_desc, uint32_t p_mips, uint32_t p_rowsPerChunk, uint64_t p_limit) {
  const int64_t start = p_stream.tell();
  const int64_t end = p_stream.size();
  if (end <= 0 || start > end) return true;
  int64_t at = start;
  const char* failure = nullptr;
  forEachBand(p_desc, p_mips, p_rowsPerChunk, [&](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t p_rows,
                                                   const LevelGeometry& g) {
    const uint64_t bandBytes = g.rowBytes * p_rows;
    uint8_t chunk[ZPIC_CHUNK_HEADER_SIZE];
    if (end - at < int64_t(ZPIC_CHUNK_HEADER_SIZE) || !p_stream.seek(at) || !readAll(&p_stream, chunk, sizeof(chunk))) {
      failure = MSG_BAD_CHUNK_SIZE;
      return false;
    }
    const uint64_t payload = getU32(chunk);
    if (payload > p_limit || uint64_t(end - at - ZPIC_CHUNK_HEADER_SIZE) < payload ||
        (chunk[5] == COMPRESSION_ZSTD && payload > ZSTD_compressBound(size_t(bandBytes)))) {
      failure = MSG_BAD_CHUNK_SIZE;
      return false;
    }
    if (chunk[5] != COMPRESSION_ZSTD && payload != bandBytes) {
      failure = "uncompressed chunk has incorrect size; file may be corrupt";
      return false;
    }
    // A zstd frame cannot hold more than its best ratio allows: a tiny frame announcing a huge
    // band is damage, refused before the band's buffers are sized.
    if (chunk[5] == COMPRESSION_ZSTD && bandBytes / kZstdBestRatio > payload + kZstdFrameSlack) {
      failure = MSG_BAD_CHUNK_SIZE;
      return false;
    }
    at += ZPIC_CHUNK_HEADER_SIZE + int64_t(payload);
    return true;
  });
  p_stream.seek(start);
  if (failure) imageFileError("%s", failure);
  return failure == nullptr;
}

}  // namespace

ImageHandle readZPIC(Stream& p_stream) {
  if (!p_stream.isOpen()) return ImageHandle();
  uint8_t header[ZPIC_HEADER_SIZE] = {};
  if (!readAll(&p_stream, header, sizeof(header)) || std::memcmp(header, "ZPIC", 4) != 0) {
    imageFileError("not a valid ZPIC file");
    return ImageHandle();
  }
  if (getU16(header + 4) < ZPIC_OLDEST_VERSION) {
    imageFileError("ZPIC file version is too low; file is out of date or corrupt");
    return ImageHandle();
  }
  const uint32_t code = getU16(header + 6);
  const uint32_t format = zpicFormatForCode(code);
  if (format == cpr::PIXEL_FORMAT_NONE) {
    imageFileError("invalid pixel format found in ZPIC file");
    return ImageHandle();
  }
  ImageDesc desc;
  desc.width = getU32(header + 8);
  desc.height = getU32(header + 12);
  desc.depth = getU32(header + 16);
  desc.layers = uint16_t(getU16(header + 20));
  const uint32_t storedMips = header[22];
  const uint32_t rowsPerChunk = getU32(header + 24);
  desc.format = uint8_t(format);
  if (isBlockCompressed(format) && (desc.width % 4 != 0 || desc.height % 4 != 0)) {
    imageFileError("%s", MSG_BAD_DIMENSIONS);
    return ImageHandle();
  }
  // No band can be sized for these: zero rows would never advance, zero layers hold no chunk
  // to check the header against, and sides beyond what an image can hold make the bands (and
  // the image) impossible.
  if (rowsPerChunk == 0 || desc.layers == 0) {
    imageFileError("%s", MSG_BAD_CHUNK_SIZE);
    return ImageHandle();
  }
  // Sides of 0 stand for 1, as in an image's descriptor.
  if (!imagefile_detail::checkImageSides("ZPIC", MSG_BAD_CHUNK_SIZE, std::max<uint32_t>(desc.width, 1), std::max<uint32_t>(desc.height, 1),
                       std::max<uint32_t>(desc.depth, 1))) {
    return ImageHandle();
  }
  // 0, 1 and counts beyond the full chain behave as an image made from the descriptor does;
  // other counts are kept, so partial chains come back as they were written.
  const uint32_t fullChain = fullMipChainLength(std::max<uint32_t>(desc.width, 1), std::max<uint32_t>(desc.height, 1),
                                                std::max<uint32_t>(desc.depth, 1));
  const uint32_t mips = storedMips == 1 ? 1 : (storedMips > 1 && storedMips < fullChain) ? storedMips : fullChain;

  // The largest chunk allowed: a full band of level 0 (a compressed band may take all of it).
  ImageLevel levelZero;
  levelZero.width = std::max<uint32_t>(desc.width, 1);
  levelZero.height = std::max<uint32_t>(desc.height, 1);
  const LevelGeometry g0 = levelGeometry(levelZero, format);
  const uint64_t limit = g0.rowBytes * rowsPerChunk;  // at most 2^18 x 2^32: no overflow
  const uint64_t largestBand = g0.rowBytes * std::min<uint64_t>(rowsPerChunk, g0.height);
  if (!chunksFit(p_stream, desc, mips, rowsPerChunk, limit)) return ImageHandle();

  ImageHandle image;
  if (mips > 1 && mips < fullChain) {
    desc.mipCount = uint8_t(mips);
    image = createImageWithMips(desc);
  } else {
    desc.mipCount = mips == 1 ? 1 : 0;
    image = createImage(desc);
  }
  if (!hasLevels(image)) return ImageHandle();

  std::unique_ptr<uint8_t[]> filtered(new (std::nothrow) uint8_t[largestBand]);
  std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[ZSTD_compressBound(size_t(largestBand))]);
  ZstdDecompressor decompressor;
  if (!filtered || !packed || !decompressor.context) {
    imageFileError("cannot read ZPIC file (out of memory)");
    return ImageHandle();
  }

  const char* failure = nullptr;
  std::string zstdError;
  forEachBand(image->desc(), image->mipCount(), rowsPerChunk, [&](uint32_t p_layer, uint32_t p_mip, uint32_t p_z,
                                                                  uint32_t p_y, uint32_t p_rows, const LevelGeometry& g) {
    uint8_t* slice = image->level(p_layer, p_mip).data + p_z * g.sliceBytes;
    uint8_t* band = slice + p_y * g.rowBytes;
    const uint64_t bandBytes = g.rowBytes * p_rows;
    uint8_t chunk[ZPIC_CHUNK_HEADER_SIZE];
    if (!readAll(&p_stream, chunk, sizeof(chunk))) {
      failure = MSG_BAD_CHUNK_SIZE;
      return false;
    }
    const uint64_t payload = getU32(chunk);
    const uint8_t filter = chunk[4];
    if (payload > limit) {
      failure = MSG_BAD_CHUNK_SIZE;
      return false;
    }
    if (chunk[5] != COMPRESSION_ZSTD) {
      if (payload != bandBytes) {
        failure = "uncompressed chunk has incorrect size; file may be corrupt";
        return false;
      }
      if (!readAll(&p_stream, band, payload)) {
        failure = MSG_BAD_CHUNK_SIZE;
        return false;
      }
      return true;
    }
    // No frame for this band can be larger than zstd's bound for it; a larger payload is
    // damage, and refusing it keeps the buffer to its bound.
    if (payload > ZSTD_compressBound(size_t(bandBytes)) || !readAll(&p_stream, packed.get(), payload)) {
      failure = MSG_BAD_CHUNK_SIZE;
      return false;
    }
    const ZPICDecoder decoder = zpicDecoderFor(filter, code);
    uint8_t* target = decoder ? filtered.get() : band;
    // The band's own size is the capacity: a frame that holds more is an error, never a write
    // beyond the band.
    const size_t got =
        ZSTD_decompressDCtx(decompressor.context, target, size_t(bandBytes), packed.get(), size_t(payload));
    if (ZSTD_isError(got) || got != bandBytes) {
      zstdError = ZSTD_isError(got) ? ZSTD_getErrorName(got) : "frame is shorter than its band";
      return false;
    }
    if (decoder) decoder(slice, filtered.get(), g.width, p_rows, p_y);
    return true;
  });
  if (failure) {
    imageFileError("%s", failure);
    return ImageHandle();
  }
  if (!zstdError.empty()) {
    imageFileError("decompression error (%s); file may be corrupt", zstdError.c_str());
    return ImageHandle();
  }
  return image;
}

}  // namespace orvo
