// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/bc7encoder.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "bc/bctables.h"

// Index of this file
// [SECTION] Colours, tables and distances
// [SECTION] Single-colour table
// [SECTION] Cell compression (one subset)
// [SECTION] Partition estimate
// [SECTION] Block packing
// [SECTION] Block entry

namespace orvo {
namespace {

//-----------------------------------------------------------------------------
// [SECTION] Colours, tables and distances
//-----------------------------------------------------------------------------

struct Color8 {
  // Four bytes without padding: compressBC7Block copies the 64 input bytes straight over an array
  // of 16 of these.
  uint8_t c[4];
};

bool operator!=(const Color8& a, const Color8& b) {
  return a.c[0] != b.c[0] || a.c[1] != b.c[1] || a.c[2] != b.c[2] || a.c[3] != b.c[3];
}

struct Vec4 {
  float c[4];
};

inline Vec4 vec4(const Color8& p_color) {
  return {{float(p_color.c[0]), float(p_color.c[1]), float(p_color.c[2]), float(p_color.c[3])}};
}
inline float dot(const Vec4& a, const Vec4& b) {
  return a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2] + a.c[3] * b.c[3];
}
// A zero vector is left as it is rather than divided by zero; principalAxis later recognises it
// and uses a fallback.
inline void normalize(Vec4& r_v) {
  float s = dot(r_v, r_v);
  if (s != 0.0f) {
    s = 1.0f / std::sqrt(s);
    for (float& c : r_v.c) c *= s;
  }
}
inline float saturate(float p_v) { return p_v < 0.0f ? 0.0f : (p_v > 1.0f ? 1.0f : p_v); }
inline void saturate(Vec4& r_v) {
  for (float& c : r_v.c) c = saturate(c);
}

// Least-squares factors of one index weight w / 64: (w^2, w (1 - w), (1 - w)^2, w).
struct LeastSquaresFactors {
  float f[4];
};

template <size_t N>
struct FactorTable {
  LeastSquaresFactors rows[N];
  explicit FactorTable(const uint32_t (&p_weights)[N]) {
    for (size_t i = 0; i < N; ++i) {
      const float w = float(p_weights[i]) / 64.0f;
      rows[i] = {{w * w, w * (1.0f - w), (1.0f - w) * (1.0f - w), w}};
    }
  }
};

const FactorTable<8> s_factors3(g_bcWeights3);
const FactorTable<16> s_factors4(g_bcWeights4);

// Colour difference between a palette or endpoint colour e and a pixel p. Perceptual: luma
// L = 109 R + 366 G + 37 B and chroma 512 R - L, 512 B - L, each difference shifted right by 8
// (arithmetic, so the order e then p matters). Otherwise plain RGB differences. Colours are
// turned into that space once (DistanceColor) so that a palette search only subtracts.
struct DistanceColor {
  int c[4];  // L, Cr, Cb, A (perceptual) or R, G, B, A
};

inline DistanceColor distanceColor(const Color8& p_color, bool p_perceptual) {
  if (!p_perceptual) return {{p_color.c[0], p_color.c[1], p_color.c[2], p_color.c[3]}};
  // The three factors add up to 512, so a grey pixel v has l = 512 v and both chroma terms 0. A
  // difference between two greys therefore shows in luma alone.
  const int l = p_color.c[0] * 109 + p_color.c[1] * 366 + p_color.c[2] * 37;
  return {{l, (int(p_color.c[0]) << 9) - l, (int(p_color.c[2]) << 9) - l, p_color.c[3]}};
}

// The shift comes after the subtraction and before the square. Blue against yellow differs by
// 242250 in the last term; squared as it stands it would overflow an int, shifted by 8 it is 946.
inline uint32_t distanceRGB(const DistanceColor& e, const DistanceColor& p, int p_shift, const uint32_t p_w[4]) {
  const int d0 = (e.c[0] - p.c[0]) >> p_shift;
  const int d1 = (e.c[1] - p.c[1]) >> p_shift;
  const int d2 = (e.c[2] - p.c[2]) >> p_shift;
  return p_w[0] * uint32_t(d0 * d0) + p_w[1] * uint32_t(d1 * d1) + p_w[2] * uint32_t(d2 * d2);
}

inline uint32_t distanceRGBA(const DistanceColor& e, const DistanceColor& p, int p_shift, const uint32_t p_w[4]) {
  const int da = e.c[3] - p.c[3];
  return distanceRGB(e, p, p_shift, p_w) + p_w[3] * uint32_t(da * da);
}

inline uint32_t colorDistanceRGB(const Color8& e, const Color8& p, bool p_perceptual, const uint32_t p_w[4]) {
  return distanceRGB(distanceColor(e, p_perceptual), distanceColor(p, p_perceptual), p_perceptual ? 8 : 0, p_w);
}

// A value of p_bits bits (the p-bit as its least significant bit) widened to 8 bits.
inline uint8_t scaleComponent(uint32_t p_v, uint32_t p_bits) {
  // The top bits are repeated in the gap at the bottom so that the range ends stay exact: with 7
  // bits, 127 becomes 255, 64 becomes 129 and 0 stays 0. With 8 bits the value is unchanged.
  uint32_t v = p_v << (8 - p_bits);
  v |= v >> p_bits;
  return uint8_t(v);
}

inline Color8 scaleColor(const Color8& p_c, uint32_t p_bits) {
  Color8 r;
  for (int i = 0; i < 4; ++i) r.c[i] = scaleComponent(p_c.c[i], p_bits);
  return r;
}

//-----------------------------------------------------------------------------
// [SECTION] Single-colour table
//-----------------------------------------------------------------------------

// Mode-1 endpoints that reproduce one 8-bit value best at index 2, per value and p-bit.
struct SingleColorEntry {
  uint16_t error;
  uint8_t low;
  uint8_t high;
};

// Indexed by 8-bit value and p-bit. It is filled once under the flag below and then just read, so
// packMode1SingleColor must not run before buildMode1SingleColorTable.
SingleColorEntry s_mode1SingleColor[256][2];
std::once_flag s_mode1SingleColorOnce;

// Being below 4, this selector has a clear top bit, so encodeBC7Block needs no mirroring for a
// single-colour subset.
constexpr uint32_t kMode1SingleColorSelector = 2;

inline uint32_t expandMode1Endpoint(uint32_t p_e, uint32_t p_pbit) {
  uint32_t v = ((p_e << 1) | p_pbit) << 1;
  return v | (v >> 7);
}

// Tries the 64 * 64 endpoint pairs for each value and p-bit, about two million blends, hence the
// single run. The first pair with the least error stays.
void fillMode1SingleColorTable() {
  const uint32_t w = g_bcWeights3[kMode1SingleColorSelector];
  for (int v = 0; v < 256; ++v) {
    for (uint32_t p = 0; p < 2; ++p) {
      uint32_t bestError = UINT32_MAX;
      SingleColorEntry best = {0, 0, 0};
      for (uint32_t lo = 0; lo < 64; ++lo) {
        const uint32_t l8 = expandMode1Endpoint(lo, p);
        for (uint32_t hi = 0; hi < 64; ++hi) {
          const uint32_t h8 = expandMode1Endpoint(hi, p);
          // The rounding must match the palette blend in evaluateSolution and
          // packMode1SingleColor, or the table would rate endpoints by colours they do not
          // produce.
          const int k = int((l8 * (64 - w) + h8 * w + 32) >> 6);
          const uint32_t error = uint32_t((k - v) * (k - v));
          if (error < bestError) {
            bestError = error;
            best = {uint16_t(error), uint8_t(lo), uint8_t(hi)};
          }
        }
      }
      s_mode1SingleColor[v][p] = best;
    }
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Cell compression (one subset)
//-----------------------------------------------------------------------------

// One subset's problem.
struct CellCompressorParams {
  uint32_t pixelCount = 0;
  const Color8* pixels = nullptr;  // not owned
  uint32_t selectorCount = 0;      // 16 for mode 6, 8 for mode 1
  const uint32_t* selectorWeights = nullptr;
  const LeastSquaresFactors* factors = nullptr;
  uint32_t componentBits = 0;  // 7 for mode 6, 6 for mode 1 (p-bit not counted)
  // Factors for the squared distance terms, in the order of DistanceColor: L, Cr, Cb, A or R, G,
  // B, A.
  uint32_t weights[4] = {0, 0, 0, 0};
  bool hasAlpha = false;
  bool sharedPBit = false;  // mode 1: one p-bit for both endpoints
  bool perceptual = true;
};

// The best candidate so far for one subset. The caller owns both selector buffers, which need room
// for pixelCount bytes; copying the struct copies the pointers, so the copy shares the buffers.
// The endpoints are kept without their p-bit.
struct CellCompressorResults {
  uint64_t bestError = UINT64_MAX;  // all bits set while nothing is found
  Color8 low = {{0, 0, 0, 0}};      // quantised endpoints (component-bit values)
  Color8 high = {{0, 0, 0, 0}};
  uint32_t pbits[2] = {0, 0};
  uint8_t* selectors = nullptr;      // one per pixel, the best so far
  uint8_t* selectorsTemp = nullptr;  // scratch of the evaluation
};

// Scores one endpoint pair: builds the palette a decoder would, gives each pixel its nearest entry
// and sums the distances. The candidate replaces the stored one when it is strictly better, with
// endpoints, p-bits and selectors changing together. The return value is this candidate's error,
// which may be worse than r.bestError.
uint64_t evaluateSolution(const Color8& p_low, const Color8& p_high, const uint32_t p_pbits[2],
                          const CellCompressorParams& p, CellCompressorResults& r) {
  const uint32_t minP = p_pbits[0];
  const uint32_t maxP = p.sharedPBit ? p_pbits[0] : p_pbits[1];
  Color8 qMin, qMax;
  for (int i = 0; i < 4; ++i) {
    qMin.c[i] = uint8_t((p_low.c[i] << 1) | minP);
    qMax.c[i] = uint8_t((p_high.c[i] << 1) | maxP);
  }
  const uint32_t n = p.componentBits + 1;
  const Color8 actualMin = scaleColor(qMin, n);
  const Color8 actualMax = scaleColor(qMax, n);

  const uint32_t count = p.selectorCount;
  Color8 palette[16];
  palette[0] = actualMin;
  palette[count - 1] = actualMax;
  const uint32_t channels = p.hasAlpha ? 4 : 3;
  for (uint32_t i = 1; i + 1 < count; ++i) {
    const uint32_t w = p.selectorWeights[i];
    for (uint32_t j = 0; j < channels; ++j)
      palette[i].c[j] = uint8_t((actualMin.c[j] * (64 - w) + actualMax.c[j] * w + 32) >> 6);
    if (!p.hasAlpha) palette[i].c[3] = 255;
  }

  DistanceColor entries[16];
  for (uint32_t j = 0; j < count; ++j) entries[j] = distanceColor(palette[j], p.perceptual);
  const int shift = p.perceptual ? 8 : 0;

  uint64_t total = 0;
  for (uint32_t i = 0; i < p.pixelCount; ++i) {
    const DistanceColor pixel = distanceColor(p.pixels[i], p.perceptual);
    uint32_t best = UINT32_MAX;
    uint32_t bestSelector = 0;
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t e = p.hasAlpha ? distanceRGBA(entries[j], pixel, shift, p.weights)
                                    : distanceRGB(entries[j], pixel, shift, p.weights);
      if (e < best) {
        best = e;
        bestSelector = j;
      }
    }
    total += best;
    // Selectors go to scratch, so a losing candidate does not disturb the best ones.
    r.selectorsTemp[i] = uint8_t(bestSelector);
  }

  if (total < r.bestError) {
    r.bestError = total;
    r.low = p_low;
    r.high = p_high;
    r.pbits[0] = p_pbits[0];
    r.pbits[1] = p_pbits[1];
    std::memcpy(r.selectors, r.selectorsTemp, p.pixelCount);
  }
  return total;
}

// Mode 1 only: when a channel's quantised endpoints collapse although the float endpoints differ,
// move one endpoint by a step so that the subset keeps a gradient.
void fixDegenerateEndpoints(Color8& r_low, Color8& r_high, const Vec4& p_low, const Vec4& p_high, uint32_t p_limit) {
  for (int i = 0; i < 3; ++i) {
    if (r_low.c[i] != r_high.c[i] || p_low.c[i] == p_high.c[i]) continue;
    // The step goes towards the middle of the range so that it stays inside: with a limit of 63, a
    // pair at 40 becomes 39 and 40, and a pair at 10 becomes 10 and 11.
    if (r_low.c[i] > (p_limit >> 1)) {
      --r_low.c[i];
    } else if (r_high.c[i] < p_limit) {
      ++r_high.c[i];
    } else if (r_low.c[i] > 0) {
      --r_low.c[i];
    }
  }
}

inline uint8_t quantizeWithPBit(float p_x, float p_scale, int p_scaleInt, int p_pbit) {
  int q = int((p_x * p_scale - float(p_pbit)) / 2.0f + 0.5f) * 2 + p_pbit;
  if (q < p_pbit) q = p_pbit;
  if (q > p_scaleInt - 1 + p_pbit) q = p_scaleInt - 1 + p_pbit;
  return uint8_t(q);
}

// Quantises float endpoints (0-1, clamped here) and scores the result. The p-bits are chosen by
// how closely the endpoints themselves survive the rounding, without looking at the pixels, so
// evaluateSolution runs at most once per call. Returns the best error so far in r, not that of
// this attempt.
uint64_t findOptimalSolution(uint32_t p_mode, Vec4 p_low, Vec4 p_high, const CellCompressorParams& p,
                             CellCompressorResults& r) {
  saturate(p_low);
  saturate(p_high);
  const int scaleInt = (1 << (p.componentBits + 1)) - 1;
  const float scale = float(scaleInt);
  const uint32_t n = p.componentBits + 1;
  const int channels = p.hasAlpha ? 4 : 3;

  uint32_t bestPBits[2] = {0, 0};
  Color8 bestLow = {{0, 0, 0, 0}}, bestHigh = {{0, 0, 0, 0}};

  if (!p.sharedPBit) {
    // Without alpha only p-bit 1 is tried and the alpha endpoints are the largest value, so
    // the implicit alpha decodes as 255 rather than 254.
    float bestError0 = 1e9f, bestError1 = 1e9f;
    // The two endpoints have separate p-bits here, so each keeps the one that suits it, and the
    // four combinations need no trial.
    for (int pbit = p.hasAlpha ? 0 : 1; pbit < 2; ++pbit) {
      Color8 qLow, qHigh;
      for (int c = 0; c < 4; ++c) {
        qLow.c[c] = quantizeWithPBit(p_low.c[c], scale, scaleInt, pbit);
        qHigh.c[c] = quantizeWithPBit(p_high.c[c], scale, scaleInt, pbit);
      }
      if (!p.hasAlpha) qLow.c[3] = qHigh.c[3] = uint8_t(scaleInt);
      const Color8 sLow = scaleColor(qLow, n);
      const Color8 sHigh = scaleColor(qHigh, n);
      float error0 = 0.0f, error1 = 0.0f;
      for (int i = 0; i < channels; ++i) {
        const float d0 = float(sLow.c[i]) - p_low.c[i] * 255.0f;
        const float d1 = float(sHigh.c[i]) - p_high.c[i] * 255.0f;
        error0 += d0 * d0;
        error1 += d1 * d1;
      }
      if (error0 < bestError0) {
        bestError0 = error0;
        bestPBits[0] = uint32_t(pbit);
        for (int c = 0; c < 4; ++c) bestLow.c[c] = uint8_t(qLow.c[c] >> 1);
      }
      if (error1 < bestError1) {
        bestError1 = error1;
        bestPBits[1] = uint32_t(pbit);
        for (int c = 0; c < 4; ++c) bestHigh.c[c] = uint8_t(qHigh.c[c] >> 1);
      }
    }
  } else {
    // With one p-bit for both endpoints the two rounding errors must be summed and judged
    // together.
    float bestError = 1e9f;
    for (int pbit = 0; pbit < 2; ++pbit) {
      Color8 qLow, qHigh;
      for (int c = 0; c < 4; ++c) {
        qLow.c[c] = quantizeWithPBit(p_low.c[c], scale, scaleInt, pbit);
        qHigh.c[c] = quantizeWithPBit(p_high.c[c], scale, scaleInt, pbit);
      }
      const Color8 sLow = scaleColor(qLow, n);
      const Color8 sHigh = scaleColor(qHigh, n);
      float error = 0.0f;
      for (int i = 0; i < channels; ++i) {
        const float d0 = float(sLow.c[i]) / 255.0f - p_low.c[i];
        const float d1 = float(sHigh.c[i]) / 255.0f - p_high.c[i];
        error += d0 * d0 + d1 * d1;
      }
      if (error < bestError) {
        bestError = error;
        bestPBits[0] = bestPBits[1] = uint32_t(pbit);
        for (int c = 0; c < 4; ++c) {
          bestLow.c[c] = uint8_t(qLow.c[c] >> 1);
          bestHigh.c[c] = uint8_t(qHigh.c[c] >> 1);
        }
      }
    }
  }

  if (p_mode == 1) fixDegenerateEndpoints(bestLow, bestHigh, p_low, p_high, uint32_t(scaleInt) >> 1);

  // A candidate equal to the stored one would score the same and is skipped. The first test is
  // still needed: before any result, r holds zero endpoints and p-bits, and a black candidate
  // could match them.
  if (r.bestError == UINT64_MAX || bestLow != r.low || bestHigh != r.high || bestPBits[0] != r.pbits[0] ||
      bestPBits[1] != r.pbits[1]) {
    evaluateSolution(bestLow, bestHigh, bestPBits, p, r);
  }
  return r.bestError;
}

// Endpoint candidates fitting the pixels to their selectors in the least-squares sense.
void leastSquaresEndpoints(const CellCompressorParams& p, const uint8_t* p_selectors, Vec4& r_low, Vec4& r_high) {
  // Solves two equations per channel. a, b and c sum the weight products, which depend on the
  // selectors alone, so one determinant serves every channel; q sums the pixel values times w, and
  // t - q is the same sum with 1 - w.
  float a = 0.0f, b = 0.0f, c = 0.0f;
  float q[4] = {0, 0, 0, 0}, t[4] = {0, 0, 0, 0};
  const int channels = p.hasAlpha ? 4 : 3;
  for (uint32_t i = 0; i < p.pixelCount; ++i) {
    const LeastSquaresFactors& f = p.factors[p_selectors[i]];
    a += f.f[0];
    b += f.f[1];
    c += f.f[2];
    for (int ch = 0; ch < channels; ++ch) {
      const float v = float(p.pixels[i].c[ch]);
      q[ch] += f.f[3] * v;
      t[ch] += v;
    }
  }
  float det = a * c - b * b;
  // The determinant is 0 when, for example, all pixels have weight 1 (b and c are then 0). Both
  // colour endpoints come out as 0, a candidate that evaluateSolution keeps just if it is better
  // than the stored one.
  if (det != 0.0f) det = 1.0f / det;
  for (int ch = 0; ch < channels; ++ch) {
    r_low.c[ch] = (c * q[ch] - b * (t[ch] - q[ch])) * det;
    r_high.c[ch] = (a * (t[ch] - q[ch]) - b * q[ch]) * det;
  }
  if (!p.hasAlpha) r_low.c[3] = r_high.c[3] = 255.0f;
}

// Least squares from p_selectors, then the best quantisation of the result.
uint64_t refitAndSolve(uint32_t p_mode, const CellCompressorParams& p, CellCompressorResults& r,
                       const uint8_t* p_selectors) {
  Vec4 low, high;
  leastSquaresEndpoints(p, p_selectors, low, high);
  // The fit works in 0-255 and may overshoot; findOptimalSolution expects 0-1 and clamps the
  // excess. evaluateSolution then picks the selectors afresh, so those passed in only guide the
  // endpoints.
  for (int i = 0; i < 4; ++i) {
    low.c[i] *= 1.0f / 255.0f;
    high.c[i] *= 1.0f / 255.0f;
  }
  return findOptimalSolution(p_mode, low, high, p, r);
}

// Writes a table solution into r without comparing it to what r held, so a caller with an earlier
// result has to compare for itself. The colour components must be 0 to 255, as they index the
// table.
uint64_t packMode1SingleColor(const CellCompressorParams& p, CellCompressorResults& r, uint32_t p_r, uint32_t p_g,
                              uint32_t p_b, uint8_t* r_selectors) {
  uint32_t bestError = UINT32_MAX;
  uint32_t bestP = 0;
  for (uint32_t pbit = 0; pbit < 2; ++pbit) {
    // Both endpoints share the p-bit across the three channels, so it is chosen by the summed
    // table error.
    const uint32_t error = uint32_t(s_mode1SingleColor[p_r][pbit].error) + s_mode1SingleColor[p_g][pbit].error +
                           s_mode1SingleColor[p_b][pbit].error;
    if (error < bestError) {
      bestError = error;
      bestP = pbit;
    }
  }
  const SingleColorEntry& er = s_mode1SingleColor[p_r][bestP];
  const SingleColorEntry& eg = s_mode1SingleColor[p_g][bestP];
  const SingleColorEntry& eb = s_mode1SingleColor[p_b][bestP];
  r.low = {{er.low, eg.low, eb.low, 0}};
  r.high = {{er.high, eg.high, eb.high, 0}};
  r.pbits[0] = bestP;
  r.pbits[1] = 0;
  std::memset(r_selectors, int(kMode1SingleColorSelector), p.pixelCount);

  const uint32_t w = g_bcWeights3[kMode1SingleColorSelector];
  Color8 color;
  for (int i = 0; i < 3; ++i) {
    const uint32_t low = expandMode1Endpoint(r.low.c[i], bestP);
    const uint32_t high = expandMode1Endpoint(r.high.c[i], bestP);
    color.c[i] = uint8_t((low * (64 - w) + high * w + 32) >> 6);
  }
  color.c[3] = 255;

  uint64_t total = 0;
  // The table error is unweighted and concerns the target colour; the error returned is measured
  // against the actual pixels, so it can be compared with evaluateSolution's.
  for (uint32_t i = 0; i < p.pixelCount; ++i) total += colorDistanceRGB(color, p.pixels[i], p.perceptual, p.weights);
  r.bestError = total;
  return total;
}

// True when every pixel of the subset has the first pixel's colour (alpha aside).
bool isOneColor(const CellCompressorParams& p) {
  const Color8& first = p.pixels[0];
  for (uint32_t i = 1; i < p.pixelCount; ++i)
    if (p.pixels[i].c[0] != first.c[0] || p.pixels[i].c[1] != first.c[1] || p.pixels[i].c[2] != first.c[2])
      return false;
  return true;
}

// One opaque colour: with both p-bits 1 (alpha 255) every component from 1 to 255 is reproduced
// exactly at index 7 by the odd endpoints around it, so a flat block stays in mode 6 with error
// 0. A component of 0 decodes as 1; mode 1 then does better. True when the block is exact.
bool packMode6FlatColor(const CellCompressorParams& p, CellCompressorResults& r) {
  const Color8& first = p.pixels[0];
  Color8 low = {{0, 0, 0, 127}}, high = {{0, 0, 0, 127}};
  for (int c = 0; c < 3; ++c) {
    const uint32_t v = first.c[c];
    // For 100 the stored endpoints are 49 and 50, which with p-bit 1 mean 99 and 101; weight 30
    // blends them to (99 * 34 + 101 * 30 + 32) >> 6 = 100. An odd value such as 101 is met
    // directly by both endpoints at 50.
    low.c[c] = uint8_t(v & 1 ? v >> 1 : (v ? (v - 1) >> 1 : 0));
    high.c[c] = uint8_t(v & 1 ? v >> 1 : (v ? (v + 1) >> 1 : 0));
  }
  const uint32_t pbits[2] = {1, 1};
  // When the match is not exact, the attempt still stays in r as a first candidate for the later
  // steps of compressCell to beat.
  return evaluateSolution(low, high, pbits, p, r) == 0;
}

// Incremental estimate of the RGBA principal axis: every pixel's outer product applied to the
// axis so far.
Vec4 principalAxisRGBA(const CellCompressorParams& p, const Vec4& p_mean) {
  Vec4 axis = {{0, 0, 0, 0}};
  for (uint32_t i = 0; i < p.pixelCount; ++i) {
    Vec4 d = vec4(p.pixels[i]);
    for (int c = 0; c < 4; ++c) d.c[c] -= p_mean.c[c];
    Vec4 n = i ? axis : d;
    normalize(n);
    // Adds d * dot(d, n), with n the direction so far, or that of d itself for the first pixel.
    // Pixels on opposite sides of the mean thus reinforce each other: offsets of 5 and -5 along n
    // both contribute 25.
    for (int row = 0; row < 4; ++row) {
      Vec4 outer;
      for (int c = 0; c < 4; ++c) outer.c[c] = d.c[c] * d.c[row];
      axis.c[row] += dot(outer, n);
    }
  }
  normalize(axis);
  return axis;
}

// Power iteration on the RGB covariance; zero when the pixels hardly vary.
Vec4 principalAxisRGB(const CellCompressorParams& p, const Vec4& p_mean) {
  float cov[6] = {0, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < p.pixelCount; ++i) {
    const float r0 = float(p.pixels[i].c[0]) - p_mean.c[0];
    const float g0 = float(p.pixels[i].c[1]) - p_mean.c[1];
    const float b0 = float(p.pixels[i].c[2]) - p_mean.c[2];
    cov[0] += r0 * r0;
    cov[1] += r0 * g0;
    cov[2] += r0 * b0;
    cov[3] += g0 * g0;
    cov[4] += g0 * b0;
    cov[5] += b0 * b0;
  }
  float vr = 0.9f, vg = 1.0f, vb = 0.7f;
  // Multiplying by the covariance turns the vector towards its strongest direction. The division
  // by the largest component stops the numbers growing with each round; a tiny result is left
  // unscaled so that the length test below catches it.
  for (int iter = 0; iter < 3; ++iter) {
    float r0 = vr * cov[0] + vg * cov[1] + vb * cov[2];
    float g0 = vr * cov[1] + vg * cov[3] + vb * cov[4];
    float b0 = vr * cov[2] + vg * cov[4] + vb * cov[5];
    float m = std::fmax(std::fmax(std::fabs(r0), std::fabs(g0)), std::fabs(b0));
    if (m > 1e-10f) {
      m = 1.0f / m;
      r0 *= m;
      g0 *= m;
      b0 *= m;
    }
    vr = r0;
    vg = g0;
    vb = b0;
  }
  const float len = vr * vr + vg * vg + vb * vb;
  if (len < 1e-10f) return {{0, 0, 0, 0}};
  const float s = 1.0f / std::sqrt(len);
  return {{vr * s, vg * s, vb * s, 0.0f}};
}

// Principal axis of the subset, or the luminance (perceptual) or grey diagonal when the pixels
// give none.
Vec4 principalAxis(const CellCompressorParams& p, const Vec4& p_mean) {
  Vec4 axis = p.hasAlpha ? principalAxisRGBA(p, p_mean) : principalAxisRGB(p, p_mean);
  // The axis has length 1 or 0 at this point, so 0.5 separates the two cases.
  if (dot(axis, axis) < 0.5f) {
    if (p.perceptual)
      axis = {{0.213f, 0.715f, 0.072f, p.hasAlpha ? 0.715f : 0.0f}};
    else
      axis = {{1.0f, 1.0f, 1.0f, p.hasAlpha ? 1.0f : 0.0f}};
    normalize(axis);
  }
  return axis;
}

// Endpoints (0-1) at the extremes of the pixels' projections on the axis, the darker first.
void axisEndpoints(const CellCompressorParams& p, const Vec4& p_mean, const Vec4& p_scaledMean, const Vec4& p_axis,
                   Vec4& r_low, Vec4& r_high) {
  float l = 1e9f, h = -1e9f;
  for (uint32_t i = 0; i < p.pixelCount; ++i) {
    Vec4 d = vec4(p.pixels[i]);
    for (int c = 0; c < 4; ++c) d.c[c] -= p_mean.c[c];
    const float t = dot(d, p_axis);
    l = std::fmin(l, t);
    h = std::fmax(h, t);
  }
  for (int c = 0; c < 4; ++c) {
    r_low.c[c] = saturate(p_scaledMean.c[c] + p_axis.c[c] * (l / 255.0f));
    r_high.c[c] = saturate(p_scaledMean.c[c] + p_axis.c[c] * (h / 255.0f));
  }
  // The sign of the axis is arbitrary, so the ends may come out reversed; the component sum
  // decides which is darker.
  if (r_low.c[0] + r_low.c[1] + r_low.c[2] + r_low.c[3] > r_high.c[0] + r_high.c[1] + r_high.c[2] + r_high.c[3])
    std::swap(r_low, r_high);
}

// Refits from the current selectors nudged inwards: the lowest selector up, the highest down,
// then both. Returns true as soon as one refit is exact.
bool refitNudgedSelectors(uint32_t p_mode, const CellCompressorParams& p, CellCompressorResults& r) {
  uint8_t current[16], nudged[16];
  // A copy is needed because a successful refit overwrites r.selectors, while the three passes
  // start from the same selectors.
  std::memcpy(current, r.selectors, p.pixelCount);
  const uint32_t last = p.selectorCount - 1;
  uint32_t minSel = 16, maxSel = 0;
  for (uint32_t i = 0; i < p.pixelCount; ++i) {
    if (current[i] < minSel) minSel = current[i];
    if (current[i] > maxSel) maxSel = current[i];
  }
  const bool raiseLowest[3] = {true, false, true}, lowerHighest[3] = {false, true, true};
  for (int pass = 0; pass < 3; ++pass) {
    for (uint32_t i = 0; i < p.pixelCount; ++i) {
      uint32_t s = current[i];
      // Selectors 0, 5, 15 become 1, 5, 15, then 0, 5, 14, then 1, 5, 14. If they are all equal,
      // the last pass raises them unless they are already at the top. The bounds keep the result
      // within the palette.
      if (raiseLowest[pass] && s == minSel && s < last)
        ++s;
      else if (lowerHighest[pass] && s == maxSel && s > 0)
        --s;
      nudged[i] = uint8_t(s);
    }
    if (refitAndSolve(p_mode, p, r, nudged) == 0) return true;
  }
  return false;
}

// Mode 1: the whole subset as its mean colour, from the single-colour table, when that is better.
void tryMode1MeanColor(const CellCompressorParams& p, CellCompressorResults& r, const Vec4& p_scaledMean) {
  // The copy shares the selector buffers with r, so the trial writes its selectors to the scratch
  // one; r.selectors survives if the mean colour loses.
  CellCompressorResults average = r;
  const uint32_t mr = uint32_t(p_scaledMean.c[0] * 255.0f + 0.5f);
  const uint32_t mg = uint32_t(p_scaledMean.c[1] * 255.0f + 0.5f);
  const uint32_t mb = uint32_t(p_scaledMean.c[2] * 255.0f + 0.5f);
  const uint64_t averageError = packMode1SingleColor(p, average, mr, mg, mb, r.selectorsTemp);
  if (averageError < r.bestError) {
    r.low = average.low;
    r.high = average.high;
    r.pbits[0] = average.pbits[0];
    r.pbits[1] = average.pbits[1];
    std::memcpy(r.selectors, r.selectorsTemp, p.pixelCount);
    r.bestError = averageError;
  }
}

// Runs the attempts for one subset in turn: flat colour, principal axis, least-squares refit,
// nudged refits and, for mode 1, the mean colour. They share r, which keeps the best, and an error
// of 0 ends the search early. The subset must not be empty, since pixel 0 is read and the mean
// divides by the size.
uint64_t compressCell(uint32_t p_mode, const CellCompressorParams& p, CellCompressorResults& r,
                      const BC7EncoderParams& p_encoder) {
  r.bestError = UINT64_MAX;

  if (p_mode == 1 && isOneColor(p)) {
    const Color8& first = p.pixels[0];
    return packMode1SingleColor(p, r, first.c[0], first.c[1], first.c[2], r.selectors);
  }
  if (p_mode == 6 && !p.hasAlpha && isOneColor(p) && packMode6FlatColor(p, r)) return 0;

  // Mean in 0-255 and the same scaled to 0-1.
  Vec4 mean = {{0, 0, 0, 0}};
  for (uint32_t i = 0; i < p.pixelCount; ++i)
    for (int c = 0; c < 4; ++c) mean.c[c] += float(p.pixels[i].c[c]);
  for (float& c : mean.c) c /= float(p.pixelCount);
  Vec4 scaledMean;
  for (int c = 0; c < 4; ++c) scaledMean.c[c] = saturate(mean.c[c] / 255.0f);

  Vec4 low, high;
  axisEndpoints(p, mean, scaledMean, principalAxis(p, mean), low, high);
  if (findOptimalSolution(p_mode, low, high, p, r) == 0) return 0;
  if (p_encoder.tryLeastSquares && refitAndSolve(p_mode, p, r, r.selectors) == 0) return 0;
  if (p_encoder.uberLevel > 0 && refitNudgedSelectors(p_mode, p, r)) return 0;
  if (p_mode == 1) tryMode1MeanColor(p, r, scaledMean);
  return r.bestError;
}

//-----------------------------------------------------------------------------
// [SECTION] Partition estimate
//-----------------------------------------------------------------------------

// Partitions in the order they are estimated.
constexpr uint8_t kPartitionOrder[64] = {0,  13, 1,  2,  15, 14, 10, 16, 3,  23, 26, 6,  7,  21, 19, 29,
                                         8,  4,  9,  20, 5,  31, 22, 17, 18, 11, 12, 30, 24, 25, 28, 27,
                                         32, 33, 34, 45, 46, 51, 49, 50, 48, 38, 39, 37, 53, 52, 54, 36,
                                         57, 58, 55, 41, 40, 42, 43, 59, 44, 56, 47, 35, 60, 63, 62, 61};

// Filter bank for positions 14 to 34: a bit per key partition (the best after position 13) that
// allows the position's partition; all bits set means always.
constexpr uint64_t kAlways = ~uint64_t(0);
// Turns partition numbers into a mask, one bit per partition, at compile time: keys({1, 7}) is 2 +
// 128 = 130. The numbers must be below 64.
constexpr uint64_t keys(std::initializer_list<int> p_keys) {
  uint64_t m = 0;
  for (int k : p_keys) m |= uint64_t(1) << k;
  return m;
}
// Indexed by position - 14. The first entry lets partition 19, at position 14, be estimated if the
// key partition is 13, 15 or 21.
constexpr uint64_t kFilterBank[21] = {
    keys({13, 15, 21}),          // 14: 19
    kAlways,                     // 15: 29
    kAlways,                     // 16: 8
    kAlways,                     // 17: 4
    keys({1, 7, 15}),            // 18: 9
    keys({13, 16, 23}),          // 19: 20
    keys({0, 1, 7}),             // 20: 5
    kAlways,                     // 21: 31
    kAlways,                     // 22: 22
    kAlways,                     // 23: 17
    keys({13, 14}),              // 24: 18
    kAlways,                     // 25: 11
    keys({7, 13, 15}),           // 26: 12
    keys({13, 14, 15, 16}),      // 27: 30
    kAlways,                     // 28: 24
    keys({0, 1, 14, 16, 23}),    // 29: 25
    kAlways,                     // 30: 28
    kAlways,                     // 31: 27
    kAlways,                     // 32: 32
    keys({0, 1, 2, 3, 23, 26}),  // 33: 33
    keys({10, 13, 14, 15, 16, 26}),  // 34: 34
};

// Error of a subset against a palette spanning its bounding box, selectors found by projection
// on the box diagonal. Stops once the sum exceeds p_bound.
uint64_t estimateSubsetError(const Color8* p_pixels, uint32_t p_count, bool p_perceptual, const uint32_t p_weights[4],
                             uint64_t p_bound) {
  // The box corners are used as they are, without quantising to endpoint bits, so the sum ranks
  // partitions but is not comparable with the errors of compressCell.
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (uint32_t i = 0; i < p_count; ++i) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = p_pixels[i].c[c] < lo[c] ? p_pixels[i].c[c] : lo[c];
      hi[c] = p_pixels[i].c[c] > hi[c] ? p_pixels[i].c[c] : hi[c];
    }
  }
  Color8 palette[8];
  palette[0] = {{uint8_t(lo[0]), uint8_t(lo[1]), uint8_t(lo[2]), 0}};
  palette[7] = {{uint8_t(hi[0]), uint8_t(hi[1]), uint8_t(hi[2]), 0}};
  for (int i = 1; i < 7; ++i) {
    const uint32_t w = g_bcWeights3[i];
    for (int c = 0; c < 3; ++c) palette[i].c[c] = uint8_t((uint32_t(lo[c]) * (64 - w) + uint32_t(hi[c]) * w + 32) >> 6);
    palette[i].c[3] = 0;
  }
  const int ar = hi[0] - lo[0], ag = hi[1] - lo[1], ab = hi[2] - lo[2];
  int dots[8];
  for (int i = 0; i < 8; ++i) dots[i] = palette[i].c[0] * ar + palette[i].c[1] * ag + palette[i].c[2] * ab;
  int thresholds[7];
  // Midpoints between neighbouring entries on the diagonal. For a box from red 0 to 64 the first
  // two entries are 0 and 9 and project to 0 and 576, so the threshold is 288: red 4 projects to
  // 256 and takes entry 0, red 5 to 320 and takes entry 1.
  for (int i = 0; i < 7; ++i) thresholds[i] = (dots[i] + dots[i + 1] + 1) >> 1;

  DistanceColor entries[8];
  for (int i = 0; i < 8; ++i) entries[i] = distanceColor(palette[i], p_perceptual);
  const int shift = p_perceptual ? 8 : 0;

  uint64_t total = 0;
  for (uint32_t i = 0; i < p_count; ++i) {
    const Color8& px = p_pixels[i];
    const int d = ar * px.c[0] + ag * px.c[1] + ab * px.c[2];
    int s = 0;
    for (int t = 6; t >= 0; --t) {
      if (d >= thresholds[t]) {
        s = t + 1;
        break;
      }
    }
    total += distanceRGB(entries[s], distanceColor(px, p_perceptual), shift, p_weights);
    if (total > p_bound) break;
  }
  return total;
}

// Picks the one partition that mode 1 will encode in full, by summing the estimates of both
// subsets. Partitions are tried in the order of kPartitionOrder up to maxPartitionsMode1; the
// first with the least error wins.
uint32_t estimatePartition(const Color8* p_pixels, const BC7EncoderParams& p_encoder, const uint32_t p_weights[4]) {
  const uint32_t count = p_encoder.maxPartitionsMode1 < 64 ? p_encoder.maxPartitionsMode1 : 64;
  if (count <= 1) return 0;

  uint64_t bestError = UINT64_MAX;
  uint32_t bestPartition = 0;
  uint32_t keyPartition = 0;
  for (uint32_t position = 0; position < count && bestError > 0; ++position) {
    const uint32_t partition = kPartitionOrder[position];
    if (p_encoder.partitionFilterBank && position >= 14 && position <= 34) {
      if (!(kFilterBank[position - 14] & (uint64_t(1) << keyPartition))) {
        // Position 34 also guards the rest: if its partition is ruled out, positions 35 to 63 are
        // skipped as well.
        if (position == 34) break;
        continue;
      }
    }
    Color8 subsets[2][16];
    uint32_t sizes[2] = {0, 0};
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t s = bcPartitionSubset(partition, i);
      subsets[s][sizes[s]++] = p_pixels[i];
    }
    uint64_t total = 0;
    for (uint32_t s = 0; s < 2 && total < bestError; ++s)
      total += estimateSubsetError(subsets[s], sizes[s], p_encoder.perceptual, p_weights, bestError);
    if (total < bestError) {
      bestError = total;
      bestPartition = partition;
    }
    // The same gate for an estimated partition 34: the last 29 positions are tried only if it is
    // the best so far.
    if (partition == 34 && bestPartition != 34) break;
    // The best of the first 14 positions becomes the key for the filter bank, which starts at the
    // next position.
    if (position == 13) keyPartition = bestPartition;
  }
  return bestPartition;
}

//-----------------------------------------------------------------------------
// [SECTION] Block packing
//-----------------------------------------------------------------------------

struct BlockResult {
  // Mode 6 uses entry 0 of the two-element arrays, mode 1 both. Selectors are in pixel order
  // whatever the partition.
  uint32_t mode = 6;
  uint32_t partition = 0;
  Color8 low[2] = {};
  Color8 high[2] = {};
  uint32_t pbits[2][2] = {{0, 0}, {0, 0}};
  uint8_t selectors[16] = {};
};

// Writes p_bits bits of p_value at bit r_offset (bit 0 is the least significant bit of byte 0).
void setBlockBits(uint8_t* r_block, uint32_t p_value, uint32_t p_bits, uint32_t& r_offset) {
  // Fills the current byte first, then moves on: 6 bits at offset 5 go 3 to byte 0 and 3 to byte
  // 1. Bits are merged by OR, so the block must be cleared beforehand.
  while (p_bits) {
    const uint32_t byte = r_offset >> 3, shift = r_offset & 7;
    const uint32_t n = (8 - shift) < p_bits ? (8 - shift) : p_bits;
    r_block[byte] = uint8_t(r_block[byte] | ((p_value & ((1u << n) - 1)) << shift));
    p_value >>= n;
    p_bits -= n;
    r_offset += n;
  }
}

// Takes the result by value because the mirroring below changes endpoints and selectors. The
// fields add up to 128 bits: mode 6 has 7 + 56 + 2 + 63, mode 1 has 2 + 6 + 72 + 2 + 46.
void encodeBC7Block(uint8_t* r_block, BlockResult p_result) {
  const uint32_t mode = p_result.mode;
  const uint32_t subsets = mode == 1 ? 2 : 1;
  const uint32_t indexBits = mode == 1 ? 3 : 4;
  const uint32_t indexCount = 1u << indexBits;
  // 16 matches no pixel, so with one subset the second anchor has no effect.
  uint32_t anchors[2] = {0, 16};

  for (uint32_t k = 0; k < subsets; ++k) {
    const uint32_t anchor = k ? g_bcAnchorSecondSubset[p_result.partition] : 0;
    anchors[k] = anchor;
    // The anchor's index is stored without its top bit: mirror the subset when it is set.
    if (p_result.selectors[anchor] & (indexCount >> 1)) {
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t subset = subsets == 2 ? bcPartitionSubset(p_result.partition, i) : 0;
        // The weights are symmetric, so with swapped endpoints the mirrored index selects the same
        // colour: 6 of 0 to 7 becomes 1.
        if (subset == k) p_result.selectors[i] = uint8_t(indexCount - 1 - p_result.selectors[i]);
      }
      const Color8 t = p_result.low[k];
      p_result.low[k] = p_result.high[k];
      p_result.high[k] = t;
      // In mode 6 the p-bits belong to the endpoints and move with them; in mode 1 both endpoints
      // share one.
      if (mode == 6) {
        const uint32_t pb = p_result.pbits[k][0];
        p_result.pbits[k][0] = p_result.pbits[k][1];
        p_result.pbits[k][1] = pb;
      }
    }
  }

  std::memset(r_block, 0, 16);
  uint32_t offset = 0;
  // The mode is a run of zeros ended by a one: mode 6 writes 64 in seven bits, mode 1 writes 2 in
  // two.
  setBlockBits(r_block, 1u << mode, mode + 1, offset);
  if (mode == 1) setBlockBits(r_block, p_result.partition, 6, offset);
  const uint32_t components = mode == 6 ? 4 : 3;
  const uint32_t bits = mode == 6 ? 7 : 6;
  for (uint32_t c = 0; c < components; ++c) {
    for (uint32_t s = 0; s < subsets; ++s) {
      setBlockBits(r_block, p_result.low[s].c[c], bits, offset);
      setBlockBits(r_block, p_result.high[s].c[c], bits, offset);
    }
  }
  for (uint32_t s = 0; s < subsets; ++s) {
    setBlockBits(r_block, p_result.pbits[s][0], 1, offset);
    if (mode == 6) setBlockBits(r_block, p_result.pbits[s][1], 1, offset);
  }
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t n = (i == anchors[0] || i == anchors[1]) ? indexBits - 1 : indexBits;
    setBlockBits(r_block, p_result.selectors[i], n, offset);
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Block entry
//-----------------------------------------------------------------------------

CellCompressorParams mode6Params(const Color8* p_pixels, const uint32_t p_weights[4], bool p_hasAlpha,
                                 bool p_perceptual) {
  CellCompressorParams p;
  p.pixelCount = 16;
  p.pixels = p_pixels;
  p.selectorCount = 16;
  p.selectorWeights = g_bcWeights4;
  p.factors = s_factors4.rows;
  p.componentBits = 7;
  for (int i = 0; i < 4; ++i) p.weights[i] = p_weights[i];
  p.hasAlpha = p_hasAlpha;
  p.sharedPBit = false;
  p.perceptual = p_perceptual;
  return p;
}

// The whole block in mode 6 (one subset, 4-bit selectors) into r_block; its error.
uint64_t compressMode6(const CellCompressorParams& p_params, const BC7EncoderParams& p_encoder, uint8_t* r_temp,
                       BlockResult& r_block) {
  CellCompressorResults results;
  results.selectors = r_block.selectors;
  results.selectorsTemp = r_temp;
  const uint64_t error = compressCell(6, p_params, results, p_encoder);
  r_block.mode = 6;
  r_block.low[0] = results.low;
  r_block.high[0] = results.high;
  r_block.pbits[0][0] = results.pbits[0];
  r_block.pbits[0][1] = results.pbits[1];
  return error;
}

// Mode 6 is the one mode here that stores alpha, so a block with transparency gets no mode 1
// attempt.
void compressAlphaBlock(const Color8* p_pixels, const BC7EncoderParams& p_encoder, const uint32_t p_weights[4],
                        uint8_t* r_block) {
  BlockResult block;
  uint8_t temp[16];
  compressMode6(mode6Params(p_pixels, p_weights, true, p_encoder.perceptual), p_encoder, temp, block);
  encodeBC7Block(r_block, block);
}

// Encodes the block in mode 6 first and tries mode 1 when that is not exact and partitions are
// allowed. Mode 1 replaces it if its two subsets together have a strictly smaller error; on a tie
// mode 6 stays.
void compressOpaqueBlock(const Color8* p_pixels, const BC7EncoderParams& p_encoder, const uint32_t p_weights[4],
                         uint8_t* r_block) {
  BlockResult block;
  uint8_t temp[16];
  CellCompressorParams params = mode6Params(p_pixels, p_weights, false, p_encoder.perceptual);
  const uint64_t bestError = compressMode6(params, p_encoder, temp, block);

  if (bestError > 0 && p_encoder.maxPartitionsMode1 > 0) {
    const uint32_t partition = estimatePartition(p_pixels, p_encoder, p_weights);
    Color8 subsetPixels[2][16];
    uint32_t subsetIndex[2][16];
    uint32_t sizes[2] = {0, 0};
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t s = bcPartitionSubset(partition, i);
      // Remembers where each pixel came from, so that the subset's selectors can be put back in
      // block order.
      subsetIndex[s][sizes[s]] = i;
      subsetPixels[s][sizes[s]++] = p_pixels[i];
    }

    params.selectorCount = 8;
    params.selectorWeights = g_bcWeights3;
    params.factors = s_factors3.rows;
    params.componentBits = 6;
    params.sharedPBit = true;
    params.hasAlpha = false;

    CellCompressorResults results1[2];
    uint8_t subsetSelectors[2][16];
    uint64_t mode1Error = 0;
    uint32_t done = 0;
    for (uint32_t s = 0; s < 2; ++s) {
      params.pixelCount = sizes[s];
      params.pixels = subsetPixels[s];
      results1[s].selectors = subsetSelectors[s];
      results1[s].selectorsTemp = temp;
      mode1Error += compressCell(1, params, results1[s], p_encoder);
      ++done;
      // Errors only add up, so a first subset worse than all of mode 6 ends the attempt, and done
      // then stays at 1.
      if (mode1Error > bestError) break;
    }
    if (done == 2 && mode1Error < bestError) {
      block.mode = 1;
      block.partition = partition;
      for (uint32_t s = 0; s < 2; ++s) {
        block.low[s] = results1[s].low;
        block.high[s] = results1[s].high;
        block.pbits[s][0] = results1[s].pbits[0];
        block.pbits[s][1] = results1[s].pbits[1];
        for (uint32_t i = 0; i < sizes[s]; ++i) block.selectors[subsetIndex[s][i]] = subsetSelectors[s][i];
      }
    }
  }
  encodeBC7Block(r_block, block);
}

}  // namespace

// Threads that arrive during the first call wait until the table is full; later calls return
// without filling it again. compressBC7Block calls it too, so calling it beforehand just moves the
// cost to an earlier moment.
void buildMode1SingleColorTable() { std::call_once(s_mode1SingleColorOnce, fillMode1SingleColorTable); }

bool compressBC7Block(const uint8_t* p_rgba, const BC7EncoderParams& p_params, uint8_t* r_block) {
  buildMode1SingleColorTable();

  uint32_t weights[4];
  if (p_params.perceptual) {
    // Chroma weights of the BT.709 luma/chroma transform, (0.5 / (1 - Kr))^2 and (0.5 / (1 - Kb))^2.
    weights[0] = uint32_t(float(p_params.weights[0]) * 4.0f);
    // The factor 4 leaves room for the fractions, since the result is cut to an integer: an input
    // weight of 1 gives 4, 1, 1 and 4, where without it both chroma weights would be 0.
    weights[1] = uint32_t(float(p_params.weights[1]) * 4.0f * 0.40322658f);
    weights[2] = uint32_t(float(p_params.weights[2]) * 4.0f * 0.29042318f);
    weights[3] = uint32_t(float(p_params.weights[3]) * 4.0f);
  } else {
    for (int i = 0; i < 4; ++i) weights[i] = p_params.weights[i];
  }

  Color8 pixels[16];
  std::memcpy(pixels, p_rgba, sizeof(pixels));
  bool hasAlpha = false;
  for (const Color8& px : pixels) hasAlpha |= px.c[3] < 255;

  if (hasAlpha) {
    compressAlphaBlock(pixels, p_params, weights, r_block);
    return true;
  }
  compressOpaqueBlock(pixels, p_params, weights, r_block);
  return false;
}

}  // namespace orvo
