// Spherical harmonics on the CPU: images that are not cubes leave the record untouched, the
// clamped second record, and the premultiplied copy.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "image/sphericalharmonics.h"

namespace {

using namespace orvo;

// Builds an image of any shape with every texel of each layer's level 0 set to one colour, so the
// tests can ask for a true cube or for shapes that must be refused.
ImageHandle floatCube(uint32_t p_width, uint32_t p_height, uint16_t p_layers, const float (&p_colour)[4]) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.layers = p_layers;
  desc.format = cpr::RGBA_FLOAT32;
  ImageHandle image = createImage(desc);
  for (uint32_t layer = 0; layer < p_layers; ++layer) {
    float* texels = reinterpret_cast<float*>(image->level(layer, 0).data);
    // The parameter is a reference to an array, so sizeof gives 16 bytes, one whole texel; a plain
    // pointer would give the pointer's size.
    for (uint32_t i = 0; i < p_width * p_height; ++i) std::memcpy(texels + 4 * i, p_colour, sizeof(p_colour));
  }
  return image;
}

TEST(SphericalHarmonics, RefusesWhatIsNotACube) {
  const float white[4] = {1, 1, 1, 1};
  // Each case breaks one condition: 8 x 8 is square but has 5 layers, 64 x 32 has 6 layers but
  // unequal sides.
  for (const auto& [w, h, layers] : {std::tuple{8u, 8u, uint16_t(5)}, std::tuple{64u, 32u, uint16_t(6)}}) {
    SphericalHarmonics target;
    // A marker value away from the first coefficient, so that a partial write before the refusal
    // shows.
    target.coefficients[3][1] = 7.0f;
    EXPECT_FALSE(SphericalHarmonics::projectCubeImage(floatCube(w, h, layers, white), target, nullptr, 0.0f));
    EXPECT_EQ(target.coefficients[3][1], 7.0f) << w << "x" << h << "x" << layers;
    EXPECT_EQ(target.valid, 0);
  }
}

TEST(SphericalHarmonics, ClampedSecondRecordAndPremultipliedCopy) {
  const float bright[4] = {8, 1, 1, 1};
  SphericalHarmonics radiance, clamped;
  ASSERT_TRUE(SphericalHarmonics::projectCubeImage(floatCube(4, 4, 6, bright), radiance, &clamped, 2.0f));
  // A constant colour integrates to 4 pi times the constant basis function, about 3.5449 per unit,
  // so red 8 gives about 28.36.
  const float dc = 12.566371f * 0.28209478f;
  EXPECT_NEAR(radiance.coefficients[0][0], 8 * dc, 1e-4);
  // The clamp at 2 cuts red from 8 to 2; green, at 1, is below it and passes unchanged.
  EXPECT_NEAR(clamped.coefficients[0][0], 2 * dc, 1e-4);
  EXPECT_NEAR(clamped.coefficients[0][1], dc, 1e-5);
  EXPECT_EQ(radiance.valid, 1);
  EXPECT_EQ(clamped.valid, 1);
  // Without a clamp above 0 the second record is left alone.
  SphericalHarmonics untouched;
  ASSERT_TRUE(SphericalHarmonics::projectCubeImage(floatCube(4, 4, 6, bright), radiance, &untouched, 0.0f));
  EXPECT_EQ(untouched.valid, 0);

  SphericalHarmonics unit;
  for (float& channel : unit.coefficients[0]) channel = 1.0f;
  const float* premultiplied = unit.premultiplyBasis(2, 2, 2, 1);
  // Band 0 holds 1 in each channel, so the results are the factors 2, 2, 2, 1 times 0.28209478.
  const float expected[4] = {0.56418956f, 0.56418956f, 0.56418956f, 0.28209478f};
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(premultiplied[c], expected[c]);
  // The convolution works in place, so it runs on a copy and leaves the original to compare with.
  SphericalHarmonics convolved = unit;
  convolved.convolveCosine();
  EXPECT_TRUE(convolved.equals(unit)) << "band 0 is not changed by the convolution";
}

}  // namespace
