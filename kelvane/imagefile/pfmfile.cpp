// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "imagefile/pfmfile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/stream.h"
#include "imagefile/imagefileerror.h"
#include "imagefile/imagefileio.h"

namespace orvo {

using namespace imagefile_detail;

namespace {

constexpr const char* kInvalidError = "invalid pfm file";
constexpr size_t kMaxToken = 63;

bool isSeparator(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads one header token and the single separator that ends it. False for a token longer than
// kMaxToken characters, an empty token or the end of the stream. With p_skipBlanks, separators
// before the token are passed over (line ends of "\r\n" or doubled spaces, as some writers make
// them), up to kMaxToken of them; only the one after the scale must be single, since the
// pixels follow it.
bool readToken(Stream& p_stream, char (&r_token)[kMaxToken + 1], bool p_skipBlanks = true) {
  size_t length = 0, blanks = 0;
  for (;;) {
    uint8_t c;
    if (p_stream.read(&c, 1) != 1) return false;
    if (isSeparator(c) && length == 0 && p_skipBlanks && ++blanks <= kMaxToken) continue;
    if (isSeparator(c)) break;
    if (length == kMaxToken) return false;
    r_token[length++] = char(c);
  }
  r_token[length] = 0;
  return length > 0;
}

bool parseInt(const char* p_text, long& r_value) {
  char* end = nullptr;
  r_value = std::strtol(p_text, &end, 0);  // like "%i": 0x hexadecimal, leading 0 octal
  return end != p_text && *end == 0;
}

}  // namespace

ImageHandle readPFM(Stream& p_stream) {
  if (!p_stream.isOpen()) return {};
  char type[kMaxToken + 1], widthText[kMaxToken + 1], heightText[kMaxToken + 1], scaleText[kMaxToken + 1];
  if (!readToken(p_stream, type, false) || (std::strncmp(type, "PF", 2) != 0 && std::strncmp(type, "Pf", 2) != 0) ||
      !readToken(p_stream, widthText) || !readToken(p_stream, heightText) || !readToken(p_stream, scaleText)) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  long width = 0, height = 0;
  char* scaleEnd = nullptr;
  const float scale = std::strtof(scaleText, &scaleEnd);
  // The scale's sign gives the byte order and its size multiplies every value: zero has no
  // byte order and, like an infinite or NaN scale, would wipe out every pixel.
  if (!parseInt(widthText, width) || !parseInt(heightText, height) || scaleEnd == scaleText || scale == 0.0f ||
      !std::isfinite(scale)) {
    imageFileError("%s", kInvalidError);
    return {};
  }
  if (!checkImageSides("PFM", kInvalidError, width, height)) return {};
  const uint32_t channels = type[1] == 'F' ? 3 : 1;
  const size_t pixels = size_t(width) * size_t(height);
  const int64_t dataBytes = int64_t(pixels * channels * 4);
  if (bytesLeft(p_stream) < dataBytes) {
    imageFileError("%s", kInvalidError);
    return {};
  }

  ImageDesc desc;
  desc.width = uint32_t(width);
  desc.height = uint32_t(height);
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  if (!image) return {};
  ImageLevel& level = image->level(0, 0);
  // The stored floats go to the start of the pixels and are widened in place from the last
  // pixel to the first; file rows run bottom first, like the image's.
  p_stream.read(level.data, dataBytes);
  uint32_t* words = reinterpret_cast<uint32_t*>(level.data);
  if (scale > 0) {
    for (size_t i = 0; i < pixels * channels; ++i) words[i] = __builtin_bswap32(words[i]);
  }
  const float factor = std::fabs(scale);
  float* values = reinterpret_cast<float*>(level.data);
  for (size_t i = pixels; i-- > 0;) {
    float rgb[3];
    for (uint32_t c = 0; c < 3; ++c) rgb[c] = values[i * channels + (channels == 3 ? c : 0)] * factor;
    float* out = values + i * 4;
    out[0] = rgb[0];
    out[1] = rgb[1];
    out[2] = rgb[2];
    out[3] = 1.0f;
  }
  return image;
}

uint32_t pfmWritableFormat(uint32_t p_format) {
  if (p_format == cpr::RGBA_FLOAT32 || p_format == cpr::R_FLOAT32) return p_format;
  return cpr::isSingleChannelFormat(p_format) ? cpr::R_FLOAT32 : cpr::RGBA_FLOAT32;
}

bool writePFM(ImageHandle p_image, Stream& p_stream) {
  if (!p_stream.isOpen() || !hasLevels(p_image)) return false;
  const uint32_t format = p_image->format();
  if (pfmWritableFormat(format) != format) {
    imageFileError("cannot write PFM file, Image is of incompatible pixel format");
    return false;
  }
  const ImageLevel& level = p_image->level(0, 0);
  char header[96];
  const int length = std::snprintf(header, sizeof(header), "P%c\n%i %i\n%f\n", format == cpr::RGBA_FLOAT32 ? 'F' : 'f',
                                   int(level.width), int(level.height), -1.0);
  if (p_stream.write(header, length) != length) return false;
  // Little-endian floats, bottom row first: the image's own order. RGBA drops alpha.
  const uint32_t channels = format == cpr::RGBA_FLOAT32 ? 3 : 1;
  const uint32_t stride = format == cpr::RGBA_FLOAT32 ? 4 : 1;
  const float* in = reinterpret_cast<const float*>(level.data);
  std::vector<float> row(size_t(level.width) * channels);
  for (uint32_t y = 0; y < level.height; ++y) {
    for (uint32_t x = 0; x < level.width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) row[size_t(x) * channels + c] = in[(size_t(y) * level.width + x) * stride + c];
    }
    const int64_t bytes = int64_t(row.size() * sizeof(float));
    if (p_stream.write(row.data(), bytes) != bytes) return false;
  }
  return true;
}

}  // namespace orvo
