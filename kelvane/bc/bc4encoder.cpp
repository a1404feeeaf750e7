// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "bc/bc4encoder.h"

#include <cstring>

namespace orvo {
namespace {

// Stored index of ascending palette entry t (l, six interpolations, h) when endpoint 0 is h and
// endpoint 1 is l.
constexpr uint64_t kStoredIndex[8] = {1, 7, 6, 5, 4, 3, 2, 0};

}  // namespace

// Tries endpoint pairs near the extremes, builds the palette of each and keeps the pair with the
// least squared error.
void compressBC4Block(const uint8_t* p_values, uint8_t* r_block) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) {
    lo = p_values[i] < lo ? p_values[i] : lo;
    hi = p_values[i] > hi ? p_values[i] : hi;
  }
  std::memset(r_block, 0, 8);
  // A flat block stores its value as endpoint 0; the zeroed index bits then select that endpoint
  // for all pixels.
  if (lo == hi) {
    r_block[0] = uint8_t(lo);
    return;
  }

  // The window is a sixteenth of the range: for lo 10 and hi 200, d is 11, so h runs from 189 to
  // 211 and l from 0 (clamped from -1) to 21.
  const int d = (hi - lo) / 16;
  int bestError = 2147483647;
  int bestLow = lo, bestHigh = hi;
  uint8_t bestEntries[16] = {};
  uint8_t entries[16];
  const int hFirst = hi - d < 0 ? 0 : hi - d, hLast = hi + d > 255 ? 255 : hi + d;
  const int lFirst = lo - d < 0 ? 0 : lo - d, lLast = lo + d > 255 ? 255 : lo + d;
  for (int h = hFirst; h <= hLast && bestError > 0; ++h) {
    for (int l = lFirst; l <= lLast && bestError > 0; ++l) {
      if (l > h) continue;
      int palette[8];
      for (int t = 0; t < 8; ++t) palette[t] = ((7 - t) * l + t * h) / 7;
      int error = 0;
      for (int i = 15; i >= 0; --i) {
        const int v = p_values[i];
        int best = 0, bestDistance = 1 << 30;
        for (int t = 0; t < 8; ++t) {
          const int distance = (v - palette[t]) * (v - palette[t]);
          // A later (higher) entry wins a tie.
          if (distance <= bestDistance) {
            bestDistance = distance;
            best = t;
          }
        }
        entries[i] = uint8_t(best);
        error += bestDistance;
        // entries may be only partly filled here, but the test below then fails, so it is not
        // copied.
        if (error >= bestError) break;
      }
      if (error < bestError) {
        bestError = error;
        bestLow = l;
        bestHigh = h;
        std::memcpy(bestEntries, entries, sizeof(entries));
      }
    }
  }

  uint64_t bits = uint64_t(bestHigh) | uint64_t(bestLow) << 8;
  if (bestLow != bestHigh) {
    // Indices follow the two endpoint bytes, so pixel 15 takes bits 61 to 63.
    for (int k = 0; k < 16; ++k) bits |= kStoredIndex[bestEntries[k]] << (16 + 3 * k);
  }
  for (int i = 0; i < 8; ++i) r_block[i] = uint8_t(bits >> (8 * i));
}

}  // namespace orvo
