// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/texelmatch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cpr/pixelformat.h"
#include "image/pixelformats.h"

namespace orvo {

namespace {

// Compares two texels under a rule and an integer threshold that setup derives once from the
// format, the kind of image and the tolerance. setup must return true before any comparison,
// because decode and matchesOther trust the format, channel count and reader it checked. The
// inline matches in the header settles 8-bit colours itself and passes the other rules to
// matchesOther. Comparing changes no member.
uint32_t read16(const uint8_t* p_bytes, uint32_t p_channel) {
  uint16_t value;
  std::memcpy(&value, p_bytes + 2 * p_channel, 2);
  return value;
}

// A decoded channel on the 8-bit scale; NaN and values outside 0..1 are held to the range.
float toByteScale(float p_value) {
  // The negated test also catches NaN, for which every comparison is false; written as p_value <=
  // 0 it would let NaN fall through to 255.
  if (!(p_value > 0.0f)) return 0.0f;
  return p_value < 1.0f ? p_value * 255.0f : 255.0f;
}

}  // namespace

bool TexelMatch::setup(uint32_t p_format, bool p_normal, float p_tolerance) {
  m_format = p_format;
  m_bytes = pixelFormatBytesPerPixel(p_format);
  m_channels = pixelFormatChannelCount(p_format);
  if (m_bytes == 0 || m_channels == 0 || cpr::isBlockCompressedFormat(p_format) || cpr::isDepthFormat(p_format))
    return false;
  // Converting NaN or infinity to int64_t below would be undefined, so a tolerance that is not
  // finite counts as 0.
  const double tolerance = std::isfinite(p_tolerance) ? double(p_tolerance) : 0.0;
  switch (p_format) {
    case cpr::BGRA8:
    case cpr::RG8:
    case cpr::R8:
      m_rule = p_normal ? Rule::Normal8 : Rule::Color8;
      break;
    case cpr::RGBA16:
    case cpr::RG16:
    case cpr::R16:
      m_rule = p_normal ? Rule::Normal16 : Rule::Color16;
      break;
    default:
      // decode calls the reader without a null check and relies on this one.
      if (!pixelReader(p_format, false)) return false;
      m_rule = p_normal ? Rule::NormalFloat : Rule::ColorFloat;
      break;
  }
  if (p_normal) {
    // A tolerance of 0.25 gives 0.75 x 16384 = 12288.
    m_threshold = int64_t((1.0 - tolerance) * 128.0 * 128.0);
  } else {
    // Decoded formats count their channels, not their bytes, on the 8-bit scale.
    const double units = m_rule == Rule::ColorFloat ? double(m_channels) : double(m_bytes);
    // For BGRA8 a tolerance of 0.1 gives 0.1 x 255 x 4 = 102, a budget shared by the four
    // channels: one may use it all.
    m_threshold = int64_t(tolerance * 255.0 * units);
  }
  return true;
}

void TexelMatch::decode(const uint8_t* p_texel, float* r_rgba) const {
  pixelReader(m_format, false)(p_texel, r_rgba, 1);
  for (int c = 0; c < 4; ++c) r_rgba[c] = toByteScale(r_rgba[c]);
}

bool TexelMatch::matchesOther(const uint8_t* p_reference, const uint8_t* p_texel) const {
  switch (m_rule) {
    case Rule::Color8: {
      int64_t sum = 0;
      for (uint32_t c = 0; c < m_channels; ++c) sum += std::abs(int(p_reference[c]) - int(p_texel[c]));
      return sum <= m_threshold;
    }
    case Rule::Color16: {
      int64_t sum = 0;
      for (uint32_t c = 0; c < m_channels; ++c)
        sum += std::abs(int(read16(p_reference, c)) - int(read16(p_texel, c)));
      return sum <= m_threshold * 256;
    }
    case Rule::Normal8: {
      int64_t dot = 0;
      // A texel of 255, 127, 127 scores 128 x 128 = 16384 against itself, exactly the threshold at
      // tolerance 0.
      for (uint32_t c = 0; c < m_channels && c < 3; ++c) dot += int64_t(p_reference[c] - 127) * (p_texel[c] - 127);
      if (m_channels == 4) dot -= std::abs(int(p_reference[3]) - int(p_texel[3]));
      return dot >= m_threshold;
    }
    case Rule::Normal16: {
      int64_t dot = 0;
      for (uint32_t c = 0; c < m_channels && c < 3; ++c)
        dot += int64_t(int(read16(p_reference, c) >> 8) - 127) * (int(read16(p_texel, c) >> 8) - 127);
      // The integer division drops the remainder, so an alpha difference of 255 costs nothing and
      // one of 256 costs 1.
      if (m_channels == 4) dot -= std::abs(int(read16(p_reference, 3)) - int(read16(p_texel, 3))) / 256;
      return dot >= m_threshold;
    }
    case Rule::ColorFloat: {
      float a[4], b[4];
      decode(p_reference, a);
      decode(p_texel, b);
      double sum = 0;
      for (uint32_t c = 0; c < m_channels && c < 4; ++c) sum += std::fabs(double(a[c]) - b[c]);
      // The sum keeps its fraction: 102.4 fails a threshold of 102.
      return sum <= double(m_threshold);
    }
    case Rule::NormalFloat: {
      float a[4], b[4];
      decode(p_reference, a);
      decode(p_texel, b);
      double dot = 0;
      for (uint32_t c = 0; c < m_channels && c < 3; ++c) dot += (double(a[c]) - 127.0) * (double(b[c]) - 127.0);
      if (m_channels == 4) dot -= std::fabs(double(a[3]) - b[3]);
      return dot >= double(m_threshold);
    }
  }
  return false;
}

}  // namespace orvo
