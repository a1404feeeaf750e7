// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Reading goes through libpng; writing is our own (below), to deflate strips of rows in
// parallel. libpng reports errors by long-jumping back to the setjmp of the read or write. The functions
// holding a setjmp keep no C++ objects of their own: the image handle and the row pointers
// live in a state record owned by the caller, so the jump skips no destructor.
#include "imagefile/pngfile.h"

#include <png.h>

#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/rangeworkers.h"
#include "core/threadbudget.h"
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
  uint32_t width = 0, height = 0;  // of a picture too large for an image, else 0
  ImageHandle image;
  std::vector<png_bytep> rows;
};

// Everything that may long-jump. False when libpng failed.
bool decode(png_structp p_png, png_infop p_info, ReadState& r_state) {
  if (setjmp(png_jmpbuf(p_png))) return false;

  png_set_read_fn(p_png, r_state.stream, readCallback);
  png_set_sig_bytes(p_png, 8);
  // Sizes beyond what an image may hold are refused below, once the header is read, with a
  // message of their own; libpng keeps its own limits for sides beyond the format's.
  png_set_chunk_malloc_max(p_png, kMaxChunkBytes);
  png_set_chunk_cache_max(p_png, kMaxAncillaryChunks);
  png_read_info(p_png, p_info);
  if (!isValidImageSide(png_get_image_width(p_png, p_info)) || !isValidImageSide(png_get_image_height(p_png, p_info))) {
    r_state.width = png_get_image_width(p_png, p_info);
    r_state.height = png_get_image_height(p_png, p_info);
    return false;
  }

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

// ---- Writing ----
//
// The image data is filtered and deflated in horizontal strips on several threads: each strip
// is an independent deflate stream, all but the last ending with a sync flush (a byte-aligned
// empty stored block), so that their concatenation behind the first strip's zlib header is one
// valid stream; the trailer's Adler-32 is combined from the strips' own. Filter choice per row,
// compression level, strategy and window follow libpng's defaults, so the filtered rows are
// the ones libpng would write and the size stays that of one stream (a strip loses only the
// matches its first 32 KiB could have found in the strip before it).

// The filtered bytes a strip holds (about: whole rows, the image split evenly), so that a strip
// is worth its stream and its thread. The strips follow the image alone, never the machine:
// the same pixels give the same file everywhere.
constexpr uint64_t kStripBytes = uint64_t(1) << 20;
// Strips deflated at once at most (a round's strips are all the memory the writer holds).
constexpr size_t kMaxThreads = 16;
constexpr size_t kMaxIdatBytes = size_t(1) << 20;  // IDAT payload per chunk
constexpr int kDeflateLevel = 6;                      // libpng's default (zlib's default level)
constexpr int kDeflateMemLevel = 8;

struct PngLayout {
  uint32_t width = 0, height = 0;
  int bitDepth = 8;
  int colorType = 0;
  size_t bytesPerPixel = 1;  // of the stored rows, at least 1 (what the filters step over)
  size_t rowBytes = 0;       // stored row without its filter byte
  unsigned filters = 0;      // PNG_FILTER_* bits the rows may use
};

// PNG row p_row (counted from the top) in the file's byte order.
void storedRow(const ImageLevel& p_level, uint32_t p_format, const PngLayout& p_layout, uint32_t p_row, uint8_t* r_out) {
  const uint8_t* in = p_level.data + size_t(p_level.height - 1 - p_row) * rowBytes(p_level, p_format);
  const uint32_t width = p_layout.width;
  if (p_format == cpr::BGRA8) {
    if (p_layout.colorType == PNG_COLOR_TYPE_RGB) {
      for (uint32_t x = 0; x < width; ++x, in += 4, r_out += 3) r_out[0] = in[2], r_out[1] = in[1], r_out[2] = in[0];
    } else {
      for (uint32_t x = 0; x < width; ++x, in += 4, r_out += 4)
        r_out[0] = in[2], r_out[1] = in[1], r_out[2] = in[0], r_out[3] = in[3];
    }
  } else if (p_format == cpr::R8) {
    std::memcpy(r_out, in, width);
  } else {
    // 16-bit samples, big-endian in the file; RGB drops alpha.
    const size_t channels = p_format == cpr::R16 ? 1 : 4;
    const size_t kept = p_layout.colorType == PNG_COLOR_TYPE_RGB ? 3 : channels;
    for (uint32_t x = 0; x < width; ++x) {
      for (size_t c = 0; c < kept; ++c) {
        uint16_t sample;
        std::memcpy(&sample, in + (x * channels + c) * 2, 2);
        *r_out++ = uint8_t(sample >> 8);
        *r_out++ = uint8_t(sample);
      }
    }
  }
}

inline size_t filterCost(uint8_t p_byte) { return p_byte < 128 ? p_byte : 256 - p_byte; }

inline uint8_t paeth(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return uint8_t(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// The filtered byte i of a row for each filter type (1 sub, 2 up, 3 average, 4 Paeth).
template <int Type>
inline uint8_t filtered(const uint8_t* p_row, const uint8_t* p_previous, size_t p_bpp, size_t i) {
  const int left = i < p_bpp ? 0 : p_row[i - p_bpp];
  if constexpr (Type == 1) return uint8_t(p_row[i] - left);
  if constexpr (Type == 2) return uint8_t(p_row[i] - p_previous[i]);
  if constexpr (Type == 3) return uint8_t(p_row[i] - ((left + p_previous[i]) >> 1));
  const int upLeft = i < p_bpp ? 0 : p_previous[i - p_bpp];
  return uint8_t(p_row[i] - paeth(left, p_previous[i], upLeft));
}

template <int Type>
size_t filteredCost(const uint8_t* p_row, const uint8_t* p_previous, size_t p_bpp, size_t p_count) {
  size_t sum = 0;
  for (size_t i = 0; i < p_count; ++i) sum += filterCost(filtered<Type>(p_row, p_previous, p_bpp, i));
  return sum;
}

template <int Type>
void applyFilter(const uint8_t* p_row, const uint8_t* p_previous, size_t p_bpp, size_t p_count, uint8_t* r_out) {
  for (size_t i = 0; i < p_count; ++i) r_out[i] = filtered<Type>(p_row, p_previous, p_bpp, i);
}

// Filters one row the way libpng chooses: every allowed filter is tried (none first, then sub,
// up, average, Paeth) and the one with the smallest sum of the filtered bytes taken as signed
// magnitudes wins, the earlier one on a tie. r_out gets the filter byte and the row.
void filterRow(const PngLayout& p_layout, const uint8_t* p_row, const uint8_t* p_previous, uint8_t* r_out) {
  const size_t n = p_layout.rowBytes, bpp = p_layout.bytesPerPixel;
  const unsigned filters = p_layout.filters;
  int best = 0;
  if (filters != PNG_FILTER_NONE) {
    size_t bestSum = SIZE_MAX;
    if (filters & PNG_FILTER_NONE) {
      bestSum = 0;
      for (size_t i = 0; i < n; ++i) bestSum += filterCost(p_row[i]);
    }
    auto consider = [&](unsigned p_bit, int p_type, size_t (*p_cost)(const uint8_t*, const uint8_t*, size_t, size_t)) {
      if (!(filters & p_bit)) return;
      const size_t sum = p_cost(p_row, p_previous, bpp, n);
      if (sum < bestSum) bestSum = sum, best = p_type;
    };
    consider(PNG_FILTER_SUB, 1, filteredCost<1>);
    consider(PNG_FILTER_UP, 2, filteredCost<2>);
    consider(PNG_FILTER_AVG, 3, filteredCost<3>);
    consider(PNG_FILTER_PAETH, 4, filteredCost<4>);
  }
  r_out[0] = uint8_t(best);
  switch (best) {
    case 1: applyFilter<1>(p_row, p_previous, bpp, n, r_out + 1); break;
    case 2: applyFilter<2>(p_row, p_previous, bpp, n, r_out + 1); break;
    case 3: applyFilter<3>(p_row, p_previous, bpp, n, r_out + 1); break;
    case 4: applyFilter<4>(p_row, p_previous, bpp, n, r_out + 1); break;
    default: std::memcpy(r_out + 1, p_row, n);
  }
}

// One strip of rows, filtered and deflated.
struct PngStrip {
  uint32_t firstRow = 0, rows = 0;
  bool first = false, last = false;
  int windowBits = 15;
  std::vector<uint8_t> compressed;
  uint32_t adler = 1;
  size_t filteredBytes = 0;
  bool ok = false;
};

void encodeStrip(const ImageLevel& p_level, uint32_t p_format, const PngLayout& p_layout, PngStrip& r_strip) {
  try {
    const size_t n = p_layout.rowBytes;
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(n, 0), std::vector<uint8_t>(n, 0)};
    std::vector<uint8_t> filtered(size_t(r_strip.rows) * (n + 1));
    // The row above the strip's first, for the filters that look up (zeros above the image).
    if (r_strip.firstRow > 0) storedRow(p_level, p_format, p_layout, r_strip.firstRow - 1, rows[1].data());
    for (uint32_t r = 0; r < r_strip.rows; ++r) {
      std::vector<uint8_t>& current = rows[r & 1];
      const std::vector<uint8_t>& previous = rows[(r + 1) & 1];
      storedRow(p_level, p_format, p_layout, r_strip.firstRow + r, current.data());
      filterRow(p_layout, current.data(), previous.data(), filtered.data() + size_t(r) * (n + 1));
    }
    r_strip.filteredBytes = filtered.size();
    r_strip.adler = uint32_t(adler32_z(1, filtered.data(), filtered.size()));

    z_stream z{};
    // libpng's choice: the filtered strategy whenever rows may be filtered.
    const int strategy = p_layout.filters == PNG_FILTER_NONE ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    // The first strip carries the zlib header; the others are raw deflate data.
    const int bits = r_strip.first ? r_strip.windowBits : -r_strip.windowBits;
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, bits, kDeflateMemLevel, strategy) != Z_OK) return;
    r_strip.compressed.resize(deflateBound(&z, uLong(filtered.size())) + 64);
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size());
    // Z_FINISH on the last strip writes its final block (and, for a single strip, the trailer);
    // the others end in a sync flush, complete once input is used up and output space is left.
    const int flush = r_strip.last ? Z_FINISH : Z_SYNC_FLUSH;
    bool done = false;
    for (;;) {
      z.next_out = r_strip.compressed.data() + z.total_out;
      z.avail_out = uInt(r_strip.compressed.size() - z.total_out);
      const int result = deflate(&z, flush);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) break;
      done = r_strip.last ? result == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0);
      if (done) break;
      r_strip.compressed.resize(r_strip.compressed.size() + (r_strip.compressed.size() >> 3) + 4096);
    }
    r_strip.compressed.resize(z.total_out);
    deflateEnd(&z);
    r_strip.ok = done;
  } catch (const std::bad_alloc&) {
    r_strip.ok = false;
  }
}

void putU32(uint8_t* r_out, uint32_t p_value) {
  r_out[0] = uint8_t(p_value >> 24), r_out[1] = uint8_t(p_value >> 16), r_out[2] = uint8_t(p_value >> 8),
  r_out[3] = uint8_t(p_value);
}

bool writeChunk(Stream& p_stream, const char* p_type, const uint8_t* p_data, size_t p_size) {
  uint8_t header[8];
  putU32(header, uint32_t(p_size));
  std::memcpy(header + 4, p_type, 4);
  uLong crc = crc32_z(0, header + 4, 4);
  if (p_size) crc = crc32_z(crc, p_data, p_size);
  uint8_t trailer[4];
  putU32(trailer, uint32_t(crc));
  return p_stream.write(header, 8) == 8 && (p_size == 0 || p_stream.write(p_data, int64_t(p_size)) == int64_t(p_size)) &&
         p_stream.write(trailer, 4) == 4;
}

// Writes the bytes as IDAT chunks of at most kMaxIdatBytes, carrying the pending part of the
// last chunk across calls so that chunk boundaries do not follow the strips.
struct IdatWriter {
  Stream& stream;
  std::vector<uint8_t> pending;
  bool ok = true;
  void add(const uint8_t* p_data, size_t p_size) {
    while (ok && p_size) {
      const size_t take = std::min(p_size, kMaxIdatBytes - pending.size());
      pending.insert(pending.end(), p_data, p_data + take);
      p_data += take;
      p_size -= take;
      if (pending.size() == kMaxIdatBytes) flush();
    }
  }
  void flush() {
    if (ok && !pending.empty()) ok = writeChunk(stream, "IDAT", pending.data(), pending.size());
    pending.clear();
  }
};

bool encodePng(const ImageLevel& p_level, uint32_t p_format, const PngLayout& p_layout, Stream& p_stream) {
  static const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  uint8_t header[13];
  putU32(header, p_layout.width);
  putU32(header + 4, p_layout.height);
  header[8] = uint8_t(p_layout.bitDepth);
  header[9] = uint8_t(p_layout.colorType);
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
  if (p_stream.write(kSignature, 8) != 8 || !writeChunk(p_stream, "IHDR", header, 13)) return false;

  // libpng narrows the window for small images (the stream's header says so): the smallest
  // that still holds the whole data.
  const uint64_t dataBytes = uint64_t(p_layout.height) * (p_layout.rowBytes + 1);
  int windowBits = 15;
  if (dataBytes <= 16384) {
    uint64_t half = uint64_t(1) << (windowBits - 1);
    while (dataBytes + 262 <= half && windowBits > 8) {
      half >>= 1;
      --windowBits;
    }
  }
  // Strips of about kStripBytes, deflated in rounds of one per usable thread.
  const size_t strips = size_t(std::max<uint64_t>(1, std::min<uint64_t>(dataBytes / kStripBytes, p_layout.height)));
  const size_t threads = std::max<size_t>(1, std::min<size_t>(kMaxThreads, usableThreadCount()));
  IdatWriter idat{p_stream};
  uint32_t adler = 1;
  for (size_t round = 0; round < strips; round += threads) {
    std::vector<PngStrip> parts(std::min(threads, strips - round));
    for (size_t k = 0; k < parts.size(); ++k) {
      const size_t i = round + k;
      parts[k].firstRow = uint32_t(uint64_t(p_layout.height) * i / strips);
      parts[k].rows = uint32_t(uint64_t(p_layout.height) * (i + 1) / strips) - parts[k].firstRow;
      parts[k].first = i == 0;
      parts[k].last = i + 1 == strips;
      parts[k].windowBits = windowBits;
    }
    // One strip per range on the kept workers (this thread takes its share): the strips are
    // independent, and neither their layout nor the rounds change what is written.
    forEachRange(uint32_t(parts.size()), 1, [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t k = p_first; k < p_end; ++k) encodeStrip(p_level, p_format, p_layout, parts[k]);
    });
    for (const PngStrip& part : parts) {
      if (!part.ok) return false;
      idat.add(part.compressed.data(), part.compressed.size());
      adler = part.first ? part.adler : uint32_t(adler32_combine(adler, part.adler, z_off_t(part.filteredBytes)));
    }
  }
  if (strips > 1) {
    // The strips' streams carry no trailer (only a single zlib stream finishes with one).
    uint8_t trailer[4];
    putU32(trailer, adler);
    idat.add(trailer, 4);
  }
  idat.flush();
  return idat.ok && writeChunk(p_stream, "IEND", nullptr, 0);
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
    if (state.width) checkImageSides("PNG", "invalid PNG file", state.width, state.height);
    else imageFileError("error reading PNG file");
    return {};
  }
  return state.image;
}

uint32_t pngWritableFormat(uint32_t p_format) {
  if (p_format == cpr::BGRA8 || p_format == cpr::RGBA16 || p_format == cpr::R8 || p_format == cpr::R16) return p_format;
  if (cpr::isSingleChannelFormat(p_format)) return isWideFormat(p_format) ? cpr::R16 : cpr::R8;
  return isWideFormat(p_format) ? cpr::RGBA16 : cpr::BGRA8;
}

bool writePNG(ImageHandle p_image, Stream& p_stream, bool p_allFilters, bool p_keepAlpha) {
  if (!hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  if (pngWritableFormat(format) != format) {
    imageFileError("cannot write PNG file, image is of incompatible pixel format");
    return false;
  }
  if (!p_stream.isOpen()) return false;
  const ImageLevel& level = p_image->level(0, 0);
  PngLayout layout;
  layout.width = level.width;
  layout.height = level.height;
  const bool wide = format == cpr::RGBA16 || format == cpr::R16;
  layout.bitDepth = wide ? 16 : 8;
  if (format == cpr::R8 || format == cpr::R16) {
    layout.colorType = PNG_COLOR_TYPE_GRAY;
  } else {
    layout.colorType =
        p_keepAlpha || hasTransparency(level, format) ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  }
  const size_t channels = layout.colorType == PNG_COLOR_TYPE_GRAY ? 1 : (layout.colorType == PNG_COLOR_TYPE_RGB ? 3 : 4);
  layout.bytesPerPixel = channels * (wide ? 2 : 1);
  layout.rowBytes = size_t(layout.width) * layout.bytesPerPixel;
  // The filters the rows may use (all five, or none, sub and up), less those a single row or
  // a single column makes pointless, as libpng narrows them.
  unsigned filters = p_allFilters ? PNG_ALL_FILTERS : (PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
  if (layout.height == 1) filters &= ~unsigned(PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
  if (layout.width == 1) filters &= ~unsigned(PNG_FILTER_SUB | PNG_FILTER_AVG | PNG_FILTER_PAETH);
  layout.filters = filters ? filters : PNG_FILTER_NONE;
  if (!encodePng(level, format, layout, p_stream)) {
    imageFileError("error writing PNG file");
    return false;
  }
  return true;
}

}  // namespace orvo
