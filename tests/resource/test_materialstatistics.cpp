// Material channel statistics on the GPU: a flat-colour material measured through the material
// surface's fill, the material cache and its keys, the channels that draw nothing, and emptying
// both statistics caches.
#include <gtest/gtest.h>

#include <set>

#include "gpufixture.h"
#include "imagefile/imagefile.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "resource/layerpassbinding.h"
#include "resource/materialchannelfill.h"
#include "resource/texturestatistics.h"
#include "resource/textureresource.h"
#include "resourcetestutil.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

class MaterialStatistics : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    orvo::releaseAllResources();
    clearTextureStatistics();
    material = makeReference<MaterialResource>();
  }
  void TearDown() override {
    clearTextureStatistics();
    MaterialChannelFill::clearChannelColors();
    material = nullptr;
    orvo::releaseAllResources();
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
    GpuTest::TearDown();
  }

  SmartReference<MaterialResource> material;
};

void expectMean(const TextureStatistics& p_stats, const float (&p_expected)[4]) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(p_stats.mean[c], p_expected[c], 1.0f / 255.0f) << "component " << c;
}

TEST_F(MaterialStatistics, FlatChannelIsMeasuredOnceAndCachedByKey) {
  const float colour[4] = {0.3f, 0.6f, 0.9f, 1.0f};
  MaterialChannelFill::setChannelColor(material.get(), 0, colour[0], colour[1], colour[2], colour[3]);
  const uint32_t renders = MaterialChannelFill::renderCount();
  const uint32_t measured = textureStatisticsMeasurements();
  expectMean(materialChannelStatistics(material.get(), 0, 0, 77), colour);
  EXPECT_EQ(MaterialChannelFill::renderCount(), renders + 1);

  // The same key: answered from the cache, no render.
  expectMean(materialChannelStatistics(material.get(), 0, 0, 77), colour);
  EXPECT_EQ(MaterialChannelFill::renderCount(), renders + 1);
  EXPECT_EQ(textureStatisticsMeasurements(), measured + 1);
  EXPECT_EQ(materialStatisticsCacheSize(), 1u);

  // Another flag is another key and is rendered again.
  EXPECT_NE(materialStatisticsKey(0, 0, 77), materialStatisticsKey(0, 1, 77));
  expectMean(materialChannelStatistics(material.get(), 0, 1, 77), colour);
  EXPECT_EQ(MaterialChannelFill::renderCount(), renders + 2);
  EXPECT_EQ(materialStatisticsCacheSize(), 2u);

  // A changed material with an unchanged seed keeps the cached value (the seed is the
  // caller's content hash); a new seed measures the new colour.
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
  MaterialChannelFill::setChannelColor(material.get(), 0, red[0], red[1], red[2], red[3]);
  expectMean(materialChannelStatistics(material.get(), 0, 0, 77), colour);
  expectMean(materialChannelStatistics(material.get(), 0, 0, 78), red);

  // A channel the material leaves unset measures the surface's default (opaque black).
  const float black[4] = {0, 0, 0, 1};
  expectMean(materialChannelStatistics(material.get(), 5, 0, 78), black);
  // No material: nothing is drawn and the cleared target measures zeros, even right after a
  // coloured render.
  const float zero[4] = {0, 0, 0, 0};
  expectMean(materialChannelStatistics(nullptr, 0, 0, 99), zero);

  // The caller's output is current again afterwards.
  cpr::Texture target;
  cpr::TextureDesc targetDesc;
  targetDesc.width = targetDesc.height = 4;
  targetDesc.format = cpr::BGRA8;
  targetDesc.renderTarget = 1;
  ASSERT_TRUE(target.create(targetDesc, nullptr, 0));
  cpr::Output callerOutput;
  ASSERT_TRUE(callerOutput.createFromTexture(&target, nullptr));
  cpr::Render::setOutput(&callerOutput);
  expectMean(materialChannelStatistics(material.get(), 0, 0, 79), red);
  EXPECT_EQ(cpr::Render::getOutput(), &callerOutput);
  cpr::Render::setOutput(nullptr);

  // The matrix stacks are back where they were: popping once more underflows.
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  EXPECT_EQ(callback.ids(), std::vector<cpr::ErrorId>{cpr::ERROR_MAT_STACK_UNDERFLOW});
  callback.reports.clear();
  cpr::Mat::setMode(mode);
}

TEST_F(MaterialStatistics, KeysFollowTheByteOrder) {
  // Seed 0: the first four steps only multiply by the prime and XOR the channel's bytes.
  uint64_t expected = 0;
  for (uint8_t byte : {uint8_t(0x04), uint8_t(0x03), uint8_t(0x02), uint8_t(0x01), uint8_t(0x09)}) {
    expected *= 0x100000001b3ull;
    expected ^= byte;
  }
  EXPECT_EQ(materialStatisticsKey(0x01020304u, 9, 0), expected);
  std::set<uint64_t> keys;
  for (uint32_t channel : {0u, 1u, 256u, 0x1000000u})
    for (uint8_t flag : {uint8_t(0), uint8_t(1), uint8_t(255)})
      for (uint64_t seed : {uint64_t(0), uint64_t(1), ~uint64_t(0)}) keys.insert(materialStatisticsKey(channel, flag, seed));
  EXPECT_EQ(keys.size(), 4u * 3u * 3u);
}

TEST_F(MaterialStatistics, SkippedChannelsDrawNoQuad) {
  for (uint32_t channel = 0; channel < MATERIAL_CHANNEL_COUNT; ++channel)
    MaterialChannelFill::setChannelColor(material.get(), channel, 0.5f, 0.5f, 0.5f, 1.0f);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const float zero[4] = {0, 0, 0, 0};
  for (uint32_t channel : {1u, 2u, 4u, 16u, 17u}) {
    SCOPED_TRACE(channel);
    const bool skipped = channel == 2 || channel == 4 || channel == 16;
    const uint32_t renders = MaterialChannelFill::renderCount();
    expectMean(materialChannelStatistics(material.get(), channel, 0, 5), skipped ? zero : grey);
    EXPECT_EQ(MaterialChannelFill::renderCount(), renders + (skipped ? 0 : 1));
  }
  // The surface itself draws nothing beyond its channels.
  MaterialChannelFill surface(material.get());
  struct ChannelPass : LayerPassBinding {
    int32_t passChannel() const override { return int32_t(MATERIAL_CHANNEL_COUNT); }
    void bindUniforms() const override {}
  } pass;
  MaterialRenderInfo info;
  EXPECT_EQ(surface.render(pass, MaterialRenderOptions(), info), nullptr);
  const uint32_t mode = cpr::Mat::getMode();
  for (uint32_t stack : {cpr::Mat::MODEL, cpr::Mat::VIEW}) {
    cpr::Mat::setMode(stack);
    cpr::Mat::pop();
  }
  cpr::Mat::setMode(mode);
}

TEST_F(MaterialStatistics, ClearingEmptiesBothCaches) {
  kvtest::TempDir dir;
  ImageDesc desc;
  desc.width = desc.height = 8;
  desc.format = cpr::R8;
  ImageHandle image = createImage(desc);
  for (uint32_t i = 0; i < 64; ++i) image->level(0, 0).data[i] = 255;
  const std::string path = dir.file("white.zpic");
  ASSERT_TRUE(saveImageFile(image, path.c_str()));
  SmartReference<TextureResource> texture = getTextureResource(path.c_str(), cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(texture);
  MaterialChannelFill::setChannelColor(material.get(), 3, 0.25f, 0.25f, 0.25f, 1.0f);

  textureStatistics(texture.get());
  materialChannelStatistics(material.get(), 3, 0, 1);
  EXPECT_EQ(textureStatisticsCacheSize(), 1u);
  EXPECT_EQ(materialStatisticsCacheSize(), 1u);
  clearTextureStatistics();
  EXPECT_EQ(textureStatisticsCacheSize(), 0u);
  EXPECT_EQ(materialStatisticsCacheSize(), 0u);

  // Both are measured anew, the material with a fresh render target.
  const uint32_t renders = MaterialChannelFill::renderCount();
  const uint32_t measured = textureStatisticsMeasurements();
  EXPECT_NEAR(textureStatistics(texture.get()).mean[0], 1.0f, 1e-4f);
  const float quarter[4] = {0.25f, 0.25f, 0.25f, 1.0f};
  expectMean(materialChannelStatistics(material.get(), 3, 0, 1), quarter);
  EXPECT_EQ(MaterialChannelFill::renderCount(), renders + 1);
  EXPECT_EQ(textureStatisticsMeasurements(), measured + 2);
}

}  // namespace
