// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/hdrfile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  int64_t tell() const { return m_reader.tell(); }
  bool seek(int64_t p_offset) { return m_reader.seek(p_offset); }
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
  // The resolution string gives the picture's orientation: its first axis runs from scanline
  // to scanline, its second along each scanline; a minus sign runs the axis backwards (Y from
  // the top down, X from the right). "-Y N +X M", the standard, has the top row first.
  bool yDecreasing = false, xDecreasing = false;
  bool rowScanlines = true;  // Y first: scanlines are rows; X first: scanlines are columns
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
      if (width == 0) rowScanlines = true;
      if (readToken(in, value, last)) height = parseInt(value);
      yDecreasing = token[0] == '-';
      continue;  // the resolution string ends with its second axis: nothing to skip
    } else if (token == "-X" || token == "+X") {
      if (height == 0) rowScanlines = false;
      if (readToken(in, value, last)) width = parseInt(value);
      xDecreasing = token[0] == '-';
      continue;
    }
    skipLine(in, last);
  }
  if (width <= 0 || height <= 0) {
    imageFileError("invalid dimensions found in hdr file (%i x %i)", width, height);
    return {};
  }
  // The resolution string is a line of its own: blanks after its last number (as some writers
  // leave them) belong to that line, not to the first scanline. Anything else stays data.
  if (last == ' ' || last == '\t' || last == '\r') {
    const int64_t afterNumber = in.tell();
    int c = in.next();
    while (c == ' ' || c == '\t' || c == '\r') c = in.next();
    if (c != '\n') in.seek(afterNumber);
  }
  if (!checkImageSides("Radiance HDR", "", width, height)) return {};
  const uint32_t scanlineLength = uint32_t(rowScanlines ? width : height);
  const uint32_t scanlines = uint32_t(rowScanlines ? height : width);
  // Every scanline takes at least a few bytes: a file far too short for its resolution is
  // refused before the image is allocated.
  const uint64_t leastScanlineBytes =
      scanlineLength >= 8 && scanlineLength < 32768
          ? std::min<uint64_t>(4 + 8 * ((uint64_t(scanlineLength) + 126) / 127), uint64_t(scanlineLength) * 4)
          : uint64_t(scanlineLength) * 4;
  if (in.remaining() < leastScanlineBytes * scanlines) {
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
  double exponentScale[256];
  for (int i = 0; i < 256; ++i) {
    mantissa[i] = float((i + 0.5) / 256.0);
    exponentScale[i] = i == 0 ? 0.0 : std::ldexp(1.0, i - 128) / exposure;
  }

  // Scanline s, pixel i is the picture's pixel (x, y), y counted from the bottom as the image
  // stores its rows.
  auto pixelAt = [&](uint32_t p_scanline, uint32_t p_index) {
    const uint32_t xAlong = rowScanlines ? p_index : p_scanline;
    const uint32_t yAlong = rowScanlines ? p_scanline : p_index;
    const size_t x = xDecreasing ? uint32_t(width) - 1 - xAlong : xAlong;
    const size_t y = yDecreasing ? uint32_t(height) - 1 - yAlong : yAlong;
    return reinterpret_cast<float*>(level.data) + (y * size_t(width) + x) * 4;
  };
  // Rows running left to right are decoded straight into their image row; other scanlines
  // into a scanline of their own first.
  const bool inPlace = rowScanlines && !xDecreasing;
  std::vector<uint8_t> scratch(inPlace ? 0 : size_t(scanlineLength) * 4);
  const size_t scanlineBytes = size_t(scanlineLength) * 4;
  for (uint32_t s = 0; s < scanlines; ++s) {
    uint8_t* bytes = inPlace ? reinterpret_cast<uint8_t*>(pixelAt(s, 0)) : scratch.data();
    uint8_t start[4];
    if (in.read(start, 4) != 4) {
      imageFileError("%s", kRowError);
      return {};
    }
    if (start[0] == 2 && start[1] == 2 && (uint32_t(start[2]) << 8 | start[3]) == scanlineLength) {
      for (int c = 0; c < 4; ++c) {
        if (!readRunComponent(in, bytes + c, scanlineLength)) {
          imageFileError("%s", kRowError);
          return {};
        }
      }
    } else {
      std::memcpy(bytes, start, 4);
      if (in.read(bytes + 4, scanlineBytes - 4) != scanlineBytes - 4) {
        imageFileError("%s", kRowError);
        return {};
      }
    }
    // Widen from the last pixel to the first, so that a row decoded in place turns from four
    // bytes a pixel into four floats a pixel without overwriting bytes still to be read.
    for (uint32_t i = scanlineLength; i-- > 0;) {
      const uint8_t* p = bytes + size_t(i) * 4;
      const double scale = exponentScale[p[3]];
      float v[3] = {float(mantissa[p[0]] * scale), float(mantissa[p[1]] * scale), float(mantissa[p[2]] * scale)};
      if (xyz) {
        const float X = v[0], Y = v[1], Z = v[2];
        v[0] = 3.24097f * X - 1.537383f * Y - 0.498611f * Z;
        v[1] = -0.969244f * X + 1.875968f * Y + 0.041555f * Z;
        v[2] = 0.05563f * X - 0.203977f * Y + 1.056972f * Z;
      }
      float* o = pixelAt(s, i);
      o[0] = v[0];
      o[1] = v[1];
      o[2] = v[2];
      o[3] = 1.0f;
    }
  }
  return image;
}

}  // namespace orvo
