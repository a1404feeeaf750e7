/*
 * Turns a blur setting plus input and target sizes into the numbers a multi-pass blur runs with.
 * The radius is taken twice, at the target width and at 4096; the second decides the mode and the
 * place in the scale tables, so both stay the same when the target width changes. The first sets
 * the pass count, and the scale and the input width's factor then combine into the sample offsets.
 * The tables are constant, so calls share no changing state.
 */
#include "effects/blurscattertables.h"

#include <algorithm>
#include <cmath>

namespace orvo {

const float BlurScatterTables::kSteps[kEntries] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
const float BlurScatterTables::kScale[kEntries] = {0.5f, 0.5f, 0.77f, 1.1f, 1.5f, 2.2f, 3.1f, 4.5f, 6.0f, 8.0f};
const float BlurScatterTables::kScatterScale[kEntries] = {0.7f,  0.53f,  0.42f, 0.65f, 1.075f,
                                                          1.45f, 2.095f, 3.05f, 4.5f,  6.5f};
const int32_t BlurScatterTables::kWidths[9] = {32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
const float BlurScatterTables::kFactor[9] = {0.1f, 0.16f, 0.233f, 0.333f, 0.48f, 0.7f, 0.975f, 1.333f, 1.79f};
const float BlurScatterTables::kScatterFactor[9] = {0.046f, 0.09f, 0.19f, 0.275f, 0.4f, 0.6f, 0.85f, 1.2f, 2.0f};

float BlurScatterTables::baseScale(float p_reference, bool p_scatter, bool p_seamless) {
  const float* table = p_scatter ? kScatterScale : kScale;
  // Written as a negated comparison so that a NaN also ends here instead of falling through the
  // search.
  if (!(p_reference > kSteps[0])) return table[0];
  if (p_seamless && p_reference >= kSteps[8]) return table[8];
  if (p_reference >= kSteps[9]) return table[9];
  for (int k = 1; k < kEntries; ++k) {
    if (p_reference <= kSteps[k]) {
      // A scatter reference of 12 lies halfway between 8 and 16, so the result is 0.65 + 0.425 x
      // 0.5 = 0.8625.
      const float t = (p_reference - kSteps[k - 1]) / (kSteps[k] - kSteps[k - 1]);
      return table[k - 1] + (table[k] - table[k - 1]) * t;
    }
  }
  return table[kEntries - 1];
}

float BlurScatterTables::widthFactor(int32_t p_width, bool p_scatter) {
  const float* table = p_scatter ? kScatterFactor : kFactor;
  for (int k = 0; k < 9; ++k)
    if (kWidths[k] == p_width) return table[k];
  // A width between two of the table's follows the factor over the octave it lies in, so a
  // 1000- or 3000-wide map blurs about as far as its neighbours; past the table's ends the end
  // factors hold.
  if (p_width <= kWidths[0]) return table[0];
  if (p_width >= kWidths[8]) return table[8];
  int k = 1;
  while (p_width > kWidths[k]) ++k;
  const float t = float(std::log2(double(p_width) / double(kWidths[k - 1])));
  return table[k - 1] + (table[k] - table[k - 1]) * t;
}

int32_t blurRadiusPixels(float p_size, int32_t p_width) {
  const float radius = std::floor(p_size * 0.005f * float(p_width));
  if (!(radius > 0.0f)) return 0;
  // Capped before the conversion, because a float beyond the int32 range has no defined integer
  // value.
  return radius >= 1e9f ? 1000000000 : int32_t(radius);
}

BlurScatterParameters blurScatterParameters(float p_size, int32_t p_inputWidth, int32_t p_inputHeight,
                                            int32_t p_targetWidth, bool p_seamless) {
  BlurScatterParameters out;
  const int32_t w = std::max(1, p_inputWidth), h = std::max(1, p_inputHeight);
  out.radius = blurRadiusPixels(p_size, p_targetWidth);
  out.reference = blurRadiusPixels(p_size, 4096);
  out.scatter = out.reference >= 8;
  float s = BlurScatterTables::baseScale(float(out.reference), out.scatter, p_seamless);
  if (!out.scatter) {
    out.passes = out.radius;
  } else {
    // Scatter mode halves the radius into n and moves the rounding into the scale: radius 21 gives
    // n = 10, 11 passes and a scale times 2.1. Radius 1 gives m = 1.5, so n = 1.
    float m = 0.5f * float(out.radius);
    if (m < 1.0f) m += 1.0f;
    const int32_t n = std::max(1, int32_t(m));
    out.passes = n + 1;
    s *= float(out.radius) / float(n);
  }
  out.scale = s;
  const float f = BlurScatterTables::widthFactor(w, out.scatter);
  out.sampleOffset[0] = s / float(w) * f;
  out.sampleOffset[1] = s / float(h) * f;
  if (h >= w) {
    out.aspectScale[0] = float(w) / float(h);
    out.aspectScale[1] = 1.0f;
  } else {
    out.aspectScale[0] = 1.0f;
    out.aspectScale[1] = float(h) / float(w);
  }
  out.pixelSize[0] = 1.0f / float(w);
  out.pixelSize[1] = 1.0f / float(h);
  out.bufferSize[0] = w;
  out.bufferSize[1] = h;
  // Halving a one-pixel side would give 0, hence the lower bound.
  out.workSize[0] = out.scatter ? std::max(1, w / 2) : w;
  out.workSize[1] = out.scatter ? std::max(1, h / 2) : h;
  return out;
}

}  // namespace orvo
