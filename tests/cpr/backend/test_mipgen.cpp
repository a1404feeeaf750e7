// Mip generation on the GPU: what it refuses, how many dispatches it records, and what it
// writes (2x2 averages of the stored values, also for sRGB textures).
#include <gtest/gtest.h>

#include <vector>

#include "gpufixture.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkmipgen.h"
#include "vulkan/vktexture.h"

using cprtest::GpuTest;

namespace {

// Calls setFullMipChain last, since it works from the size set above: 64 gives the 7 levels
// checked further down. Callers that want fewer levels overwrite mipLevels afterwards.
cpr::TextureDesc mipTarget(uint16_t p_size, uint8_t p_type = cpr::TEXTURE_2D) {
  cpr::TextureDesc desc;
  desc.width = desc.height = p_size;
  desc.type = p_type;
  desc.renderTarget = 1;
  desc.allowMipGeneration = 1;
  desc.setFullMipChain();
  return desc;
}

}  // namespace

class MipGeneration : public GpuTest {};

// All blocks of level 0 are alike, so level 1 is 85 everywhere and level 2, the average of four
// 85s, is 85 too; one expected value serves both. Averaging in linear light would give about 118
// in the colour channels of the sRGB pass, far outside the tolerance of 1.
TEST_F(MipGeneration, EachLevelIsTheAverageOfTheStoredValuesAbove) {
  for (bool sRGB : {false, true}) {
    // 4x4 BGRA8: every 2x2 block of level 0 holds 0, 100, 200 and 40 in each channel.
    cpr::TextureDesc desc = mipTarget(4);
    desc.sRGB = sRGB ? 1 : 0;
    const uint8_t values[4] = {0, 100, 200, 40};
    std::vector<uint8_t> level0(4 * 4 * 4);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t c = 0; c < 4; ++c) level0[(y * 4 + x) * 4 + c] = values[(y % 2) * 2 + (x % 2)];
    // Levels 1 and 2 start as zeros, so a level that generation skipped reads back 0 and fails the
    // check against 85.
    std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    cpr::TextureData data;
    data.mipData[0] = level0.data();
    data.mipData[1] = zeros.data();
    data.mipData[2] = zeros.data();
    cpr::Texture texture;
    ASSERT_TRUE(texture.create(desc, &data, 1));
    // The counter is compared as a difference because earlier work may already have raised it.
    // Three levels need two dispatches, level 0 being the source.
    const uint64_t before = cpr::vk::mipgenDispatches();
    ASSERT_TRUE(texture.generateMipmaps());
    EXPECT_EQ(cpr::vk::mipgenDispatches(), before + 2);
    for (uint32_t mip = 1; mip < 3; ++mip) {
      const uint32_t size = 4 >> mip;
      std::vector<uint8_t> bytes;
      ASSERT_EQ(cpr::vk::readImage(*texture.gpu().allocation(), mip, 0, {0, 0, 0}, {size, size, 1}, bytes), VK_SUCCESS);
      // (0 + 100 + 200 + 40) / 4 = 85 with no gamma conversion, whatever the sRGB flag says.
      for (uint8_t value : bytes) ASSERT_NEAR(value, 85, 1) << "mip " << mip << (sRGB ? " sRGB" : "");
    }
  }
}

TEST_F(MipGeneration, DispatchesOnePerLevelAndOnlyFor2DTextures) {
  cpr::Texture texture;
  ASSERT_TRUE(texture.create(mipTarget(64), nullptr, 0));
  EXPECT_EQ(texture.getDesc().mipLevels, 7);
  uint64_t before = cpr::vk::mipgenDispatches();
  ASSERT_TRUE(texture.generateMipmaps());
  EXPECT_EQ(cpr::vk::mipgenDispatches(), before + 6);

  // With one level there is nothing to fill: the call succeeds, records no dispatch and leaves the
  // resource state alone.
  cpr::TextureDesc single = mipTarget(8);
  single.mipLevels = 1;
  ASSERT_TRUE(texture.create(single, nullptr, 0));
  before = cpr::vk::mipgenDispatches();
  ASSERT_TRUE(texture.generateMipmaps());
  EXPECT_EQ(cpr::vk::mipgenDispatches(), before);
  EXPECT_EQ(texture.gpu().allocation()->currentState, cpr::RESOURCE_STATE_COMMON) << "the state it was in";

  // Two reports are expected in this order: the Vulkan backend names its rule first, then the
  // texture adds its general failure.
  for (uint8_t type : {cpr::TEXTURE_CUBE, cpr::TEXTURE_ARRAY, cpr::TEXTURE_3D}) {
    callback.reports.clear();
    ASSERT_TRUE(texture.create(mipTarget(8, type), nullptr, 0));
    EXPECT_FALSE(texture.generateMipmaps());
    ASSERT_EQ(callback.reports.size(), 2u);
    EXPECT_EQ(callback.reports[0].message, "mipmap generation only functions with 2D textures in Vulkan");
    EXPECT_EQ(callback.reports[0].file, "cpr/src/vulkan/vkmipgen");
    EXPECT_EQ(callback.reports[1].message, "delegate failed to generate mipmaps (type/format not supported?)");
  }

  // Without allowMipGeneration the texture refuses by itself, so the backend adds no report and
  // the count is one. The clear drops the two reports left by the last loop pass.
  callback.reports.clear();
  cpr::TextureDesc plain = mipTarget(8);
  plain.allowMipGeneration = 0;
  ASSERT_TRUE(texture.create(plain, nullptr, 0));
  EXPECT_FALSE(texture.generateMipmaps());
  ASSERT_EQ(callback.reports.size(), 1u);
  EXPECT_EQ(callback.reports[0].message,
            "cannot generate mipmaps, this texture was not created with allowMipGeneration set to true");
}
