// Widening read-back texels in place over a whole image: each texel's floats come from its own
// halves, packed word or single float however many texels precede it (the walk runs from the last texel, so
// wider results never overwrite unread ones), and other formats are left alone.
#include <gtest/gtest.h>

#include <cstring>

#include "denoise/denoisepixels.h"
#include "image/pixelformats.h"

using namespace orvo;

namespace {

ImageHandle floatImage(uint32_t p_width, uint32_t p_height) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = cpr::RGBA_FLOAT32;
  return createImage(desc);
}

TEST(DenoisePixels, WideningInPlaceKeepsEveryTexelItsOwn) {
  const uint32_t w = 5, h = 3, count = w * h;
  ImageHandle halves = floatImage(w, h), packed = floatImage(w, h), single = floatImage(w, h);
  uint8_t* hp = halves->level(0, 0).data;
  uint8_t* pp = packed->level(0, 0).data;
  uint8_t* sp = single->level(0, 0).data;
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < 4; ++k) {
      const uint16_t half = floatToHalf(float(i) + 0.25f * float(k));
      std::memcpy(hp + (i * 4 + k) * 2, &half, 2);
    }
    // Red i + 1, green 2 (i + 1), blue 0.5 (i + 1): exact in 11/11/10 bits for these values.
    const float rgb[3] = {float(i + 1), float(2 * (i + 1)), 0.5f * float(i + 1)};
    const uint32_t word = packR11G11B10(rgb);
    std::memcpy(pp + i * 4, &word, 4);
    const float depth = 1.5f * float(i) - 3.0f;  // a depth read back as one float per texel
    std::memcpy(sp + i * 4, &depth, 4);
  }
  expandReadbackPixels(halves, cpr::RGBA_FLOAT16);
  expandReadbackPixels(packed, cpr::R11G11B10_FLOAT);
  expandReadbackPixels(single, cpr::R_FLOAT32);
  const float* sf = reinterpret_cast<const float*>(sp);
  const float* hf = reinterpret_cast<const float*>(hp);
  const float* pf = reinterpret_cast<const float*>(pp);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(hf[i * 4 + k], float(i) + 0.25f * float(k)) << "texel " << i;
    EXPECT_EQ(pf[i * 4 + 0], float(i + 1)) << "texel " << i;
    EXPECT_EQ(pf[i * 4 + 1], float(2 * (i + 1))) << "texel " << i;
    EXPECT_EQ(pf[i * 4 + 2], 0.5f * float(i + 1)) << "texel " << i;
    EXPECT_EQ(pf[i * 4 + 3], 0.0f) << "texel " << i;
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(sf[i * 4 + k], 1.5f * float(i) - 3.0f) << "texel " << i;
    EXPECT_EQ(sf[i * 4 + 3], 1.0f) << "texel " << i;
  }
  // Formats without a rule stay as they are.
  ImageHandle other = floatImage(2, 1);
  float* o = reinterpret_cast<float*>(other->level(0, 0).data);
  o[0] = 7.0f;
  expandReadbackPixels(other, cpr::BGRA8);
  EXPECT_EQ(o[0], 7.0f);
}

}  // namespace
