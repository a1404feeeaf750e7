// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/hdrfile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bufferedstreamreader.h"
#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

constexpr const char* kRowError = "invalid row size found in hdr file (corrupt or otherwise odd file?)";
constexpr size_t kBufferSize = 128 * 1024;
constexpr size_t kMaxToken = 255;

// Byte and block reads over the buffered stream reader. Past the end of the data every read
// reports the end: nothing is repeated or invented.
class ByteReader {
 public:
  explicit ByteReader(Stream& p_stream) : m_stream(p_stream), m_reader(&p_stream, kBufferSize) {}

  // The next byte, or -1 at the end of the data.
  int next() {
    uint8_t byte;
    return m_reader.readByte(&byte) ? byte : -1;
  }
  // Copies up to p_count bytes; returns the number copied.
  size_t read(uint8_t* r_out, size_t p_count) {
    const int64_t got = m_reader.read(r_out, int64_t(p_count));
    return got > 0 ? size_t(got) : 0;
  }
  // Bytes still to come.
  uint64_t remaining() {
    const int64_t left = m_stream.size() - m_reader.tell();
    return left > 0 ? uint64_t(left) : 0;
  }

 private:
  Stream& m_stream;
  BufferedStreamReader m_reader;
};

bool isSeparator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '='; }

// Reads the next header token (separators before it are skipped). p_last receives the
// character that ended it (-1 at the end of the data). Longer tokens are cut at kMaxToken.
bool readToken(ByteReader& p_in, std::string& r_token, int& r_last) {
  r_token.clear();
  int c = p_in.next();
  while (c >= 0 && isSeparator(c)) c = p_in.next();
  while (c >= 0 && !isSeparator(c)) {
    if (r_token.size() < kMaxToken) r_token.push_back(char(c));
    c = p_in.next();
  }
  r_last = c;
  return !r_token.empty();
}

// Skips to just after the next line feed (nothing when the token already ended the line).
void skipLine(ByteReader& p_in, int p_last) {
  int c = p_last;
  while (c >= 0 && c != '\n') c = p_in.next();
}

int parseInt(const std::string& p_text) { return int(std::strtol(p_text.c_str(), nullptr, 0)); }

// Decodes one new-style run-length component (width bytes, every fourth byte of r_row).
// False when a run passes the width or the data ends.
bool readRunComponent(ByteReader& p_in, uint8_t* r_row, uint32_t p_width) {
  for (uint32_t x = 0; x < p_width;) {
    const int count = p_in.next();
    if (count < 0) return false;
    if (count > 128) {
      const uint32_t run = uint32_t(count) - 128;
      const int value = p_in.next();
      if (value < 0 || run > p_width - x) return false;
      for (uint32_t i = 0; i < run; ++i, ++x) r_row[x * 4] = uint8_t(value);
    } else {
      const uint32_t run = uint32_t(count);
      if (run > p_width - x) return false;
      for (uint32_t i = 0; i < run; ++i, ++x) {
        const int value = p_in.next();
        if (value < 0) return false;
        r_row[x * 4] = uint8_t(value);
      }
    }
  }
  return true;
}

}  // namespace

ImageHandle readHDR(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};
  ByteReader in(p_stream);

  // First line: "#?RADIANCE" or "#?RGBE", read up to 11 characters or its line feed.
  std::string first;
  for (int i = 0; i < 11; ++i) {
    const int c = in.next();
    if (c < 0) break;
    first.push_back(char(c));
    if (c == '\n') break;
  }
  if (first != "#?RADIANCE\n" && first != "#?RGBE\n") {
    imageFileError("invalid hdr file");
    return {};
  }

  bool xyz = false;
  double exposure = 1.0;
  int width = 0, height = 0;
  bool flipRows = false;  // "-Y": the first scanline is the top of the picture
  std::string token, value;
  int last = 0;
  while (!(width > 0 && height > 0) && readToken(in, token, last)) {
    if (token == "FORMAT" || token == "Format") {
      if (last != '\n' && readToken(in, value, last)) {
        if (value == "32-bit_rle_xyze") xyz = true;
        else if (value == "32-bit_rle_rgbe") xyz = false;
      }
    } else if (token == "EXPOSURE" || token == "Exposure") {
      // Exposure lines accumulate: the stored values carry the product of all of them.
      if (last != '\n' && readToken(in, value, last)) {
        const double factor = std::strtod(value.c_str(), nullptr);
        if (factor > 0 && std::isfinite(factor)) exposure *= factor;
      }
    } else if (token == "-Y" || token == "+Y") {
      if (readToken(in, value, last)) height = parseInt(value);
      flipRows = token[0] == '-';
      continue;  // the resolution string ends with the width: nothing to skip
    } else if (token == "-X" || token == "+X") {
      if (readToken(in, value, last)) width = parseInt(value);
      continue;
    }
    skipLine(in, last);
  }
  if (width <= 0 || height <= 0 || !isValidImageSide(width) || !isValidImageSide(height)) {
    imageFileError("invalid dimensions found in hdr file (%i x %i)", width, height);
    return {};
  }
  // Every scanline takes at least a few bytes: a file far too short for its resolution is
  // refused before the image is allocated.
  const uint64_t leastRowBytes =
      width >= 8 && width < 32768 ? std::min<uint64_t>(4 + 8 * ((uint64_t(width) + 126) / 127), uint64_t(width) * 4)
                                  : uint64_t(width) * 4;
  if (in.remaining() < leastRowBytes * uint64_t(height)) {
    imageFileError("%s", kRowError);
    return {};
  }

  ImageDesc desc;
  desc.width = uint32_t(width);
  desc.height = uint32_t(height);
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  if (!image) return {};
  ImageLevel& level = image->level(0, 0);

  // Radiance's definition of a pixel: (byte + 0.5) / 256 x 2^(exponent - 128), and zero for
  // exponent 0. The stored values carry the exposure, which is divided out.
  float mantissa[256];
  double scale[256];
  for (int i = 0; i < 256; ++i) {
    mantissa[i] = float((i + 0.5) / 256.0);
    scale[i] = i == 0 ? 0.0 : std::ldexp(1.0, i - 128) / exposure;
  }

  const size_t rowBytes = size_t(width) * 4;
  for (int y = 0; y < height; ++y) {
    const int row = flipRows ? height - 1 - y : y;
    uint8_t* bytes = level.data + size_t(row) * size_t(width) * 16;
    uint8_t start[4];
    if (in.read(start, 4) != 4) {
      imageFileError("%s", kRowError);
      return {};
    }
    if (start[0] == 2 && start[1] == 2 && (uint32_t(start[2]) << 8 | start[3]) == uint32_t(width)) {
      for (int c = 0; c < 4; ++c) {
        if (!readRunComponent(in, bytes + c, uint32_t(width))) {
          imageFileError("%s", kRowError);
          return {};
        }
      }
    } else {
      std::memcpy(bytes, start, 4);
      if (in.read(bytes + 4, rowBytes - 4) != rowBytes - 4) {
        imageFileError("%s", kRowError);
        return {};
      }
    }
    // Widen in place from the last pixel to the first: four bytes become four floats.
    float* out = reinterpret_cast<float*>(bytes);
    for (int x = width; x-- > 0;) {
      const uint8_t* p = bytes + size_t(x) * 4;
      const double s = scale[p[3]];
      float v[3] = {float(mantissa[p[0]] * s), float(mantissa[p[1]] * s), float(mantissa[p[2]] * s)};
      if (xyz) {
        const float X = v[0], Y = v[1], Z = v[2];
        v[0] = 3.24097f * X - 1.537383f * Y - 0.498611f * Z;
        v[1] = -0.969244f * X + 1.875968f * Y + 0.041555f * Z;
        v[2] = 0.05563f * X - 0.203977f * Y + 1.056972f * Z;
      }
      float* o = out + size_t(x) * 4;
      o[0] = v[0];
      o[1] = v[1];
      o[2] = v[2];
      o[3] = 1.0f;
    }
  }
  return image;
}

}  // namespace orvo
