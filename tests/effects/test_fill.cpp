// The fill effect without drawing: a plain colour over a blend that lets it through becomes the
// buffer's constant colour or a 1 x 1 solid buffer, with green and blue 1 on one- and
// two-component storage; the profiling zone's suffixes; a removed material is dropped.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "effects/effectfill.h"
#include "layers/layerblendstage.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

namespace fill_test {

using namespace orvo;

struct Renderer {
  ~Renderer() {
    owned.reset();
    releaseLayerPassResources();
    releaseAllResources();
  }
  std::unique_ptr<LayerRenderer> owned = std::make_unique<LayerRenderer>();
  LayerRenderer& renderer = *owned;
};

TEST(FillEffect, PlainColourOverAPassingBlendCostsNoDrawing) {
  Renderer held;  // outlives the fill, whose surface holds textures
  LayerRenderer& renderer = held.renderer;
  EffectFill fill;
  EXPECT_EQ(fill.surface.projector.surfaceMode, PROJECTOR_TRIPLANAR);
  EXPECT_TRUE(fill.usesPositionalData());
  struct Case {
    int channel;
    int components;
    float expected[4];
  } cases[] = {{5, 4, {0.3f, 0.3f, 0.3f, 1}}, {1, 4, {0.5f, 0.5f, 1, 1}}, {5, 1, {0.3f, 1, 1, 1}},
               {5, 2, {0.3f, 1, 1, 1}},       {0, 4, {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    ChannelFormat format;
    format.channelCount = c.components;
    renderer.channelFormatOverrides[uint32_t(c.channel)] = format;
    EXPECT_TRUE(fill.isPlainColor(c.channel));
    // No input: a new 1 x 1 solid buffer.
    SmartReference<BufferPool::Buffer> made = fill.render(renderer, nullptr, c.channel, LayerBlendStage());
    ASSERT_TRUE(made) << c.channel;
    EXPECT_FALSE(made->hasGpuTexture());
    EXPECT_EQ(made->width(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(made->constantColor[i], c.expected[i]) << c.channel << " " << i;
    // A texture-less input takes the colour and comes back itself.
    SmartReference<BufferPool::Buffer> input = LayerRenderer::makeSolidBuffer(format, 0.9f, 0.8f, 0.7f, 0.5f);
    BufferPool::Buffer* same = input.get();
    LayerBlendStage normal;
    normal.blendMode = 1;
    SmartReference<BufferPool::Buffer> back = fill.render(renderer, input, c.channel, normal);
    EXPECT_EQ(back.get(), same) << c.channel;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(same->constantColor[i], c.expected[i]) << c.channel << " " << i;
    renderer.channelFormatOverrides.clear();
  }
  // A picked colour is what the next render gives.
  fill.setColor(5, 0.6f, 0.6f, 0.6f);
  SmartReference<BufferPool::Buffer> picked = fill.render(renderer, nullptr, 5, LayerBlendStage());
  ASSERT_TRUE(picked);
  EXPECT_FLOAT_EQ(picked->constantColor[0], 0.6f);
  EXPECT_FLOAT_EQ(fill.maskValue(), 1.0f);
  fill.setColor(0, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(fill.maskValue(), 0.0f);
}

TEST(FillEffect, ZoneSuffixesNameSparseAndTriPlanarPasses) {
  EXPECT_EQ(std::string(EffectFill::zoneSuffix(true, true)), "(Triplanar, sparse)");
  EXPECT_EQ(std::string(EffectFill::zoneSuffix(true, false)), "(Sparse)");
  EXPECT_EQ(std::string(EffectFill::zoneSuffix(false, true)), "(Triplanar)");
  EXPECT_EQ(std::string(EffectFill::zoneSuffix(false, false)), "");
}

TEST(FillEffect, ProjectionDecidesPositionalDataAndTools) {
  Renderer held;
  EffectFill fill;
  struct Case {
    int32_t mode;
    bool positional;
  } cases[] = {{PROJECTOR_UV, false}, {PROJECTOR_TRIPLANAR, true}, {PROJECTOR_3D, true}, {PROJECTOR_PLANAR, true}};
  for (const Case& c : cases) {
    fill.surface.projector.surfaceMode = c.mode;
    EXPECT_EQ(fill.usesPositionalData(), c.positional) << c.mode;
  }
  // Nothing to drop for a material the fill does not use.
  EXPECT_EQ(fill.refreshMaterial(nullptr, true), 0u);
}

}  // namespace fill_test
