// Painting's support passes on the software Vulkan driver, for what kvtool's one conversion per
// run cannot show: a copy leaves the dither generator alone, a conversion draws twice; a
// render target reads back in its own format and row order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "image/image.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

using namespace orvo;

class LayerPaintSupportGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseAllResources();
    GpuTest::TearDown();
  }
};

namespace {

// 8 x 4 BGRA8, every row different: texel (x, y) holds blue x, green y x 40, red 200.
ImageHandle rows() {
  ImageDesc desc;
  desc.width = 8;
  desc.height = 4;
  ImageHandle image = createImage(desc);
  uint8_t* texels = image->level(0, 0).data;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint8_t* t = texels + (y * 8 + x) * 4;
      t[0] = uint8_t(x);
      t[1] = uint8_t(y * 40);
      t[2] = 200;
      t[3] = 255;
    }
  return image;
}

SmartReference<TextureResource> texture(uint32_t p_format, bool p_renderTarget, ImageHandle p_image = nullptr) {
  cpr::TextureDesc desc;
  desc.width = 8;
  desc.height = 4;
  desc.format = uint8_t(p_format);
  desc.renderTarget = p_renderTarget ? 1 : 0;
  return createTextureResource(desc, p_image, 0);
}

}  // namespace

TEST_F(LayerPaintSupportGpu, CopiesLeaveTheDitherAloneConversionsDrawTwice) {
  LayerPaintSupport::setDitherState(0);
  uint32_t expected = 0;
  const float first = LayerPaintSupport::nextDither(expected);
  const float second = LayerPaintSupport::nextDither(expected);
  EXPECT_NEAR(first, 0.000580f, 5e-7f);
  EXPECT_NEAR(second, 0.117783f, 5e-7f);

  SmartReference<TextureResource> source = texture(cpr::BGRA8, false, rows());
  SmartReference<TextureResource> same = texture(cpr::BGRA8, true);
  SmartReference<TextureResource> grey = texture(cpr::R16, true);
  ASSERT_TRUE(source && same && grey);
  LayerPaintSupport::convertTexture(source.get(), same.get());
  EXPECT_TRUE(LayerPaintSupport::lastConversion().copy);
  EXPECT_EQ(LayerPaintSupport::ditherState(), 0u);
  LayerPaintSupport::convertTexture(source.get(), grey.get());
  const LayerPaintSupport::Conversion& c = LayerPaintSupport::lastConversion();
  EXPECT_FALSE(c.copy);
  EXPECT_FLOAT_EQ(c.ditherSeed[0], first);
  EXPECT_FLOAT_EQ(c.ditherSeed[1], second);
  EXPECT_EQ(LayerPaintSupport::ditherState(), expected);
  // Null arguments do nothing, the generator included.
  LayerPaintSupport::convertTexture(nullptr, grey.get());
  LayerPaintSupport::convertTexture(source.get(), nullptr);
  EXPECT_EQ(LayerPaintSupport::ditherState(), expected);
  EXPECT_EQ(LayerPaintSupport::textureToImage(nullptr, true), nullptr);

  // The copy moved every row to the same row; the grey target holds red (200 / 255) as 16 bits.
  ImageHandle copied = LayerPaintSupport::textureToImage(same.get(), false);
  ASSERT_TRUE(hasLevels(copied));
  EXPECT_EQ(copied->format(), uint32_t(cpr::BGRA8));
  EXPECT_EQ(std::memcmp(copied->level(0, 0).data, rows()->level(0, 0).data, 8 * 4 * 4), 0);
  ImageHandle sixteen = LayerPaintSupport::textureToImage(grey.get(), false);
  ASSERT_TRUE(hasLevels(sixteen));
  EXPECT_EQ(sixteen->format(), uint32_t(cpr::R16));
  const uint16_t* values = reinterpret_cast<const uint16_t*>(sixteen->level(0, 0).data);
  EXPECT_NEAR(values[0], 200 * 257, 1);
  EXPECT_NEAR(values[31], 200 * 257, 1);
}

TEST_F(LayerPaintSupportGpu, SRGBTexturesReadBackTheirOwnBytes) {
  // An sRGB view decodes on sampling; the temporary target encodes again, so the bytes survive.
  cpr::TextureDesc desc;
  desc.width = 8;
  desc.height = 4;
  desc.sRGB = 1;
  SmartReference<TextureResource> source = createTextureResource(desc, rows(), 0);
  ASSERT_TRUE(source);
  ImageHandle back = LayerPaintSupport::textureToImage(source.get(), false);
  ASSERT_TRUE(hasLevels(back));
  const uint8_t* got = back->level(0, 0).data;
  ImageHandle expected = rows();
  const uint8_t* want = expected->level(0, 0).data;
  int worst = 0, at = 0;
  for (int i = 0; i < 8 * 4 * 4; ++i)
    if (std::abs(int(got[i]) - int(want[i])) > worst) {
      worst = std::abs(int(got[i]) - int(want[i]));
      at = i;
    }
  EXPECT_LE(worst, 1) << "at byte " << at;
}
