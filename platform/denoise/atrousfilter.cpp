// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/atrousfilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "core/rangeworkers.h"

namespace denoise {

namespace {

constexpr float kKernel[5] = {1.0f / 16.0f, 1.0f / 4.0f, 3.0f / 8.0f, 1.0f / 4.0f, 1.0f / 16.0f};
// Colour edge stop: exp(-d^2 / (sigma^2 variance)), d the tone-mapped colour distance, so that
// a difference of sigma local standard deviations weighs 1/e. The first pass takes in what
// noise could explain; each wider pass, whose taps reach further into other shading, is
// kColorSigmaDecay times as strict, so that it averages what is still noise and leaves shading.
constexpr float kColorSigma = 16.0f;
constexpr float kColorSigmaDecay = 0.25f;
constexpr float kEpsilon = 1e-8f;
// How far, in standard deviations of its own noise, the filter may move a pixel's luminance:
// noise is taken out, but a detail the guides do not show (a shadow's border, a fold in front of
// a surface of the same normal) is never blurred further than the noise could have hidden it.
constexpr float kNoiseLimit = 4.0f;
// Depth stop: a difference of kDepthSigma times the expected change over the tap's distance
// weighs 1/e; kDepthFloor of the pixel's depth is always allowed.
constexpr float kDepthSigma = 1.0f;
constexpr float kDepthFloor = 1e-3f;
// Rows handed to a worker at a time.
constexpr uint32_t kRowsPerRange = 8;

// The row kernels are compiled twice, for AVX2 and for the baseline, and picked at load time.
// GCC takes target_clones on templates; clang does not (nor beside noinline), so a clang build
// keeps the baseline kernels only. So does a ThreadSanitizer build: the loader calls the clones'
// resolver while relocating, before the sanitizer's runtime is set up, and the instrumented resolver
// crashes the program before main.
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define KV_ROW_KERNEL [[gnu::noinline]]
#else
#define KV_ROW_KERNEL [[gnu::noinline, gnu::target_clones("avx2", "default")]]
#endif

float luminance(float p_r, float p_g, float p_b) { return 0.2126f * p_r + 0.7152f * p_g + 0.0722f * p_b; }

float finiteOrZero(float p_value) { return std::isfinite(p_value) ? p_value : 0.0f; }

// e^x for x <= 0 to about 1e-7 relative, without a call or a rounding instruction SSE2 lacks,
// so the tap loops vectorise: 2^(x log2 e) as an exact power of two times a polynomial of the
// fraction.
inline float fastExp(float p_x) {
  const float x = (p_x > -87.0f ? p_x : -87.0f) * 1.44269504f;
  const int32_t truncated = int32_t(x);  // towards zero: one above the floor for negative fractions
  const int32_t whole = truncated - (x < float(truncated) ? 1 : 0);
  const float f = x - float(whole);
  float p = 1.8775767e-3f;
  p = p * f + 8.9893397e-3f;
  p = p * f + 5.5826318e-2f;
  p = p * f + 2.4015361e-1f;
  p = p * f + 6.9315308e-1f;
  p = p * f + 9.9999994e-1f;
  return std::bit_cast<float>(std::bit_cast<int32_t>(p) + whole * (1 << 23));
}

// One tap of a pass over one row: for x in [p_x0, p_x1), the weight of the shifted pixel of the
// tap row and its share of the sums. Separate per feature set, with unaliased pointers, so that
// the loop vectorises.
struct TapRow {
  const float* tp[3];  // the row's tone-mapped colour
  const float* tq[3];  // the tap row's, shifted
  const float* cq[3];  // the tap row's linear colour, shifted
  const float* vq;     // the tap row's variance, shifted
  const float* ap[3];
  const float* aq[3];
  const float* np[3];
  const float* nq[3];
  const float* dp;      // the row's depth
  const float* dq;      // the tap row's, shifted
  const float* invDepthDen;
  const float* invDen;
  float* sumW;
  float* sumC[3];
  float* sumV;
  float kernel;
  float albedoWeight;
  float normalWeight;
};

// Restrict-qualified parameters (not locals) are what tells the compiler the rows do not overlap.
template <bool Albedo, bool Normal, bool Depth>
KV_ROW_KERNEL void accumulateTapRow(
    const float* __restrict tp0, const float* __restrict tp1, const float* __restrict tp2,
    const float* __restrict tq0, const float* __restrict tq1, const float* __restrict tq2,
    const float* __restrict cq0, const float* __restrict cq1, const float* __restrict cq2,
    const float* __restrict vq, const float* __restrict ap0, const float* __restrict ap1,
    const float* __restrict ap2, const float* __restrict aq0, const float* __restrict aq1,
    const float* __restrict aq2, const float* __restrict np0, const float* __restrict np1,
    const float* __restrict np2, const float* __restrict nq0, const float* __restrict nq1,
    const float* __restrict nq2, const float* __restrict dp, const float* __restrict dq,
    const float* __restrict invDepthDen, const float* __restrict invDen, float* __restrict sumW,
    float* __restrict sum0, float* __restrict sum1, float* __restrict sum2, float* __restrict sumV, float h,
    float albedoWeight,
    float normalWeight, int64_t p_x0, int64_t p_x1) {
  for (int32_t x = int32_t(p_x0); x < int32_t(p_x1); ++x) {
    const float dr = tp0[x] - tq0[x], dg = tp1[x] - tq1[x], db = tp2[x] - tq2[x];
    float e = (dr * dr + dg * dg + db * db) * invDen[x];
    if (Albedo) {
      const float ar = ap0[x] - aq0[x], ag = ap1[x] - aq1[x], ab = ap2[x] - aq2[x];
      e += (ar * ar + ag * ag + ab * ab) * albedoWeight;
    }
    if (Normal) {
      const float nr = np0[x] - nq0[x], ng = np1[x] - nq1[x], nb = np2[x] - nq2[x];
      e += (nr * nr + ng * ng + nb * nb) * normalWeight;
    }
    if (Depth) e += std::fabs(dp[x] - dq[x]) * invDepthDen[x];
    const float w = h * fastExp(-e);
    sumW[x] += w;
    sum0[x] += w * cq0[x];
    sum1[x] += w * cq1[x];
    sum2[x] += w * cq2[x];
    sumV[x] += w * w * vq[x];
  }
}

template <bool Albedo, bool Normal, bool Depth>
void accumulateTapOf(const TapRow& r, int64_t p_x0, int64_t p_x1) {
  accumulateTapRow<Albedo, Normal, Depth>(r.tp[0], r.tp[1], r.tp[2], r.tq[0], r.tq[1], r.tq[2], r.cq[0], r.cq[1],
                                          r.cq[2], r.vq, r.ap[0], r.ap[1], r.ap[2], r.aq[0], r.aq[1], r.aq[2],
                                          r.np[0], r.np[1], r.np[2], r.nq[0], r.nq[1], r.nq[2], r.dp, r.dq,
                                          r.invDepthDen, r.invDen, r.sumW, r.sumC[0], r.sumC[1], r.sumC[2],
                                   r.sumV, r.kernel, r.albedoWeight, r.normalWeight, p_x0, p_x1);
}

template <bool Depth>
void accumulateTapWith(const TapRow& p_row, bool p_albedo, bool p_normal, int64_t p_x0, int64_t p_x1) {
  if (p_albedo && p_normal) accumulateTapOf<true, true, Depth>(p_row, p_x0, p_x1);
  else if (p_albedo) accumulateTapOf<true, false, Depth>(p_row, p_x0, p_x1);
  else if (p_normal) accumulateTapOf<false, true, Depth>(p_row, p_x0, p_x1);
  else accumulateTapOf<false, false, Depth>(p_row, p_x0, p_x1);
}

void accumulateTap(const TapRow& p_row, bool p_albedo, bool p_normal, bool p_depth, int64_t p_x0, int64_t p_x1) {
  if (p_x0 >= p_x1) return;
  if (p_depth) accumulateTapWith<true>(p_row, p_albedo, p_normal, p_x0, p_x1);
  else accumulateTapWith<false>(p_row, p_albedo, p_normal, p_x0, p_x1);
}

// The five taps of one kernel row at once, for the pixels [p_x0, p_x1) whose taps all lie
// inside the row: the sums stay in registers over the taps and the centre pixel is read once.
// The tap order and the arithmetic are those of accumulateTapRow, so either path gives the same
// bits. The q pointers are the tap row's, unshifted.
template <bool Albedo, bool Normal, bool Depth>
KV_ROW_KERNEL void accumulateFiveTapsRow(
    const float* __restrict tp0, const float* __restrict tp1, const float* __restrict tp2,
    const float* __restrict tq0, const float* __restrict tq1, const float* __restrict tq2,
    const float* __restrict cq0, const float* __restrict cq1, const float* __restrict cq2,
    const float* __restrict vq, const float* __restrict ap0, const float* __restrict ap1,
    const float* __restrict ap2, const float* __restrict aq0, const float* __restrict aq1,
    const float* __restrict aq2, const float* __restrict np0, const float* __restrict np1,
    const float* __restrict np2, const float* __restrict nq0, const float* __restrict nq1,
    const float* __restrict nq2, const float* __restrict dp, const float* __restrict dq,
    const float* __restrict invDepthDen, const float* __restrict invDen, float* __restrict sumW,
    float* __restrict sum0, float* __restrict sum1, float* __restrict sum2, float* __restrict sumV,
    const float* __restrict kernel,
    int32_t p_step, float albedoWeight, float normalWeight, int32_t p_x0, int32_t p_x1) {
  for (int32_t x = p_x0; x < p_x1; ++x) {
    float w0 = sumW[x], s0 = sum0[x], s1 = sum1[x], s2 = sum2[x], sv = sumV[x];
#pragma GCC unroll 5
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t q = x + (i - 2) * p_step;
      const float dr = tp0[x] - tq0[q], dg = tp1[x] - tq1[q], db = tp2[x] - tq2[q];
      float e = (dr * dr + dg * dg + db * db) * invDen[x];
      if (Albedo) {
        const float ar = ap0[x] - aq0[q], ag = ap1[x] - aq1[q], ab = ap2[x] - aq2[q];
        e += (ar * ar + ag * ag + ab * ab) * albedoWeight;
      }
      if (Normal) {
        const float nr = np0[x] - nq0[q], ng = np1[x] - nq1[q], nb = np2[x] - nq2[q];
        e += (nr * nr + ng * ng + nb * nb) * normalWeight;
      }
      if (Depth) e += std::fabs(dp[x] - dq[q]) * invDepthDen[x];
      const float w = kernel[i] * fastExp(-e);
      w0 += w;
      s0 += w * cq0[q];
      s1 += w * cq1[q];
      s2 += w * cq2[q];
      sv += w * w * vq[q];
    }
    sumW[x] = w0;
    sum0[x] = s0;
    sum1[x] = s1;
    sum2[x] = s2;
    sumV[x] = sv;
  }
}

template <bool Albedo, bool Normal, bool Depth>
void accumulateFiveTapsOf(const TapRow& r, const float* p_kernel, int32_t p_step, int32_t p_x0, int32_t p_x1) {
  accumulateFiveTapsRow<Albedo, Normal, Depth>(r.tp[0], r.tp[1], r.tp[2], r.tq[0], r.tq[1], r.tq[2], r.cq[0],
                                               r.cq[1], r.cq[2], r.vq, r.ap[0], r.ap[1], r.ap[2], r.aq[0], r.aq[1],
                                               r.aq[2], r.np[0], r.np[1], r.np[2], r.nq[0], r.nq[1], r.nq[2], r.dp,
                                               r.dq, r.invDepthDen, r.invDen, r.sumW, r.sumC[0],
                                        r.sumC[1], r.sumC[2], r.sumV, p_kernel, p_step, r.albedoWeight,
                                        r.normalWeight, p_x0, p_x1);
}

// Every tap of one kernel row (taps p_step apart, weights p_kernel) into the sums of a row of
// p_width pixels. p_row's q pointers are the tap row's, unshifted; taps past the row's ends are
// left out. Pixels are taken in the interior (all five taps inside) by the five-tap path and
// near the ends tap by tap, in the same tap order.
template <bool Depth>
void accumulateFiveTapsWith(const TapRow& p_row, const float* p_kernel, int32_t p_step, bool p_albedo, bool p_normal,
                            int32_t p_x0, int32_t p_x1) {
  if (p_albedo && p_normal) accumulateFiveTapsOf<true, true, Depth>(p_row, p_kernel, p_step, p_x0, p_x1);
  else if (p_albedo) accumulateFiveTapsOf<true, false, Depth>(p_row, p_kernel, p_step, p_x0, p_x1);
  else if (p_normal) accumulateFiveTapsOf<false, true, Depth>(p_row, p_kernel, p_step, p_x0, p_x1);
  else accumulateFiveTapsOf<false, false, Depth>(p_row, p_kernel, p_step, p_x0, p_x1);
}

void accumulateKernelRow(const TapRow& p_row, const float p_kernel[5], int32_t p_step, int32_t p_width, bool p_albedo,
                         bool p_normal, bool p_depth) {
  const int32_t interior0 = std::min(2 * p_step, p_width);
  const int32_t interior1 = std::max(interior0, p_width - 2 * p_step);
  if (interior0 < interior1) {
    if (p_depth) accumulateFiveTapsWith<true>(p_row, p_kernel, p_step, p_albedo, p_normal, interior0, interior1);
    else accumulateFiveTapsWith<false>(p_row, p_kernel, p_step, p_albedo, p_normal, interior0, interior1);
  }
  // The ends: [0, interior0) and [interior1, width), tap by tap.
  for (int32_t i = 0; i < 5; ++i) {
    const int64_t shift = int64_t(i - 2) * p_step;
    TapRow tap = p_row;
    tap.kernel = p_kernel[i];
    for (int k = 0; k < 3; ++k) {
      tap.tq[k] = p_row.tq[k] + shift;
      tap.cq[k] = p_row.cq[k] + shift;
      if (p_albedo) tap.aq[k] = p_row.aq[k] + shift;
      if (p_normal) tap.nq[k] = p_row.nq[k] + shift;
    }
    if (p_depth) tap.dq = p_row.dq + shift;
    tap.vq = p_row.vq + shift;
    const int64_t valid0 = std::max<int64_t>(0, -shift), valid1 = std::min<int64_t>(p_width, int64_t(p_width) - shift);
    accumulateTap(tap, p_albedo, p_normal, p_depth, valid0, std::min<int64_t>(valid1, interior0));
    accumulateTap(tap, p_albedo, p_normal, p_depth, std::max<int64_t>(valid0, interior1), valid1);
  }
}

// The lower quartile (the 13th smallest of 49) of every 7 x 7 window whose pixels all lie inside
// the picture, by comparator networks run on eight windows at once. It picks the same value as
// a partial sort of the window does (the value, not a position, is what a selection gives), so
// either path leaves the same bits; only an ordered set of values (no NaN) may be given.
//
//   1. each column of the window sorted (one network per picture column, shared by the seven
//      windows that hold it): kSortSeven
//   2. each row of the column-sorted window sorted: rows and columns are then both ascending,
//      so the element at row r, column c has (r + 1)(c + 1) elements at or below it and
//      (7 - r)(7 - c) at or above: 22 elements can still be the 13th, 3 lie surely below
//   3. the 10th of those 22: Batcher's odd-even merge sort of 32 inputs, less the comparators of
//      the 10 inputs padded with +infinity
// Steps 2 and 3 are one table over the window's 49 values (row r, column c at 7 r + c), less the
// comparators that do not reach the result; the result is at kQuartileWire.
struct QuartileComparator {
  uint8_t a, b;
  uint8_t keep;  // 1: only the smaller (to a) is needed later, 2: only the larger (to b), 3: both
};

constexpr QuartileComparator kSortSeven[16] = {
    {0, 6, 3}, {2, 3, 3}, {4, 5, 3}, {0, 2, 3}, {1, 4, 3}, {3, 6, 3}, {0, 1, 3}, {2, 5, 3},
    {3, 4, 3}, {1, 2, 3}, {4, 6, 3}, {2, 3, 3}, {4, 5, 3}, {1, 2, 3}, {3, 4, 3}, {5, 6, 3}};

constexpr QuartileComparator kQuartileOfSortedColumns[] = {
    {0, 6, 3}, {2, 3, 3}, {4, 5, 3}, {0, 2, 3}, {1, 4, 3}, {3, 6, 3}, {0, 1, 2}, {2, 5, 3}, {3, 4, 3},
    {1, 2, 3}, {4, 6, 3}, {2, 3, 3}, {4, 5, 3}, {1, 2, 2}, {3, 4, 3}, {5, 6, 3}, {7, 13, 3}, {9, 10, 3},
    {11, 12, 3}, {7, 9, 3}, {8, 11, 3}, {10, 13, 3}, {7, 8, 2}, {9, 12, 3}, {10, 11, 3}, {8, 9, 3},
    {11, 13, 3}, {9, 10, 3}, {11, 12, 3}, {8, 9, 3}, {10, 11, 3}, {12, 13, 1}, {14, 20, 3}, {16, 17, 3},
    {18, 19, 3}, {14, 16, 3}, {15, 18, 3}, {17, 20, 3}, {14, 15, 3}, {16, 19, 3}, {17, 18, 3}, {15, 16, 3},
    {18, 20, 1}, {16, 17, 3}, {18, 19, 1}, {15, 16, 3}, {17, 18, 1}, {21, 27, 3}, {23, 24, 3}, {25, 26, 3},
    {21, 23, 3}, {22, 25, 3}, {24, 27, 1}, {21, 22, 3}, {23, 26, 1}, {24, 25, 1}, {22, 23, 3}, {23, 24, 1},
    {22, 23, 3}, {28, 34, 3}, {30, 31, 3}, {32, 33, 3}, {28, 30, 3}, {29, 32, 3}, {31, 34, 1}, {28, 29, 3},
    {30, 33, 1}, {31, 32, 1}, {29, 30, 3}, {30, 31, 1}, {29, 30, 1}, {35, 41, 3}, {37, 38, 3}, {39, 40, 3},
    {35, 37, 3}, {36, 39, 3}, {38, 41, 1}, {35, 36, 3}, {37, 40, 1}, {38, 39, 1}, {36, 37, 3}, {37, 38, 1},
    {36, 37, 1}, {42, 48, 1}, {44, 45, 1}, {46, 47, 1}, {42, 44, 1}, {43, 46, 1}, {42, 43, 1}, {2, 3, 3},
    {4, 5, 3}, {2, 4, 3}, {3, 5, 3}, {3, 4, 3}, {6, 8, 3}, {9, 10, 3}, {6, 9, 3}, {8, 10, 3}, {8, 9, 3},
    {2, 6, 3}, {4, 9, 3}, {4, 6, 3}, {3, 8, 3}, {5, 10, 3}, {5, 8, 3}, {3, 4, 3}, {5, 6, 3}, {8, 9, 3},
    {11, 12, 3}, {14, 15, 3}, {11, 14, 3}, {12, 15, 3}, {12, 14, 3}, {16, 17, 3}, {21, 22, 3}, {16, 21, 3},
    {17, 22, 3}, {17, 21, 3}, {11, 16, 3}, {14, 21, 3}, {14, 16, 3}, {12, 17, 3}, {15, 22, 3}, {15, 17, 3},
    {12, 14, 3}, {15, 16, 3}, {17, 21, 3}, {2, 11, 3}, {6, 16, 3}, {6, 11, 3}, {4, 14, 3}, {9, 21, 1},
    {9, 14, 3}, {4, 6, 3}, {9, 11, 3}, {14, 16, 3}, {3, 12, 3}, {8, 17, 3}, {8, 12, 3}, {5, 15, 3},
    {10, 22, 1}, {10, 15, 3}, {5, 8, 3}, {10, 12, 3}, {15, 17, 1}, {3, 4, 3}, {5, 6, 3}, {8, 9, 3},
    {10, 11, 3}, {12, 14, 3}, {15, 16, 3}, {23, 28, 3}, {29, 35, 3}, {23, 29, 3}, {28, 35, 3}, {28, 29, 3},
    {36, 42, 3}, {23, 36, 3}, {29, 36, 3}, {28, 42, 3}, {35, 42, 3}, {28, 29, 3}, {35, 36, 3}, {29, 36, 3},
    {35, 42, 3}, {28, 29, 3}, {35, 36, 3}, {2, 23, 2}, {11, 23, 2}, {6, 36, 2}, {16, 36, 1}, {16, 23, 1},
    {4, 29, 2}, {14, 29, 1}, {9, 14, 2}, {14, 16, 1}, {3, 28, 2}, {12, 28, 1}, {8, 42, 1}, {8, 12, 2},
    {5, 35, 2}, {15, 35, 1}, {10, 15, 1}, {10, 12, 2}, {12, 14, 1}};
constexpr int kQuartileWire = 12;

using QuartileLanes = float __attribute__((vector_size(32)));

template <uint8_t Keep, class T>
[[gnu::always_inline]] inline void quartileCompare(T& r_a, T& r_b) {
  const T a = r_a, b = r_b;
  if constexpr ((Keep & 1) != 0) r_a = b < a ? b : a;
  if constexpr ((Keep & 2) != 0) r_b = b < a ? a : b;
}

template <const auto& Network, class T, size_t... I>
[[gnu::always_inline]] inline void quartileApply(T* r_values, std::index_sequence<I...>) {
  (quartileCompare<Network[I].keep>(r_values[Network[I].a], r_values[Network[I].b]), ...);
}

template <const auto& Network, class T>
[[gnu::always_inline]] inline void quartileApply(T* r_values) {
  quartileApply<Network>(r_values, std::make_index_sequence<std::size(Network)>());
}

template <class T>
[[gnu::always_inline]] inline void quartileLoad(T& r_value, const float* p_values) {
  std::memcpy(&r_value, p_values, sizeof(T));
}

template <class T>
[[gnu::always_inline]] inline void quartileStore(float* r_values, const T& p_value) {
  std::memcpy(r_values, &p_value, sizeof(T));
}

// Columns [0, p_width) of the seven rows from p_rows (p_width apart), each sorted, to the
// seven rows of r_sorted (p_width apart): r_sorted[r][x] is the r-th smallest of column x.
template <class T>
[[gnu::always_inline]] inline void quartileSortColumnsAt(const float* p_rows, int32_t p_width, float* r_sorted,
                                                         int32_t p_x) {
  T v[7];
  for (int r = 0; r < 7; ++r) quartileLoad(v[r], p_rows + size_t(r) * size_t(p_width) + size_t(p_x));
  quartileApply<kSortSeven>(v);
  for (int r = 0; r < 7; ++r) quartileStore(r_sorted + size_t(r) * size_t(p_width) + size_t(p_x), v[r]);
}

KV_ROW_KERNEL void quartileSortColumns(const float* p_rows, int32_t p_width, float* r_sorted) {
  constexpr int32_t kLanes = sizeof(QuartileLanes) / sizeof(float);
  int32_t x = 0;
  for (; x + kLanes <= p_width; x += kLanes) quartileSortColumnsAt<QuartileLanes>(p_rows, p_width, r_sorted, x);
  for (; x < p_width; ++x) quartileSortColumnsAt<float>(p_rows, p_width, r_sorted, x);
}

template <class T>
[[gnu::always_inline]] inline void quartileOfWindowsAt(const float* p_sorted, int32_t p_width, float* r_quartile,
                                                       int32_t p_x) {
  T v[49];
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c)
      quartileLoad(v[r * 7 + c], p_sorted + size_t(r) * size_t(p_width) + size_t(p_x + c - 3));
  quartileApply<kQuartileOfSortedColumns>(v);
  quartileStore(r_quartile + p_x, v[kQuartileWire]);
}

// r_quartile[x] for x in [3, p_width - 3): the lower quartile of the window centred on column x,
// from the sorted columns of quartileSortColumns.
KV_ROW_KERNEL void quartileOfWindows(const float* p_sorted, int32_t p_width, float* r_quartile) {
  constexpr int32_t kLanes = sizeof(QuartileLanes) / sizeof(float);
  int32_t x = 3;
  for (; x + kLanes <= p_width - 3; x += kLanes) quartileOfWindowsAt<QuartileLanes>(p_sorted, p_width, r_quartile, x);
  for (; x < p_width - 3; ++x) quartileOfWindowsAt<float>(p_sorted, p_width, r_quartile, x);
}

// p_work(y) for every row, rows split over the range workers.
template <class Work>
void forEachRow(uint32_t p_height, const Work& p_work) {
  orvo::forEachRange(p_height, kRowsPerRange, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t y = p_first; y < p_end; ++y) p_work(y);
  });
}

}  // namespace

std::unique_ptr<float[]> PlanePool::take(size_t p_count) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (p_count == m_count && !m_planes.empty()) {
      std::unique_ptr<float[]> plane = std::move(m_planes.back());
      m_planes.pop_back();
      return plane;
    }
  }
  return std::unique_ptr<float[]>(new float[p_count]);
}

void PlanePool::give(std::unique_ptr<float[]> p_plane, size_t p_count) {
  std::vector<std::unique_ptr<float[]>> dropped;  // freed outside the lock
  std::lock_guard<std::mutex> lock(m_mutex);
  if (p_count != m_count) {
    dropped.swap(m_planes);
    m_count = p_count;
  }
  m_planes.push_back(std::move(p_plane));
}

void PlaneReturn::operator()(float* p_plane) const {
  if (pool) pool->give(std::unique_ptr<float[]>(p_plane), count);
  else delete[] p_plane;
}

AtrousFilter::Plane AtrousFilter::newPlane(size_t p_count) {
  if (!m_pool) return Plane(new float[p_count]);
  return Plane(m_pool->take(p_count).release(), PlaneReturn{m_pool, p_count});
}

AtrousFilter::AtrousFilter(const ImageView& p_color, const ImageView& p_albedo, const ImageView& p_normal,
                           const ImageView& p_depth, const ImageView& p_output, const AtrousSettings& p_settings,
                           PlanePool* p_pool)
    : m_color(p_color), m_albedo(p_albedo), m_normal(p_normal), m_depth(p_depth), m_output(p_output),
      m_settings(p_settings), m_pool(p_pool) {
  m_width = uint32_t(p_color.width);
  m_height = uint32_t(p_color.height);
  if (m_settings.lightmap) {
    m_settings.hdr = true;
    m_albedo = ImageView{};
    m_normal = ImageView{};
    m_depth = ImageView{};
  }
  m_features = m_albedo.data || m_normal.data || m_depth.data;
  m_albedoWeight = m_albedo.data ? (m_settings.cleanAux ? 1.0f / 0.01f : 1.0f / 0.04f) : 0.0f;
  // Shading follows the normal closely: normals 3 degrees apart already weigh 1/e (clean ones
  // a little less).
  m_normalWeight = m_normal.data ? (m_settings.cleanAux ? 1.0f / 0.002f : 1.0f / 0.003f) : 0.0f;
}

bool AtrousFilter::run(AtrousProgress p_progress, void* p_user) {
  if (p_progress && !p_progress(p_user, 0.0)) return false;
  load();
  depthSlopes();
  clampFireflies();
  estimateVariance();
  // Asked again once the noise is known (about a quarter of the work) and before each later pass.
  for (int i = 0; i < kPasses; ++i) {
    if (p_progress && !p_progress(p_user, 0.25 + 0.75 * double(i) / kPasses)) return false;
    pass(1 << i, i + 1 < kPasses);
  }
  store();
  if (p_progress) p_progress(p_user, 1.0);
  return true;
}

// Planes from the shared images; the colour scaled and made finite and non-negative (0..1
// without high dynamic range, at most kBrightestScaledColour with it).
constexpr float kBrightestScaledColour = 1.0e18f;

void AtrousFilter::load() {
  const size_t n = size_t(m_width) * m_height;
  for (int k = 0; k < 3; ++k) {
    m_c[k] = newPlane(n);
    m_t[k] = newPlane(n);
    m_nextC[k] = newPlane(n);
    m_nextT[k] = newPlane(n);
    m_a[k] = m_albedo.data ? newPlane(n) : nullptr;
    m_n[k] = m_normal.data ? newPlane(n) : nullptr;
  }
  m_var = newPlane(n);
  m_nextVar = newPlane(n);
  m_d = m_depth.data ? newPlane(n) : nullptr;
  // Per row: the sum of log luminance and the pixels counted, added up in row order below.
  std::vector<double> rowLogSum(m_height, 0.0);
  std::vector<size_t> rowCount(m_height, 0);
  forEachRow(m_height, [&](uint32_t y) {
    for (uint32_t x = 0; x < m_width; ++x) {
      const size_t i = size_t(y) * m_width + x;
      const float* c = m_color.pixel(x, y);
      for (int k = 0; k < 3; ++k) m_c[k][i] = std::max(finiteOrZero(c[k]), 0.0f);
      if (m_albedo.data) {
        const float* a = m_albedo.pixel(x, y);
        for (int k = 0; k < 3; ++k) m_a[k][i] = finiteOrZero(a[k]);
      }
      if (m_normal.data) {
        const float* nn = m_normal.pixel(x, y);
        for (int k = 0; k < 3; ++k) m_n[k][i] = finiteOrZero(nn[k]);
      }
      if (m_depth.data) m_d[i] = finiteOrZero(*m_depth.pixel(x, y));
      const float l = luminance(m_c[0][i], m_c[1][i], m_c[2][i]);
      if (l > 1e-8f) {
        rowLogSum[y] += std::log(double(l));
        ++rowCount[y];
      }
    }
  });
  m_scale = 1.0f;
  if (m_settings.hdr) {
    if (std::isfinite(m_settings.inputScale) && m_settings.inputScale > 0.0f) {
      m_scale = m_settings.inputScale;
    } else {
      // Middle grey at the image's mean log luminance, summed in row order.
      double sum = 0.0;
      size_t counted = 0;
      for (uint32_t y = 0; y < m_height; ++y) {
        sum += rowLogSum[y];
        counted += rowCount[y];
      }
      if (counted > 0) m_scale = float(std::clamp(0.18 / std::exp(sum / double(counted)), 1e-6, 1e6));
    }
  } else if (std::isfinite(m_settings.inputScale) && m_settings.inputScale > 0.0f) {
    m_scale = m_settings.inputScale;
  }
  forEachRow(m_height, [&](uint32_t y) {
    for (int k = 0; k < 3; ++k)
      for (size_t i = size_t(y) * m_width; i < size_t(y + 1) * m_width; ++i) {
        // Bounded far above any light a render holds, so that the tone curve and its slope
        // stay finite even for a pixel the exposure scales past the largest float.
        float v = std::min(m_c[k][i] * m_scale, kBrightestScaledColour);
        if (!m_settings.hdr) v = std::min(v, 1.0f);
        m_c[k][i] = v;
      }
  });
}

// Each pixel's depth slope: per axis the smaller of the two one-sided differences (so that a
// silhouette, where one side jumps, does not count as slope), the larger axis taken. A tap at
// distance r along the surface then differs by about r times the slope; the depth stop weighs
// a difference of kDepthSigma such slopes (plus kDepthFloor of the depth itself, for flat and
// quantised depth) 1/e.
void AtrousFilter::depthSlopes() {
  if (!m_d) return;
  const size_t n = size_t(m_width) * m_height;
  m_depthSlope = newPlane(n);
  const uint32_t width = m_width, height = m_height;
  forEachRow(height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(p_y) * width + x;
      const float d = m_d[i];
      auto oneSided = [d](bool p_before, float p_b, bool p_after, float p_a) {
        const float b = p_before ? std::fabs(d - p_b) : 3.0e38f, a = p_after ? std::fabs(p_a - d) : 3.0e38f;
        const float s = std::min(a, b);
        return s < 3.0e38f ? s : 0.0f;
      };
      const float gx = oneSided(x > 0, x > 0 ? m_d[i - 1] : 0.0f, x + 1 < width, x + 1 < width ? m_d[i + 1] : 0.0f);
      const float gy = oneSided(p_y > 0, p_y > 0 ? m_d[i - width] : 0.0f, p_y + 1 < height,
                                p_y + 1 < height ? m_d[i + width] : 0.0f);
      m_depthSlope[i] = std::max(gx, gy);
    }
  });
}

// A pixel brighter than twice its brightest neighbour (and than a small floor) is taken down to
// that neighbour's luminance, keeping its hue: a single sample that found a light would
// otherwise stay, since every neighbour differs from it too much to average it away. One
// neighbour alone (the ends of a picture one pixel high or wide) tells no firefly from an edge:
// the two sky pixels of a 3 x 1 render beside the object between them came out dark as it.
void AtrousFilter::clampFireflies() {
  const size_t n = size_t(m_width) * m_height;
  Plane lum = newPlane(n);
  forEachRow(m_height, [&](uint32_t p_y) {
    for (size_t i = size_t(p_y) * m_width; i < size_t(p_y + 1) * m_width; ++i)
      lum[i] = luminance(m_c[0][i], m_c[1][i], m_c[2][i]);
  });
  forEachRow(m_height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < m_width; ++x) {
      float brightest = -1.0f;
      int neighbours = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t qx = int64_t(x) + dx, qy = int64_t(p_y) + dy;
          if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= m_width || qy >= m_height) continue;
          brightest = std::max(brightest, lum[size_t(qy) * m_width + size_t(qx)]);
          ++neighbours;
        }
      const size_t i = size_t(p_y) * m_width + x;
      const float factor =
          (neighbours >= 2 && lum[i] > 2.0f * brightest + 0.02f) ? brightest / lum[i] : 1.0f;
      for (int k = 0; k < 3; ++k) m_nextC[k][i] = m_c[k][i] * factor;
    }
  });
  for (int k = 0; k < 3; ++k) std::swap(m_c[k], m_nextC[k]);
}

// The variance of the tone-mapped luminance over each pixel's 5 x 5 neighbourhood, weighted by
// how alike the neighbours' albedo and normal are, so that feature edges do not count as noise.
// The colour the edge stops compare: x / (1 + x) with high dynamic range, else as it is.
void AtrousFilter::toneMap() {
  const bool hdr = m_settings.hdr;
  forEachRow(m_height, [&](uint32_t p_y) {
    const size_t row = size_t(p_y) * m_width;
    for (int k = 0; k < 3; ++k) {
      const float* c = m_c[k].get() + row;
      float* t = m_t[k].get() + row;
      for (uint32_t x = 0; x < m_width; ++x) t[x] = hdr ? c[x] / (1.0f + c[x]) : c[x];
    }
  });
}

namespace {

// The band of p_bins equal bands over 0..1 a tone-mapped luminance falls in: luminance past 1
// in the top band, none (0, negative, or not a number: a pixel the exposure scaled past the
// largest float) in the bottom one.
int luminanceBand(float p_lum, int p_bins) {
  return p_lum > 0.0f ? std::min(p_bins - 1, int(std::min(p_lum, 1.0f) * float(p_bins))) : 0;
}

// The square residual (scaled to noise) below which a pixel and its four neighbours have no
// noise: noise of some 1/20 of an 8-bit step, as a converged sky or backdrop seen directly has.
constexpr float kQuiet = 1.0e-7f;

}  // namespace

void AtrousFilter::estimateVariance() {
  // The noise, not the picture: each pixel's tone-mapped luminance less the mean of its four
  // neighbours is nearly 0 on smooth shading and gradients and 1.25 sigma^2 in the mean square
  // on noise of variance sigma^2. The lower quartile of those squares over the 7 x 7
  // neighbourhood (0.1015 times the mean square for normal noise) ignores the large ones of
  // edges, shadow borders, silhouettes and where they meet, as long as they cover less than
  // three quarters of it; so a converged picture gets no variance and keeps its edges, while
  // noise gets its own level.
  constexpr int kRadius = 3;
  // Noise of variance sigma^2 gives the first difference a mean square of 1.25 sigma^2 and the
  // second one of 2.640625 sigma^2 (the squared taps of the 5 x 5 kernel it makes).
  constexpr float kOnceGain = 1.25f, kTwiceGain = 2.640625f;
  constexpr float kQuartileToVariance = 1.0f / (0.1015f * kTwiceGain);
  constexpr float kMedianToVariance = 1.0f / (0.4549f * kTwiceGain);
  const size_t n = size_t(m_width) * m_height;
  toneMap();
  const uint32_t width = m_width, height = m_height;
  const bool hdr = m_settings.hdr;
  m_anchor = newPlane(n);
  m_noise = newPlane(n);
  Plane lum = newPlane(n), residual = newPlane(n);
  forEachRow(height, [&](uint32_t p_y) {
    for (size_t i = size_t(p_y) * width; i < size_t(p_y + 1) * width; ++i)
      lum[i] = luminance(m_t[0][i], m_t[1][i], m_t[2][i]);
  });
  // The difference from the neighbours' mean, taken twice: once leaves a shading's curvature,
  // twice leaves noise alone (curvature changes slowly from pixel to pixel, noise does not).
  auto lessNeighbours = [&](const float* p_in, float* r_out) {
    forEachRow(height, [&](uint32_t p_y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t(p_y) * width + x;
        float sum = 0.0f;
        int count = 0;
        if (x > 0) sum += p_in[i - 1], ++count;
        if (x + 1 < width) sum += p_in[i + 1], ++count;
        if (p_y > 0) sum += p_in[i - width], ++count;
        if (p_y + 1 < height) sum += p_in[i + width], ++count;
        r_out[i] = count ? p_in[i] - sum / float(count) : 0.0f;
      }
    });
  };
  {
    Plane once = newPlane(n);
    lessNeighbours(lum.get(), once.get());
    lessNeighbours(once.get(), residual.get());
    // Each square scaled to what noise of variance sigma^2 gives the second (2.640625 sigma^2);
    // the smaller of the two is kept, so that neither a curved shading (large once) nor the
    // wider footprint of the second difference at an edge (large twice) counts as noise.
    forEachRow(height, [&](uint32_t p_y) {
      for (size_t i = size_t(p_y) * width; i < size_t(p_y + 1) * width; ++i)
        residual[i] = std::min(once[i] * once[i] * (kTwiceGain / kOnceGain), residual[i] * residual[i]);
    });
  }
  // The pixels without noise: their residual and their four neighbours' below kQuiet (noise
  // gives one now and then, five together next to never).
  std::vector<uint8_t> quiet(n, 0);
  forEachRow(height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(p_y) * width + x;
      quiet[i] = residual[i] < kQuiet && (x == 0 || residual[i - 1] < kQuiet) &&
                 (x + 1 == width || residual[i + 1] < kQuiet) && (p_y == 0 || residual[i - width] < kQuiet) &&
                 (p_y + 1 == height || residual[i + width] < kQuiet);
    }
  });
  // The picture's noise by brightness: the median square residual of the pixels in each of
  // kBins bands of tone-mapped luminance. Fine detail (thin rims, folds) is a small part of any
  // band, so where it crowds a neighbourhood the band's level, not the detail, bounds the
  // pixel's variance. The band's quiet pixels (a converged sky or backdrop seen directly) count
  // only where it has too few others: a noisy object in front of a clean background of its
  // brightness would take the background's level and keep all its noise.
  constexpr int kBins = 32;
  constexpr int kSlots = 2 * kBins;  // per band its pixels with noise, then its quiet ones
  std::vector<float> bandVariance(kBins, 3.0e38f);
  {
    // The residuals by band, each band in pixel order: counted per range of rows, then placed
    // by every range at its own offsets.
    auto bandOf = [&](size_t p_i) { return 2 * luminanceBand(lum[p_i], kBins) + quiet[p_i]; };
    const uint32_t ranges = (height + kRowsPerRange - 1) / kRowsPerRange;
    std::vector<uint32_t> offsets(size_t(ranges) * kSlots, 0);
    orvo::forEachRange(height, kRowsPerRange, [&](uint32_t p_first, uint32_t p_end) {
      uint32_t counts[kSlots] = {};  // counted in a local: neighbouring ranges' counts share cache lines
      for (size_t i = size_t(p_first) * width; i < size_t(p_end) * width; ++i) ++counts[bandOf(i)];
      std::copy(counts, counts + kSlots, &offsets[size_t(p_first / kRowsPerRange) * kSlots]);
    });
    size_t bandStart[kSlots + 1];
    size_t placed = 0;
    for (int b = 0; b < kSlots; ++b) {
      bandStart[b] = placed;
      for (uint32_t r = 0; r < ranges; ++r) {
        const uint32_t count = offsets[size_t(r) * kSlots + size_t(b)];
        offsets[size_t(r) * kSlots + size_t(b)] = uint32_t(placed);
        placed += count;
      }
    }
    bandStart[kSlots] = placed;
    Plane byBand = newPlane(n);
    orvo::forEachRange(height, kRowsPerRange, [&](uint32_t p_first, uint32_t p_end) {
      uint32_t next[kSlots];
      std::copy_n(&offsets[size_t(p_first / kRowsPerRange) * kSlots], kSlots, next);
      for (size_t i = size_t(p_first) * width; i < size_t(p_end) * width; ++i) byBand[next[bandOf(i)]++] = residual[i];
    });
    orvo::forEachRange(kBins, 1, [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t b = p_first; b < p_end; ++b) {
        float* band = byBand.get() + bandStart[2 * b];
        size_t size = bandStart[2 * b + 1] - bandStart[2 * b];
        if (size < 64) size = bandStart[2 * b + 2] - bandStart[2 * b];
        if (size < 64) continue;
        std::nth_element(band, band + size / 2, band + size);
        bandVariance[b] = band[size / 2] * kMedianToVariance;
      }
    });
  }
  // Windows wholly inside the picture take the networks (a NaN has no place in an order: such
  // a picture takes the partial sort everywhere); those near its edges are smaller, partly sorted.
  bool ordered = width >= 2 * kRadius + 1 && height >= 2 * kRadius + 1;
  for (size_t i = 0; ordered && i < n; ++i) ordered = !std::isnan(residual[i]);
  orvo::forEachRange(height, kRowsPerRange, [&](uint32_t p_first, uint32_t p_end) {
    float window[(2 * kRadius + 1) * (2 * kRadius + 1)];
    std::vector<float> sorted(ordered ? (2 * kRadius + 1) * size_t(width) : 0), quartile(ordered ? width : 0);
    for (uint32_t p_y = p_first; p_y < p_end; ++p_y) {
    const bool inside = ordered && p_y >= kRadius && p_y + kRadius < height;
    if (inside) {
      quartileSortColumns(residual.get() + size_t(p_y - kRadius) * width, int32_t(width), sorted.data());
      quartileOfWindows(sorted.data(), int32_t(width), quartile.data());
    }
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(p_y) * width + x;
      float lowerQuartile;
      if (inside && x >= kRadius && x + kRadius < width) {
        lowerQuartile = quartile[x];
      } else {
      int count = 0;
      for (int dy = -kRadius; dy <= kRadius; ++dy) {
        const int64_t qy = int64_t(p_y) + dy;
        if (qy < 0 || qy >= int64_t(height)) continue;
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
          const int64_t qx = int64_t(x) + dx;
          if (qx < 0 || qx >= int64_t(width)) continue;
          window[count++] = residual[size_t(qy) * width + size_t(qx)];
        }
      }
      std::nth_element(window, window + count / 4, window + count);
      lowerQuartile = window[count / 4];
      }
      const float local = lowerQuartile * kQuartileToVariance;
      const float band = bandVariance[luminanceBand(lum[i], kBins)];
      m_var[i] = std::min(local, band);
      // The tone curve's slope at the pixel turns its noise back into linear units. Where the
      // neighbourhood varies more than noise of the pixel's brightness does, detail crowds it:
      // the pixel may move the less.
      const float linear = luminance(m_c[0][i], m_c[1][i], m_c[2][i]);
      const float slope = hdr ? (1.0f + linear) * (1.0f + linear) : 1.0f;
      const float crowded = local > band ? band / local : 1.0f;
      m_anchor[i] = linear;
      m_noise[i] = std::sqrt(m_var[i]) * slope * crowded;
    }
    }
  });
  leaveJitterNoise(lum.get(), quiet.data());
}

// A render whose only noise is its pixel filter's jitter (every sample's point of the pixel drawn
// anew, the shading itself converged) has noise in proportion to how fast the picture changes
// there: gradients, shadow borders and silhouettes are a little grainy, flat shading is clean.
// Averaging such noise away blurs those very places, so such pixels are left as they are. The
// picture counts as jitter-only when the noise of its flattest lit pixels is no larger against
// their gradient than that of the steeper ones; path noise (the light of bounces, soft shadows)
// is there on flat shading too and keeps the filter. Quiet pixels (p_quiet) count only where
// too few others are lit: a clean background seen directly is no flat shading of the render, and
// as its flattest pixels it would make every path-traced object before it count as jitter-only.
void AtrousFilter::leaveJitterNoise(const float* p_lum, const uint8_t* p_quiet) {
  constexpr float kLit = 0.01f;          // tone-mapped luminance of a pixel that counts
  constexpr size_t kMinimumPixels = 512;
  constexpr int kGroups = 8;             // the lit pixels in eighths by gradient
  constexpr float kFlatExcess = 2.0f;    // how much noisier per gradient the flattest may be
  constexpr float kExplained = 2.0f;     // a pixel's noise up to this many times the gradient
  const uint32_t width = m_width, height = m_height;
  const size_t n = size_t(width) * height;
  size_t heard = 0;
  for (size_t i = 0; i < n; ++i) heard += p_lum[i] > kLit && !p_quiet[i];
  const bool skipQuiet = heard >= kMinimumPixels;
  auto counts = [&](size_t p_i) { return p_lum[p_i] > kLit && !(skipQuiet && p_quiet[p_i]); };
  // The gradient of the picture, not of its noise: differences four pixels apart of 3 x 3 means,
  // which noise of variance sigma^2 raises by about sigma^2 / 36 only.
  Plane mean = newPlane(n), gradient2 = newPlane(n);
  forEachRow(height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < width; ++x) {
      float sum = 0.0f;
      int count = 0;
      for (int64_t qy = std::max<int64_t>(int64_t(p_y) - 1, 0); qy <= std::min<int64_t>(p_y + 1, height - 1); ++qy)
        for (int64_t qx = std::max<int64_t>(int64_t(x) - 1, 0); qx <= std::min<int64_t>(x + 1, width - 1); ++qx)
          sum += p_lum[size_t(qy) * width + size_t(qx)], ++count;
      mean[size_t(p_y) * width + x] = sum / float(count);
    }
  });
  forEachRow(height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t row = size_t(p_y) * width;
      const uint32_t x0 = x >= 2 ? x - 2 : 0, x1 = std::min(x + 2, width - 1);
      const uint32_t y0 = p_y >= 2 ? p_y - 2 : 0, y1 = std::min(p_y + 2, height - 1);
      const float gx = x1 > x0 ? (mean[row + x1] - mean[row + x0]) / float(x1 - x0) : 0.0f;
      const float gy = y1 > y0 ? (mean[size_t(y1) * width + x] - mean[size_t(y0) * width + x]) / float(y1 - y0) : 0.0f;
      gradient2[row + x] = gx * gx + gy * gy;
    }
  });
  // Per eighth of the lit pixels by gradient (index order among equals, so the split is always
  // the same) the median variance over the median squared gradient: noise per gradient squared.
  float ratio[kGroups];
  // The lit pixels counted, checked for NaN and their keys' buckets counted (for the split
  // below) in eight bands of rows at once. Gradients are squares (never negative), so a pixel's
  // bits of gradient above its index order the lit pixels as the split does.
  auto keyOf = [&](size_t p_i) { return uint64_t(std::bit_cast<uint32_t>(gradient2[p_i])) << 32 | uint64_t(p_i); };
  constexpr int kBucketShift = 48;
  constexpr size_t kBuckets = size_t(1) << (64 - kBucketShift);
  constexpr uint32_t kChunks = 8;
  const uint32_t chunkRows = (height + kChunks - 1) / kChunks;
  auto forEachChunk = [&](const auto& p_work) {
    orvo::forEachRange(height, chunkRows, [&](uint32_t p_first, uint32_t p_end) {
      p_work(p_first / chunkRows, size_t(p_first) * width, size_t(p_end) * width);
    });
  };
  size_t chunkLit[kChunks] = {};
  bool chunkNaN[kChunks] = {};
  std::vector<uint32_t> chunkHistogram(kChunks * kBuckets, 0);
  forEachChunk([&](uint32_t p_chunk, size_t p_first, size_t p_end) {
    // Counted in locals: the chunks' totals share a cache line.
    uint32_t* histogram = &chunkHistogram[p_chunk * kBuckets];
    size_t lit = 0;
    bool nan = false;
    for (size_t i = p_first; i < p_end; ++i)
      if (counts(i)) {
        ++lit;
        nan = nan || std::isnan(gradient2[i]) || std::isnan(m_var[i]);
        ++histogram[keyOf(i) >> kBucketShift];
      }
    chunkLit[p_chunk] = lit;
    chunkNaN[p_chunk] = nan;
  });
  size_t litCount = 0;
  bool ordered = true;
  for (uint32_t c = 0; c < kChunks; ++c) {
    litCount += chunkLit[c];
    ordered = ordered && !chunkNaN[c];
  }
  if (litCount < kMinimumPixels) return;
  size_t bounds[kGroups + 1];
  for (int g = 0; g <= kGroups; ++g) bounds[g] = litCount * size_t(g) / kGroups;
  if (ordered) {
    // Only the keys at the eighths' bounds and middles are needed: the histogram of the keys'
    // top 16 bits finds their buckets, and those buckets alone are sorted.
    std::vector<uint32_t> histogram(chunkHistogram.begin(), chunkHistogram.begin() + ptrdiff_t(kBuckets));
    for (uint32_t c = 1; c < kChunks; ++c)
      for (size_t b = 0; b < kBuckets; ++b) histogram[b] += chunkHistogram[c * kBuckets + b];
    size_t wanted[2 * kGroups - 1];  // positions among the lit pixels in key order
    for (int g = 1; g < kGroups; ++g) wanted[g - 1] = bounds[g];
    for (int g = 0; g < kGroups; ++g) wanted[kGroups - 1 + g] = bounds[g] + (bounds[g + 1] - bounds[g]) / 2;
    // Per wanted position its bucket and the keys before that bucket.
    uint32_t bucketOf[2 * kGroups - 1];
    size_t before[2 * kGroups - 1];
    std::vector<uint8_t> marked(histogram.size(), 0);
    for (int w = 0; w < 2 * kGroups - 1; ++w) {
      size_t seen = 0;
      uint32_t b = 0;
      while (seen + histogram[b] <= wanted[w]) seen += histogram[b++];
      bucketOf[w] = b;
      before[w] = seen;
      marked[b] = 1;
    }
    std::vector<uint64_t> chunkPicked[kChunks];
    forEachChunk([&](uint32_t p_chunk, size_t p_first, size_t p_end) {
      for (size_t i = p_first; i < p_end; ++i)
        if (counts(i) && marked[keyOf(i) >> kBucketShift]) chunkPicked[p_chunk].push_back(keyOf(i));
    });
    std::vector<uint64_t> picked;
    for (const std::vector<uint64_t>& keys : chunkPicked) picked.insert(picked.end(), keys.begin(), keys.end());
    std::sort(picked.begin(), picked.end());
    uint64_t keyAt[2 * kGroups - 1];
    for (int w = 0; w < 2 * kGroups - 1; ++w) {
      // The picked keys of marked buckets below this one come first.
      size_t start = 0;
      for (uint32_t b = 0; b < bucketOf[w]; ++b)
        if (marked[b]) start += histogram[b];
      keyAt[w] = picked[start + (wanted[w] - before[w])];
    }
    // Each lit pixel's variance to its eighth (the number of bounds at or below its key), per
    // band of rows, then gathered: the order within an eighth does not change its median.
    std::vector<float> chunkVariance[kChunks][kGroups];
    forEachChunk([&](uint32_t p_chunk, size_t p_first, size_t p_end) {
      for (size_t i = p_first; i < p_end; ++i)
        if (counts(i)) {
          const uint64_t key = keyOf(i);
          int g = 0;
          while (g < kGroups - 1 && keyAt[g] <= key) ++g;
          chunkVariance[p_chunk][g].push_back(m_var[i]);
        }
    });
    orvo::forEachRange(kGroups, 1, [&](uint32_t p_first, uint32_t p_end) {
      for (uint32_t g = p_first; g < p_end; ++g) {
        std::vector<float> values;
        values.reserve(bounds[g + 1] - bounds[g]);
        for (uint32_t c = 0; c < kChunks; ++c)
          values.insert(values.end(), chunkVariance[c][g].begin(), chunkVariance[c][g].end());
        std::nth_element(values.begin(), values.begin() + ptrdiff_t(values.size() / 2), values.end());
        const float gradientMedian = std::bit_cast<float>(uint32_t(keyAt[kGroups - 1 + g] >> 32));
        ratio[g] = values[values.size() / 2] / std::max(gradientMedian, 1e-20f);
      }
    });
  } else {
    // A NaN orders nothing: the split by partial sorts, as it always came out.
    struct Lit {
      float gradient2, variance;
      uint32_t index;
    };
    std::vector<Lit> lit;
    for (size_t i = 0; i < n; ++i)
      if (counts(i)) lit.push_back({gradient2[i], m_var[i], uint32_t(i)});
    const auto steeper = [](const Lit& p_a, const Lit& p_b) {
      return p_a.gradient2 < p_b.gradient2 || (p_a.gradient2 == p_b.gradient2 && p_a.index < p_b.index);
    };
    for (int g = 1; g < kGroups; ++g)
      std::nth_element(lit.begin() + ptrdiff_t(bounds[g - 1]), lit.begin() + ptrdiff_t(bounds[g]), lit.end(), steeper);
    std::vector<float> values;
    for (int g = 0; g < kGroups; ++g) {
      const size_t count = bounds[g + 1] - bounds[g];
      float medians[2];
      for (int k = 0; k < 2; ++k) {
        values.clear();
        for (size_t j = bounds[g]; j < bounds[g + 1]; ++j)
          values.push_back(k == 0 ? lit[j].variance : lit[j].gradient2);
        std::nth_element(values.begin(), values.begin() + ptrdiff_t(count / 2), values.end());
        medians[k] = values[count / 2];
      }
      ratio[g] = medians[0] / std::max(medians[1], 1e-20f);
    }
  }
  // The steeper eighths but the last (silhouettes and borders crowd it): their median ratio.
  float middle[kGroups - 2];
  for (int g = 1; g < kGroups - 1; ++g) middle[g - 1] = ratio[g];
  std::nth_element(middle, middle + (kGroups - 2) / 2, middle + kGroups - 2);
  const float typical = middle[(kGroups - 2) / 2];
  if (!(ratio[0] <= kFlatExcess * kFlatExcess * typical)) return;
  // A pixel is left when its noise is within kExplained of the steepest gradient around it (at a
  // crest of the shading its own gradient is 0, its neighbours' is not).
  forEachRow(height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < width; ++x) {
      float steepest = 0.0f;
      for (int64_t qy = std::max<int64_t>(int64_t(p_y) - 1, 0); qy <= std::min<int64_t>(p_y + 1, height - 1); ++qy)
        for (int64_t qx = std::max<int64_t>(int64_t(x) - 1, 0); qx <= std::min<int64_t>(x + 1, width - 1); ++qx)
          steepest = std::max(steepest, gradient2[size_t(qy) * width + size_t(qx)]);
      const size_t i = size_t(p_y) * width + x;
      if (m_var[i] <= kExplained * kExplained * steepest) {
        m_var[i] = 0.0f;
        m_noise[i] = 0.0f;
      }
    }
  });
}

// One a-trous pass with taps p_step pixels apart, from the colour and its tone-mapped copy
// (estimateVariance's, then each pass's own). Each row accumulates tap by tap over the whole row
// (the inner loops run along x and vectorise); taps past an edge are left out.
void AtrousFilter::pass(int p_step, bool p_toneMapResult) {
  const bool hdr = m_settings.hdr;
  const bool albedo = m_albedoWeight > 0.0f, normal = m_normalWeight > 0.0f, depth = m_d != nullptr;
  // The farthest tap of the pass lies about 2 sqrt(2) steps away.
  const float tapDistance = 2.83f * float(p_step);
  const float colorSigma = kColorSigma * std::pow(kColorSigmaDecay, std::log2(float(p_step)));
  const float albedoWeight = m_albedoWeight, normalWeight = m_normalWeight;
  const uint32_t width = m_width, height = m_height;
  orvo::forEachRange(height, kRowsPerRange, [&](uint32_t p_first, uint32_t p_end) {
    std::vector<float> sumW(width), sumR(width), sumG(width), sumB(width), sumV(width), invDen(width),
        invDepthDen(depth ? width : 0);
    for (uint32_t y = p_first; y < p_end; ++y) {
      const size_t row = size_t(y) * width;
      std::fill(sumW.begin(), sumW.end(), 0.0f);
      std::fill(sumR.begin(), sumR.end(), 0.0f);
      std::fill(sumG.begin(), sumG.end(), 0.0f);
      std::fill(sumB.begin(), sumB.end(), 0.0f);
      std::fill(sumV.begin(), sumV.end(), 0.0f);
      for (uint32_t x = 0; x < width; ++x) invDen[x] = 1.0f / (colorSigma * colorSigma * m_var[row + x] + kEpsilon);
      if (depth)
        for (uint32_t x = 0; x < width; ++x)
          invDepthDen[x] = 1.0f / std::max(kDepthSigma * m_depthSlope[row + x] * tapDistance +
                                               kDepthFloor * std::fabs(m_d[row + x]), 1e-30f);
      for (int j = -2; j <= 2; ++j) {
        const int64_t qy = int64_t(y) + int64_t(j) * p_step;
        if (qy < 0 || qy >= int64_t(height)) continue;
        const size_t qrow = size_t(qy) * width;
        TapRow tap;
        tap.kernel = 0.0f;
        tap.albedoWeight = albedoWeight;
        tap.normalWeight = normalWeight;
        for (int k = 0; k < 3; ++k) {
          tap.tp[k] = m_t[k].get() + row;
          tap.tq[k] = m_t[k].get() + qrow;
          tap.cq[k] = m_c[k].get() + qrow;
          tap.ap[k] = albedo ? m_a[k].get() + row : nullptr;
          tap.aq[k] = albedo ? m_a[k].get() + qrow : nullptr;
          tap.np[k] = normal ? m_n[k].get() + row : nullptr;
          tap.nq[k] = normal ? m_n[k].get() + qrow : nullptr;
        }
        tap.dp = depth ? m_d.get() + row : nullptr;
        tap.dq = depth ? m_d.get() + qrow : nullptr;
        tap.invDepthDen = depth ? invDepthDen.data() : nullptr;
        tap.vq = m_var.get() + qrow;
        tap.invDen = invDen.data();
        tap.sumW = sumW.data();
        tap.sumC[0] = sumR.data();
        tap.sumC[1] = sumG.data();
        tap.sumC[2] = sumB.data();
        tap.sumV = sumV.data();
        float kernel[5];
        for (int i = 0; i < 5; ++i) kernel[i] = kKernel[i] * kKernel[j + 2];
        accumulateKernelRow(tap, kernel, p_step, int32_t(width), albedo, normal, depth);
      }
      for (uint32_t x = 0; x < width; ++x) {
        const float inv = 1.0f / sumW[x];  // the centre tap alone weighs (3/8)^2
        m_nextC[0][row + x] = sumR[x] * inv;
        m_nextC[1][row + x] = sumG[x] * inv;
        m_nextC[2][row + x] = sumB[x] * inv;
        m_nextVar[row + x] = sumV[x] * inv * inv;
      }
      // The next pass's tone-mapped colour, as toneMap makes it.
      for (int k = 0; p_toneMapResult && k < 3; ++k) {
        const float* c = m_nextC[k].get() + row;
        float* t = m_nextT[k].get() + row;
        for (uint32_t x = 0; x < width; ++x) t[x] = hdr ? c[x] / (1.0f + c[x]) : c[x];
      }
    }
  });
  for (int k = 0; k < 3; ++k) std::swap(m_c[k], m_nextC[k]);
  if (p_toneMapResult)
    for (int k = 0; k < 3; ++k) std::swap(m_t[k], m_nextT[k]);
  std::swap(m_var, m_nextVar);
}

void AtrousFilter::store() {
  const float inverse = 1.0f / m_scale;
  forEachRow(m_height, [&](uint32_t y) {
    for (uint32_t x = 0; x < m_width; ++x) {
      const size_t i = size_t(y) * m_width + x;
      float* out = m_output.pixel(x, y);
      const float l = luminance(m_c[0][i], m_c[1][i], m_c[2][i]);
      const float lo = m_anchor[i] - kNoiseLimit * m_noise[i], hi = m_anchor[i] + kNoiseLimit * m_noise[i];
      const float factor = l > hi ? hi / l : (l < lo && l > 0.0f) ? lo / l : 1.0f;
      for (int k = 0; k < 3; ++k) out[k] = m_c[k][i] * factor * inverse;
    }
  });
}

}  // namespace denoise
