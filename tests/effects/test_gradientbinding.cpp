// bindChannelGradient on the software device: which lookup texture and invert flag reach the
// shader parameters, watched through the library's parameter observer.
#include <gtest/gtest.h>

#include <string>

#include "cpr/render.h"
#include "effects/gradientmap.h"
#include "gpufixture.h"

namespace gradientbinding_test {

struct Watch : cpr::ParameterObserver {
  void parameterSet(const cpr::ParameterSetting& p_setting) override {
    const std::string name = p_setting.name ? p_setting.name : "";
    if (name == "tTextureGradient") texture = p_setting.object;
    if (name == "uInvertGradient" && p_setting.ints) invert = p_setting.ints[0];
  }
  const void* texture = nullptr;
  int32_t invert = -1;
};

class GradientBindingTest : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setParameterObserver(nullptr);
    orvo::releaseSharedGradientTextures();
    GpuTest::TearDown();
  }
};

TEST_F(GradientBindingTest, ColourChannelsReadTheSrgbBlendOthersTheLinearOne) {
  orvo::GradientMap set;
  orvo::initChannelGradients(set, (1u << 2) | (1u << 5));
  const float red[4] = {1, 0, 0, 1};
  for (int c : {2, 5}) set.gradients[c].addHandle(0.5f, -1.0f, red, false);
  set.invert[5] = true;
  Watch watch;
  cpr::Render::setParameterObserver(&watch);

  orvo::bindChannelGradient(set, 2);  // Albedo: a colour channel
  ASSERT_TRUE(set.gradients[2].srgbTexture);
  EXPECT_EQ(watch.texture, &set.gradients[2].srgbTexture->texture());
  EXPECT_EQ(watch.invert, 0);

  orvo::bindChannelGradient(set, 5);  // Roughness: a scalar channel
  ASSERT_TRUE(set.gradients[5].linearTexture);
  EXPECT_EQ(watch.texture, &set.gradients[5].linearTexture->texture());
  EXPECT_EQ(watch.invert, 1);

  // A channel outside the mask has no handles: it still binds a ramp of its own.
  watch.texture = nullptr;
  orvo::bindChannelGradient(set, 7);
  EXPECT_NE(watch.texture, nullptr);
  EXPECT_TRUE(callback.reports.empty());
}

}  // namespace gradientbinding_test
