// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/psd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bufferedstreamreader.h"
#include "core/log.h"
#include "core/stream.h"
#include "image/imageops.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"
#include "imagefile/psdprivate.h"
#include "cpr/pixelformat.h"

namespace orvo {
namespace psd_detail {

// The messages holding %i (MSG_BITS, MSG_CHANNELS, MSG_COLOUR_MODE) are themselves passed as the
// format with one int; the others go through "%s".
const char* const MSG_SIGNATURE = "PSD file does not appear to be valid, header signature doesn't match";
const char* const MSG_COMPRESSION =
    "this PSD file is either using an unhandled compression type, or was not saved with \"Maximize "
    "Compatibility\" checked in Photoshop.";
const char* const MSG_BITS =
    "this PSD image has an odd bitsPerChannel value (%i), this program only supports 8, 16, and 32";
const char* const MSG_CHANNELS =
    "this PSD image has %i channels, and this program only supports 1, 3, or 4 channel images in RGB or grayscale.";
const char* const MSG_TRUNCATED = "PSD file is truncated; the image data is incomplete";
const char* const MSG_NO_PIXELS = "PSD file does not appear to be valid, its picture has no pixels";
const char* const MSG_COLOUR_MODE =
    "this PSD image uses colour mode %i, and this program only supports RGB and grayscale images.";

// A zero count succeeds without touching the stream; a short write counts as failure.
bool writeBytes(Stream& p_stream, const void* p_data, uint64_t p_count) {
  return p_count == 0 || p_stream.write(p_data, int64_t(p_count)) == int64_t(p_count);
}
bool writeBE16(Stream& p_stream, uint32_t p_value) {
  uint8_t b[2];
  putBE16(b, p_value);
  return writeBytes(p_stream, b, 2);
}
bool writeBE32(Stream& p_stream, uint32_t p_value) {
  uint8_t b[4];
  putBE32(b, p_value);
  return writeBytes(p_stream, b, 4);
}

// Like its wider siblings below, leaves r_value untouched and returns false when the stream ends
// early.
bool readBE16(BufferedStreamReader& p_in, uint32_t& r_value) {
  uint8_t b[2];
  if (p_in.read(b, 2) != 2) return false;
  r_value = getBE16(b);
  return true;
}
bool readBE32(BufferedStreamReader& p_in, uint32_t& r_value) {
  uint8_t b[4];
  if (p_in.read(b, 4) != 4) return false;
  r_value = getBE32(b);
  return true;
}
bool readBE64(BufferedStreamReader& p_in, uint64_t& r_value) {
  uint8_t b[8];
  if (p_in.read(b, 8) != 8) return false;
  r_value = getBE64(b);
  return true;
}

// Steps over one length-prefixed section, leaving the reader on the first byte after it. p_wide
// selects an 8-byte length instead of a 4-byte one; reading the wrong width would misplace
// everything that follows.
bool skipSection(BufferedStreamReader& p_in, bool p_wide) {
  uint64_t length = 0;
  if (p_wide) {
    if (!readBE64(p_in, length)) return false;
  } else {
    uint32_t narrow = 0;
    if (!readBE32(p_in, narrow)) return false;
    length = narrow;
  }
  // Rejects a length whose end would pass INT64_MAX. Without this, the cast or the sum below could
  // go negative and send the reader backwards.
  if (length > uint64_t(INT64_MAX) - uint64_t(p_in.tell())) return false;
  return p_in.seek(p_in.tell() + int64_t(length));
}

// Consumes the fixed 26 bytes, so the reader then stands at the colour-mode section. Bytes 6 to 11
// are ignored, and height comes before width in the file. Only the signature and the sides are
// checked here; readPSD judges depth, channel count and colour mode.
bool readPSDHeader(BufferedStreamReader& p_in, PSDHeader& r_header) {
  uint8_t b[26] = {};
  if (p_in.read(b, 26) != 26 || std::memcmp(b, "8BPS", 4) != 0) {
    imageFileError("%s", MSG_SIGNATURE);
    return false;
  }
  r_header.version = uint16_t(getBE16(b + 4));
  r_header.channels = uint16_t(getBE16(b + 12));
  r_header.height = getBE32(b + 14);
  r_header.width = getBE32(b + 18);
  r_header.bitsPerChannel = uint16_t(getBE16(b + 22));
  r_header.colourMode = uint16_t(getBE16(b + 24));
  return imagefile_detail::checkImageSides("PSD", MSG_NO_PIXELS, r_header.width, r_header.height);
}

// The mode only decides whether a file is accepted. The pixel format readPSD picks depends on
// channel count and depth, so a one-channel duotone file loads as a plain grey image.
bool isReadableColourMode(uint32_t p_colourMode) {
  enum : uint32_t { PSD_GRAYSCALE = 1, PSD_RGB = 3, PSD_DUOTONE = 8 };
  return p_colourMode == PSD_GRAYSCALE || p_colourMode == PSD_RGB || p_colourMode == PSD_DUOTONE;
}

// Describes where the samples of one file channel lie inside the interleaved pixels: the first
// sample is at offset, and the next one pixelStride bytes on. This lets one row writer serve every
// format. File channels come in the order red, green, blue, alpha.
PSDChannelTarget psdChannelTarget(Image& p_image, uint32_t p_channel) {
  ImageLevel& level = p_image.level(0, 0);
  PSDChannelTarget t;
  t.pixels = level.data;
  t.width = level.width;
  t.height = level.height;
  switch (p_image.format()) {
    case cpr::BGRA8: {
      // BGRA8 keeps blue first, so file channel 0 (red) lands in byte 2 and channel 2 (blue) in
      // byte 0. The wider formats are already in file order: channel 2 of RGBA16 is simply at byte
      // 4.
      static const uint8_t kByte[4] = {2, 1, 0, 3};
      t.sampleBytes = 1;
      t.pixelStride = 4;
      t.offset = kByte[p_channel & 3];
      break;
    }
    case cpr::RGBA16:
      t.sampleBytes = 2;
      t.pixelStride = 8;
      t.offset = 2 * (p_channel & 3);
      break;
    case cpr::RGBA_FLOAT32:
      t.sampleBytes = 4;
      t.pixelStride = 16;
      t.offset = 4 * (p_channel & 3);
      break;
    default:  // one-channel images
      t.sampleBytes = cpr::bitsPerPixel(p_image.format()) / 8;
      t.pixelStride = t.sampleBytes;
      t.offset = 0;
      break;
  }
  return t;
}

namespace {

// Places one file row (top-down index p_fileRow) of big-endian samples.
void placeRow(const PSDChannelTarget& p_target, uint32_t p_fileRow, const uint8_t* p_row) {
  // Files run top-down while image memory runs bottom-up, so with a height of 4, file row 0 goes
  // to memory row 3. The 64-bit factor keeps the offset from wrapping on large pictures.
  uint8_t* out = p_target.pixels + uint64_t(p_target.height - 1 - p_fileRow) * p_target.width * p_target.pixelStride +
                 p_target.offset;
  const uint32_t n = p_target.sampleBytes;
  for (uint32_t x = 0; x < p_target.width; ++x, out += p_target.pixelStride, p_row += n) {
    // Reverses the bytes of each sample from big-endian to little-endian; with one-byte samples
    // this is a plain copy.
    for (uint32_t b = 0; b < n; ++b) out[b] = p_row[n - 1 - b];
  }
}

}  // namespace

// Reads exactly width times height samples and leaves the reader at the next channel. On a short
// read the rows already placed stay in the image, so the caller has to discard it.
bool readRawChannel(BufferedStreamReader& p_in, const PSDChannelTarget& p_target) {
  const uint64_t rowBytes = uint64_t(p_target.width) * p_target.sampleBytes;
  std::vector<uint8_t> row(rowBytes);
  for (uint32_t y = 0; y < p_target.height; ++y) {
    if (p_in.read(row.data(), int64_t(rowBytes)) != int64_t(rowBytes)) return false;
    placeRow(p_target, y, row.data());
  }
  return true;
}

// Decodes PackBits until every row of the channel is filled, without consulting the row-length
// table. The partly filled row and its fill count carry over between runs, so a run may cross a
// row end.
bool readPackBitsChannel(BufferedStreamReader& p_in, const PSDChannelTarget& p_target) {
  const uint64_t rowBytes = uint64_t(p_target.width) * p_target.sampleBytes;
  std::vector<uint8_t> row(rowBytes);
  uint64_t fill = 0;
  uint32_t y = 0;
  uint8_t literal[128];
  // Runs are decoded as one stream of the channel's bytes; a full row is placed at once.
  auto take = [&](const uint8_t* p_bytes, uint32_t p_count, bool p_repeat) {
    // Splits a run at row ends. With 300-byte rows and 290 bytes filled, a run of 20 completes the
    // row with 10 and starts the next with 10. Bytes beyond the last row are dropped, so an
    // overlong run cannot write outside the image.
    while (p_count > 0 && y < p_target.height) {
      const uint32_t n = uint32_t(std::min<uint64_t>(p_count, rowBytes - fill));
      if (p_repeat) std::memset(row.data() + fill, p_bytes[0], n);
      else std::memcpy(row.data() + fill, p_bytes, n), p_bytes += n;
      fill += n;
      p_count -= n;
      if (fill == rowBytes) {
        placeRow(p_target, y++, row.data());
        fill = 0;
      }
    }
  };
  while (y < p_target.height) {
    uint8_t header = 0;
    if (!p_in.readByte(&header)) return false;
    // Headers 0 to 127 announce header + 1 literal bytes, at most 128, which is exactly the size
    // of the literal buffer.
    if (header < 128) {
      const uint32_t count = header + 1u;
      if (p_in.read(literal, count) != int64_t(count)) return false;
      take(literal, count, false);
    } else if (header > 128) {
      uint8_t value = 0;
      if (!p_in.readByte(&value)) return false;
      take(&value, 257u - header, true);
    }
  }
  return true;
}

// Returns a new single-level image, leaving the caller's pixels as they were, or an empty handle
// if it cannot be created. Alpha is copied unchanged so that unblendMergedFromWhite can undo the
// blend. The format must be one of the three four-channel ones, since the default branch treats
// the data as floats.
ImageHandle blendMergedOverWhite(const ImageHandle& p_image) {
  ImageDesc desc = p_image->desc();
  desc.mipCount = 1;
  desc.layers = 1;
  desc.depth = 1;
  ImageHandle blended = createImage(desc);
  if (!hasLevels(blended)) return ImageHandle();
  const ImageLevel& from = p_image->level(0, 0);
  ImageLevel& to = blended->level(0, 0);
  const uint64_t pixels = uint64_t(from.width) * from.height;
  switch (desc.format) {
    case cpr::BGRA8:
      for (uint64_t i = 0; i < pixels; ++i) {
        const uint8_t* s = from.data + i * 4;
        uint8_t* d = to.data + i * 4;
        const uint32_t a = s[3];
        // Computes colour * alpha + white * (1 - alpha), with 127 added to round to nearest.
        // Colour 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177.
        for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + 255 * (255 - a) + 127) / 255);
        d[3] = uint8_t(a);
      }
      break;
    case cpr::RGBA16: {
      const uint16_t* s = reinterpret_cast<const uint16_t*>(from.data);
      uint16_t* d = reinterpret_cast<uint16_t*>(to.data);
      for (uint64_t i = 0; i < pixels * 4; i += 4) {
        // The 64-bit alpha pulls the products below into 64 bits; 65535 * 65535 would overflow a
        // signed int.
        const uint64_t a = s[i + 3];
        for (int c = 0; c < 3; ++c) d[i + c] = uint16_t((s[i + c] * a + 65535 * (65535 - a) + 32767) / 65535);
        d[i + 3] = uint16_t(a);
      }
      break;
    }
    default: {  // RGBA_FLOAT32
      const float* s = reinterpret_cast<const float*>(from.data);
      float* d = reinterpret_cast<float*>(to.data);
      for (uint64_t i = 0; i < pixels * 4; i += 4) {
        const float a = s[i + 3];
        for (int c = 0; c < 3; ++c) d[i + c] = a == 1.0f ? s[i + c] : s[i + c] * a + (1.0f - a);
        d[i + 3] = a;
      }
      break;
    }
  }
  return blended;
}

// Inverse of blendMergedOverWhite, done in place; one-channel formats are left alone. The integer
// blend rounds, so low alphas recover the colour only roughly.
void unblendMergedFromWhite(Image& p_image) {
  ImageLevel& level = p_image.level(0, 0);
  const uint64_t pixels = uint64_t(level.width) * level.height;
  switch (p_image.format()) {
    case cpr::BGRA8:
      for (uint64_t i = 0; i < pixels; ++i) {
        uint8_t* p = level.data + i * 4;
        const int a = p[3];
        // Alpha 0 would divide by zero and its colour cannot be recovered, so the stored colour
        // stays. At full alpha there is nothing to undo.
        if (a == 0 || a == 255) continue;
        // Colour 177 at alpha 128 gives (50 * 255 + 64) / 128 = 100, the value that was blended. A
        // colour darker than white could leave at that alpha, such as 100, gives a negative result
        // and is clamped to 0.
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(((p[c] + a - 255) * 255 + a / 2) / a, 0, 255));
      }
      break;
    case cpr::RGBA16: {
      uint16_t* p = reinterpret_cast<uint16_t*>(level.data);
      for (uint64_t i = 0; i < pixels * 4; i += 4) {
        // Signed, because the numerator can be negative, and 64-bit, because its product can
        // exceed 32 bits.
        const int64_t a = p[i + 3];
        if (a == 0 || a == 65535) continue;
        for (int c = 0; c < 3; ++c)
          p[i + c] = uint16_t(std::clamp<int64_t>(((p[i + c] + a - 65535) * 65535 + a / 2) / a, 0, 65535));
      }
      break;
    }
    case cpr::RGBA_FLOAT32: {
      float* p = reinterpret_cast<float*>(level.data);
      for (uint64_t i = 0; i < pixels * 4; i += 4) {
        const float a = p[i + 3];
        if (a == 0.0f || a == 1.0f) continue;
        // Not clamped, unlike the integer cases, as float colours may lie outside 0 to 1.
        for (int c = 0; c < 3; ++c) p[i + c] = (p[i + c] + a - 1.0f) / a;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace psd_detail

using namespace psd_detail;

namespace {

// The HDR-toning block 32-bit documents carry as colour-mode data.
const uint8_t kHdrToning[74] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x44, 0x00, 0x65, 0x00, 0x66, 0x00, 0x61, 0x00, 0x75, 0x00, 0x6C, 0x00, 0x74, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x41, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00};

// Writes are gathered into pieces of at most 64 KiB.
class PieceWriter {
 public:
  explicit PieceWriter(Stream& p_stream) : m_stream(p_stream) {}
  // Hands out space the caller must fill before the next reserve or flush, since either may reuse
  // the buffer. A request must not exceed 65536 bytes. A failed flush is not reported here; it
  // shows in the result of the final flush.
  uint8_t* reserve(uint32_t p_bytes) {
    if (m_used + p_bytes > sizeof(m_piece)) flush();
    uint8_t* at = m_piece + m_used;
    m_used += p_bytes;
    return at;
  }
  // Must be called once after the last reserve, as there is no destructor to write the remainder.
  // The result covers all pieces so far: once a write has failed, m_ok stays false even if later
  // ones succeed.
  bool flush() {
    if (m_used) m_ok = writeBytes(m_stream, m_piece, m_used) && m_ok;
    m_used = 0;
    return m_ok;
  }

 private:
  Stream& m_stream;
  uint8_t m_piece[65536];
  uint32_t m_used = 0;
  bool m_ok = true;
};

}  // namespace

uint32_t psdWritableFormat(uint32_t p_format) {
  switch (p_format) {
    case cpr::BGRA8: case cpr::RGBA16: case cpr::RGBA_FLOAT32: case cpr::R8: case cpr::R16: return p_format;
    default: break;
  }
  // Floating formats are tested first so that one which also counts as wide keeps its range
  // instead of going to RGBA16. One-channel floats become four-channel too, because makePSDHeader
  // takes no R_FLOAT32.
  if (imagefile_detail::isFloatingFormat(p_format)) return cpr::RGBA_FLOAT32;
  return imagefile_detail::isWideFormat(p_format) ? cpr::RGBA16 : cpr::BGRA8;
}

// Describes colour images with 3 channels; a caller that stores alpha raises the count itself, as
// writePSD does. An image without levels leaves r_header untouched, while an unsupported format
// leaves it reset.
bool makePSDHeader(PSDHeader& r_header, ImageHandle p_image) {
  ImageHandle image = std::move(p_image);
  if (!hasLevels(image)) return false;
  r_header = PSDHeader();
  switch (image->format()) {
    case cpr::BGRA8: r_header.channels = 3, r_header.bitsPerChannel = 8; break;
    case cpr::R8: r_header.channels = 1, r_header.bitsPerChannel = 8; break;
    case cpr::RGBA16: r_header.channels = 3, r_header.bitsPerChannel = 16; break;
    case cpr::R16: r_header.channels = 1, r_header.bitsPerChannel = 16; break;
    case cpr::RGBA_FLOAT32: r_header.channels = 3, r_header.bitsPerChannel = 32; break;
    default: return false;
  }
  r_header.version = 1;
  r_header.width = image->width();
  r_header.height = image->height();
  // The channel count doubles as the mode: 1 is grayscale and 3 is RGB. It has to be taken before
  // alpha is counted, because 4 would name a different mode.
  r_header.colourMode = r_header.channels;
  return true;
}

// Mirrors the offsets of readPSDHeader; the bytes not assigned here stay zero.
bool writePSDHeader(Stream& p_stream, const PSDHeader& p_header) {
  uint8_t b[26] = {};
  std::memcpy(b, p_header.signature, 4);
  putBE16(b + 4, p_header.version);
  putBE16(b + 12, p_header.channels);
  putBE32(b + 14, p_header.height);
  putBE32(b + 18, p_header.width);
  putBE16(b + 22, p_header.bitsPerChannel);
  putBE16(b + 24, p_header.colourMode);
  return writeBytes(p_stream, b, sizeof(b));
}

// The section always starts with its length, so 8- and 16-bit files still need the zero.
bool writePSDColourModeData(Stream& p_stream, uint32_t p_bits) {
  if (p_bits != 32) return writeBE32(p_stream, 0);
  return writeBE32(p_stream, sizeof(kHdrToning)) && writeBytes(p_stream, kHdrToning, sizeof(kHdrToning));
}

// Extracts one channel from four-component pixels and stores it raw, top row first and big-endian.
// The compression word is optional because the channels of a merged picture share a single one,
// written ahead of the first.
bool writePSDChannel(Stream& p_stream, const uint8_t* p_pixels, uint32_t p_width, uint32_t p_height, uint32_t p_bits,
                     uint32_t p_channel, bool p_writeCompression) {
  if (p_writeCompression && !writeBE16(p_stream, 0)) return false;
  static const uint8_t kByte[4] = {2, 1, 0, 3};
  const uint32_t sampleBytes = p_bits / 8;
  const uint32_t stride = sampleBytes * 4;
  // Only 8-bit pixels are in BGRA order and need the table; 16- and 32-bit pixels are already red
  // first.
  const uint32_t offset = sampleBytes == 1 ? kByte[p_channel & 3] : sampleBytes * (p_channel & 3);
  PieceWriter out(p_stream);
  for (uint32_t y = p_height; y-- > 0;) {
    const uint8_t* row = p_pixels + uint64_t(y) * p_width * stride + offset;
    for (uint32_t x = 0; x < p_width; ++x, row += stride) {
      uint8_t* to = out.reserve(sampleBytes);
      for (uint32_t b = 0; b < sampleBytes; ++b) to[b] = row[sampleBytes - 1 - b];
    }
  }
  return out.flush();
}

// One-channel counterpart of writePSDChannel, always with its own compression word. p_rowBytes
// must be a whole number of samples, with rows packed without padding.
bool writePSDPlane(Stream& p_stream, const uint8_t* p_pixels, uint64_t p_rowBytes, uint32_t p_height, uint32_t p_bits) {
  if (!writeBE16(p_stream, 0)) return false;
  const uint32_t sampleBytes = p_bits / 8;
  PieceWriter out(p_stream);
  for (uint32_t y = p_height; y-- > 0;) {
    const uint8_t* row = p_pixels + uint64_t(y) * p_rowBytes;
    for (uint64_t x = 0; x < p_rowBytes; x += sampleBytes) {
      uint8_t* to = out.reserve(sampleBytes);
      for (uint32_t b = 0; b < sampleBytes; ++b) to[b] = row[x + sampleBytes - 1 - b];
    }
  }
  return out.flush();
}

// Writes a channel at full value throughout, including its compression word. 8-bit channels use
// PackBits, with the row-length table for all rows ahead of any run; deeper ones are stored raw.
bool writePSDSolidChannel(Stream& p_stream, uint32_t p_width, uint32_t p_height, uint32_t p_bits, bool p_psb) {
  PieceWriter out(p_stream);
  if (p_bits == 8) {
    // A run covers at most 128 pixels and takes 2 bytes, so a width of 300 needs 3 runs, and each
    // table entry says 6. Entries are 4 bytes wide in PSB files and 2 otherwise.
    const uint32_t runs = (p_width + 127) / 128;
    putBE16(out.reserve(2), 1);
    for (uint32_t y = 0; y < p_height; ++y) {
      if (p_psb) putBE32(out.reserve(4), 2 * runs);
      else putBE16(out.reserve(2), 2 * runs);
    }
    for (uint32_t y = 0; y < p_height; ++y) {
      for (uint32_t x = 0; x < p_width; x += 128) {
        const uint32_t n = std::min<uint32_t>(128, p_width - x);
        uint8_t* run = out.reserve(2);
        // A width of 300 gives runs of 128, 128 and 44 with headers 129, 129 and 213. A leftover
        // of one pixel gives header 0, which is a literal of one byte, so the same two bytes
        // remain valid.
        run[0] = uint8_t(1 - int(n));  // 129 for 128 values
        run[1] = 255;
      }
    }
    return out.flush();
  }
  putBE16(out.reserve(2), 0);
  const uint64_t samples = uint64_t(p_width) * p_height;
  for (uint64_t i = 0; i < samples; ++i) {
    if (p_bits == 16) putBE16(out.reserve(2), 0xFFFF);
    else putBE32(out.reserve(4), 0x3F800000);  // 1.0f
  }
  return out.flush();
}

// Has to match writePSDSolidChannel byte for byte, so change both together. For 300 x 200 at 8
// bits: 200 rows * (3 runs + 1 table entry) * 2 + 2 for the compression word = 1602, or 2002 for
// PSB, whose entries are twice as wide.
uint64_t psdSolidChannelSize(uint32_t p_width, uint32_t p_height, uint32_t p_bits, bool p_psb) {
  if (p_bits == 8) {
    const uint64_t runs = (p_width + 127) / 128;
    return uint64_t(p_height) * (runs + 1 + (p_psb ? 1 : 0)) * 2 + 2;
  }
  return uint64_t(p_width) * p_height * p_bits / 8 + 2;
}

bool writePSD(ImageHandle p_image, Stream& p_stream) {
  ImageHandle image = std::move(p_image);
  if (!p_stream.isOpen() || !hasLevels(image)) return false;
  PSDHeader header;
  if (!makePSDHeader(header, image)) {
    imageFileError("cannot write PSD file (image is of unsupported format)");
    return false;
  }
  const ImageLevel& level = image->level(0, 0);
  // From 2 GiB of pixel data on, the file is written as version 2 (PSB). A BGRA8 image of 32768 x
  // 16384 is exactly at the limit and already counts.
  const bool psb = level.byteSize >= 0x80000000ull;
  header.version = psb ? 2 : 1;
  // Four-component images keep their alpha as a fourth channel.
  if (header.channels == 3) header.channels = 4;

  bool ok = writePSDHeader(p_stream, header) && writePSDColourModeData(p_stream, header.bitsPerChannel) &&
            writeBE32(p_stream, 0);  // image resources
  // An empty section is just a zero length, and PSB files hold this one in 8 bytes. skipSection
  // relies on the same width when reading.
  ok = ok && (psb ? writeBE32(p_stream, 0) && writeBE32(p_stream, 0) : writeBE32(p_stream, 0));  // layers and masks
  if (header.channels == 1) {
    ok = ok && writePSDPlane(p_stream, level.data, uint64_t(level.width) * header.bitsPerChannel / 8, level.height,
                             header.bitsPerChannel);
  } else {
    // Colour is stored composited over white where the alpha is not full.
    ImageHandle blended = blendMergedOverWhite(image);
    if (!blended) {
      imageFileError("cannot write PSD file (out of memory)");
      return false;
    }
    const ImageLevel& merged = blended->level(0, 0);
    for (uint32_t c = 0; ok && c < header.channels; ++c)
      ok = writePSDChannel(p_stream, merged.data, merged.width, merged.height, header.bitsPerChannel, c, c == 0);
  }
  if (!ok) imageFileError("cannot write PSD file (the stream did not take the data)");
  return ok;
}

ImageHandle readPSD(Stream& p_stream) {
  if (!p_stream.isOpen()) return ImageHandle();
  BufferedStreamReader in(&p_stream, 16 * 1024);
  PSDHeader header;
  if (!readPSDHeader(in, header)) return ImageHandle();
  const bool psb = header.version == 2;
  uint32_t compression = 0;
  // Skips colour-mode data, image resources, then layers and masks, so only the merged picture is
  // read. Of the three lengths, just the last is wide in version 2.
  if (!skipSection(in, false) || !skipSection(in, false) || !skipSection(in, psb) || !readBE16(in, compression)) {
    imageFileError("%s", MSG_TRUNCATED);
    return ImageHandle();
  }
  if (compression != 0 && compression != 1) {
    imageFileError("%s", MSG_COMPRESSION);
    return ImageHandle();
  }
  const uint32_t bits = header.bitsPerChannel;
  if (bits != 8 && bits != 16 && bits != 32) {
    imageFileError(MSG_BITS, int(bits));
    return ImageHandle();
  }
  const uint32_t channels = header.channels;
  if (channels != 1 && channels != 3 && channels != 4) {
    imageFileError(MSG_CHANNELS, int(channels));
    return ImageHandle();
  }
  if (!isReadableColourMode(header.colourMode)) {
    imageFileError(MSG_COLOUR_MODE, int(header.colourMode));
    return ImageHandle();
  }
  // The data must be there before a picture of the announced size is allocated: raw channels
  // take every byte, run-length channels at least their row table and one run per 128 bytes.
  const int64_t size = p_stream.size();
  // A stream reporting no size skips this check, and a truncated file is then caught while
  // decoding.
  if (size > 0) {
    const uint64_t rowBytes = uint64_t(std::max<uint32_t>(header.width, 1)) * (bits / 8);
    const uint64_t rows = uint64_t(channels) * std::max<uint32_t>(header.height, 1);
    // For one 8-bit run-length channel of 300 x 200 the minimum is 200 * (2 + 3 * 2) = 1600 bytes.
    const uint64_t least = compression == 0 ? rows * rowBytes : rows * ((psb ? 4 : 2) + (rowBytes + 127) / 128 * 2);
    if (uint64_t(std::max<int64_t>(size - in.tell(), 0)) < least) {
      imageFileError("%s", MSG_TRUNCATED);
      return ImageHandle();
    }
  }
  ImageDesc desc;
  desc.width = header.width;
  desc.height = header.height;
  if (channels == 1) desc.format = bits == 8 ? cpr::R8 : bits == 16 ? cpr::R16 : cpr::R_FLOAT32;
  else desc.format = bits == 8 ? cpr::BGRA8 : bits == 16 ? cpr::RGBA16 : cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  if (!hasLevels(image)) return ImageHandle();
  ImageLevel& level = image->level(0, 0);

  if (channels == 3) {
    // No alpha in the file: opaque. Colour bytes are overwritten below.
    if (bits == 32) {
      // Floats need 1.0 written explicitly, because bytes of 0xFF would make a NaN.
      float* pixels = reinterpret_cast<float*>(level.data);
      for (uint64_t i = 0; i < uint64_t(level.width) * level.height; ++i) pixels[i * 4 + 3] = 1.0f;
    } else {
      // All bits set is full alpha at both 8 and 16 bits, so one fill serves both depths.
      std::memset(level.data, 0xFF, level.byteSize);
    }
  }
  bool ok = true;
  if (compression == 1) {
    // The row-length table is not needed: runs are decoded until each channel is complete.
    const uint64_t table = uint64_t(channels) * header.height * (psb ? 4 : 2);
    ok = in.seek(in.tell() + int64_t(table));
  }
  for (uint32_t c = 0; ok && c < channels; ++c) {
    const PSDChannelTarget target = psdChannelTarget(*image, c);
    ok = compression == 1 ? readPackBitsChannel(in, target) : readRawChannel(in, target);
  }
  if (!ok) {
    imageFileError("%s", MSG_TRUNCATED);
    return ImageHandle();
  }
  // Has to wait until all channels are in, since alpha is the last one in the file and every
  // colour sample depends on it.
  if (channels == 4) unblendMergedFromWhite(*image);
  return image;
}

}  // namespace orvo
