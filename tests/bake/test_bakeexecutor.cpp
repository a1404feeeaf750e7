// The executor's post-processing on the software Vulkan driver: the alpha fills (the cut kept
// at or above zero in float formats) and edge padding grown one texel per step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "bake/bakeexecutor.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "resource/resource.h"

namespace orvo {
namespace {

class BakeExecutorGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    releaseAllResources();
    cprtest::GpuTest::TearDown();
  }

  static bool makeTarget(cpr::Texture& r_texture, cpr::Output& r_output, uint16_t p_width, uint16_t p_height,
                         const std::vector<float>& p_rgba) {
    cpr::TextureDesc desc;
    desc.width = p_width;
    desc.height = p_height;
    desc.format = cpr::RGBA_FLOAT32;
    desc.renderTarget = 1;
    return r_texture.createWithData(desc, p_rgba.data()) && r_output.createFromTexture(&r_texture, nullptr);
  }

  static std::vector<float> readBack(cpr::Output& r_output) {
    std::vector<float> texels(size_t(r_output.getWidth()) * r_output.getHeight() * 4);
    cpr::Render::setOutput(&r_output);
    cpr::Render::copyOutputToMemory(texels.data(),
                                    cpr::Rect{0, 0, int32_t(r_output.getWidth()), int32_t(r_output.getHeight())}, 0);
    cpr::Render::setOutput(nullptr);
    return texels;
  }
};

TEST_F(BakeExecutorGpu, AlphaFillsKeepFloatAlphaInRange) {
  BakeExecutor executor;
  for (uint8_t mode : {0, 1, 2}) {
    cpr::Texture texture;
    cpr::Output output;
    ASSERT_TRUE(makeTarget(texture, output, 3, 1, {0.2f, 0.3f, 0.4f, 0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.2f, 0.3f, 0.4f, 1.0f}));
    executor.fillOutput(output, mode);
    const std::vector<float> t = readBack(output);
    const float expected[3][3] = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.5f - 0.5f * 8.0f / 255.0f, 1.0f}, {0.0f, 0.5f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(t[size_t(i) * 4 + 3], expected[mode][i], 1e-5) << "mode " << int(mode) << " texel " << i;
      EXPECT_NEAR(t[size_t(i) * 4 + 0], 0.2f, 1e-6) << "colour changed by mode " << int(mode);
    }
  }
}

TEST_F(BakeExecutorGpu, PaddingGrowsCoverageOneTexelPerStep) {
  BakeExecutor executor;
  for (int32_t texels : {1, 2, 3}) {
    std::vector<float> data(9 * 9 * 4, 0.0f);
    const size_t centre = (4 * 9 + 4) * 4;
    data[centre + 0] = 0.25f;
    data[centre + 3] = 1.0f;
    cpr::Texture texture;
    cpr::Output output;
    ASSERT_TRUE(makeTarget(texture, output, 9, 9, data));
    executor.padOutput(output, texels);
    const std::vector<float> t = readBack(output);
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool inside = std::abs(x - 4) <= texels && std::abs(y - 4) <= texels;
        const float* p = &t[size_t(y * 9 + x) * 4];
        EXPECT_EQ(p[3] > 0.0f, inside) << "padding " << texels << " at " << x << "," << y;
        if (inside) {
          EXPECT_NEAR(p[0], 0.25f, 1e-6);
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvo
