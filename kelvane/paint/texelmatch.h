// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// TexelMatch: whether a texel is close enough to a reference texel, for the magic wand's floods
// and the surface flooder. Colours compare by the sum of absolute channel differences, normals
// by the dot product of the offset normals less the coverage difference:
//
//   colour, 8-bit channels    sum |d| <= threshold             (BGRA8 four, RG8 two, R8 one)
//   colour, 16-bit channels   sum |d| <= threshold x 256       (RGBA16 four, RG16 two, R16 one)
//   normal, 8-bit             sum (a - 127)(b - 127) over R, G, B - |A1 - A2| >= threshold
//   normal, 16-bit            the same on the high bytes, with trunc(|A1 - A2| / 256)
//
// threshold = trunc(tolerance x 255 x bytes per texel), for normals trunc((1 - tolerance) x
// 128 x 128): a unit normal stored at 8 bits (about 127 x 127 = 16129) does not even match
// itself at tolerance 0. Every other format with per-texel storage (float, packed) is decoded to
// floats and compared on the 8-bit scale of its own channels (the colour threshold then counts
// its channel count, not its bytes); block-compressed and depth formats cannot be compared.
// A match reads exactly one texel of each image.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvo {

class TexelMatch {
 public:
  // False for a format that cannot be compared texel by texel.
  bool setup(uint32_t p_format, bool p_normal, float p_tolerance);
  bool matches(const uint8_t* p_reference, const uint8_t* p_texel) const {
    // The 8-bit colour rule, the flooder's usual case, without a call.
    if (m_rule == Rule::Color8) {
#if defined(__SSE2__)
      if (m_channels == 4) {
        uint32_t a, b;
        std::memcpy(&a, p_reference, 4);
        std::memcpy(&b, p_texel, 4);
        const __m128i sum = _mm_sad_epu8(_mm_cvtsi32_si128(int32_t(a)), _mm_cvtsi32_si128(int32_t(b)));
        return _mm_cvtsi128_si32(sum) <= m_threshold;
      }
#endif
      int32_t sum = 0;
      for (uint32_t c = 0; c < m_channels; ++c) {
        const int32_t d = int32_t(p_reference[c]) - int32_t(p_texel[c]);
        sum += d < 0 ? -d : d;
      }
      return sum <= m_threshold;
    }
    return matchesOther(p_reference, p_texel);
  }

  uint32_t bytesPerTexel() const { return m_bytes; }
  int64_t threshold() const { return m_threshold; }

 private:
  enum class Rule : uint8_t { Color8, Color16, Normal8, Normal16, ColorFloat, NormalFloat };
  void decode(const uint8_t* p_texel, float* r_rgba) const;
  bool matchesOther(const uint8_t* p_reference, const uint8_t* p_texel) const;

  Rule m_rule = Rule::Color8;
  uint32_t m_format = 0;
  uint32_t m_bytes = 0;
  uint32_t m_channels = 0;
  int64_t m_threshold = 0;
};

}  // namespace orvo
