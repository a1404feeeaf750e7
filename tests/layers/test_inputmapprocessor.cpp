// The input-map processor's prepass on the software Vulkan driver: which inputs get a pooled
// blur buffer (and in what format), that the pass's input-map stage then binds the blurred
// texture instead of the slot's own, and that the buffer goes back to the renderer's pool.
#include <gtest/gtest.h>

#include "cpr/render.h"
#include "gpufixture.h"
#include "layers/inputmapprocessor.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

using namespace orvo;

class InputMapProcessorGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
};

namespace {

SmartReference<TextureResource> inputTexture(uint8_t p_format, bool p_srgb, uint16_t p_width, uint16_t p_height) {
  cpr::TextureDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = p_format;
  desc.sRGB = p_srgb ? 1 : 0;
  return createTextureResource(desc, ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
}

}  // namespace

TEST_F(InputMapProcessorGpu, BlurPrepassFeedsTheStageAndReturnsItsBuffer) {
  struct Case {
    uint8_t format;
    bool srgb;
    uint8_t resultFormat;
  };
  // An sRGB colour input cannot be written by compute: its blur is kept linear in the same bits.
  const Case cases[] = {{cpr::R8, false, cpr::R8}, {cpr::BGRA8, true, cpr::BGRA8}, {cpr::RGBA16, false, cpr::RGBA16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    LayerRenderer renderer;
    LayerProject project;
    SmartReference<TextureResource> input = inputTexture(c.format, c.srgb, 40, 24);
    ASSERT_TRUE(input);
    project.setInputMapTexture(INPUT_AO, input);
    InputMapProcessor processor(INPUT_AO, "AO");
    processor.sharpen = -1.0f;
    const cpr::Texture* source = &input->texture();
    ASSERT_TRUE(processor.prepass(renderer, source));
    ASSERT_TRUE(processor.prepassResult && processor.prepassResult->hasGpuTexture());
    const cpr::TextureDesc& blurred = processor.prepassResult->gpuTexture()->getDesc();
    EXPECT_EQ(blurred.width, 40u);
    EXPECT_EQ(blurred.height, 24u);
    EXPECT_EQ(blurred.format, c.resultFormat);
    EXPECT_EQ(blurred.sRGB, 0u);
    LayerRenderPass pass(0, ChannelFormat());
    EXPECT_TRUE(processor.bindStageInput(project, pass));
    EXPECT_EQ(pass.inputMapStage.textures[INPUT_AO], processor.prepassResult->gpuTexture());
    EXPECT_EQ(processor.processedInput(source), processor.prepassResult->gpuTexture());
    processor.releasePrepass(renderer);
    EXPECT_FALSE(processor.prepassResult);
    EXPECT_EQ(renderer.bufferPool.freeCount(), 1u);
    // Without a prepass the slot's own texture is bound.
    EXPECT_TRUE(processor.bindStageInput(project, pass));
    EXPECT_EQ(pass.inputMapStage.textures[INPUT_AO], source);
    processor.prepassShaders.clearVariants();
  }
}

TEST_F(InputMapProcessorGpu, NoPrepassWithoutBlurOrInput) {
  LayerRenderer renderer;
  LayerProject project;
  SmartReference<TextureResource> input = inputTexture(cpr::R8, false, 16, 16);
  ASSERT_TRUE(input);
  InputMapProcessor processor(INPUT_AO, "AO");
  // A sharpen, and no sharpen, read the input itself.
  for (float sharpen : {0.5f, 0.0f}) {
    processor.sharpen = sharpen;
    EXPECT_FALSE(processor.prepass(renderer, &input->texture())) << sharpen;
    EXPECT_FALSE(processor.prepassResult);
  }
  // A blur without input: nothing runs, and an empty slot leaves the stage without a texture.
  processor.sharpen = -1.0f;
  EXPECT_FALSE(processor.prepass(renderer, nullptr));
  LayerRenderPass pass(0, ChannelFormat());
  EXPECT_FALSE(processor.bindStageInput(project, pass));
  EXPECT_EQ(pass.inputMapStage.textures[INPUT_AO], nullptr);
  // A disabled slot counts as no input, whatever texture it holds.
  project.setInputMapTexture(INPUT_AO, input);
  project.setInputMapEnabled(INPUT_AO, false);
  EXPECT_FALSE(processor.bindStageInput(project, pass));
  EXPECT_EQ(renderer.bufferPool.freeCount(), 0u);
  processor.prepassShaders.clearVariants();
}

TEST_F(InputMapProcessorGpu, BlurWhoseShaderIsMissingReadsTheInputItself) {
  LayerRenderer renderer;
  SmartReference<TextureResource> input = inputTexture(cpr::R8, false, 16, 16);
  ASSERT_TRUE(input);
  InputMapProcessor processor(INPUT_AO, "AO");
  processor.sharpen = -0.5f;
  processor.prepassShaders.setComputeShader("data/shader/paint/layer/no-such-prepass.comp");
  processor.prepassShaders.addDefine("BLUR_MODE");
  EXPECT_FALSE(processor.prepass(renderer, &input->texture()));
  EXPECT_FALSE(processor.prepassResult);
  EXPECT_EQ(processor.processedInput(&input->texture()), &input->texture());
  EXPECT_EQ(renderer.bufferPool.freeCount(), 0u);
  processor.prepassShaders.clearVariants();
}
