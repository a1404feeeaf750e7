// The table lookup of the Blackman-Harris jitter (see the header).
#include "renderer/blackmanharrisfilter.h"

namespace orvo {

static_assert(kBlackmanHarrisCdfTable[0] == 0.0f, "the distribution starts at 0");
static_assert(kBlackmanHarrisCdfTable[1024] == 0.5f, "the distribution is one half at the centre");
static_assert(kBlackmanHarrisCdfTable[2047] < 1.0f, "the last entry lies below 1");
static_assert(
    [] {
      for (size_t i = 1; i < kBlackmanHarrisCdfSize; ++i)
        if (kBlackmanHarrisCdfTable[i] < kBlackmanHarrisCdfTable[i - 1]) return false;
      return true;
    }(),
    "the distribution never decreases");

float sampleBlackmanHarrisOffset(float p_u) {
  // NaN compares false with everything: treat it as the lowest value rather than let it walk
  // the search into an undefined index.
  const float u = p_u == p_u ? p_u : 0.0f;
  // Upper bound: the index of the first entry greater than u (2048 when none is).
  size_t first = 0, count = kBlackmanHarrisCdfSize;
  while (count > 0) {
    const size_t half = count / 2;
    if (u < kBlackmanHarrisCdfTable[first + half]) {
      count = half;
    } else {
      first += half + 1;
      count -= half + 1;
    }
  }
  // Below 0 the search stops at the first entry; clamp to the first interval's start.
  if (first == 0) return -1.5f;
  const size_t k = first;
  const float lo = kBlackmanHarrisCdfTable[k - 1];
  const float hi = k == kBlackmanHarrisCdfSize ? 1.0f : kBlackmanHarrisCdfTable[k];
  float inside = (u - lo) / (hi - lo);
  if (inside > 1.0f) inside = 1.0f;  // u at or above 1 stays on the window's right edge
  return ((inside + float(k - 1)) * (1.0f / 2048.0f) - 0.5f) * 3.0f;
}

}  // namespace orvo
