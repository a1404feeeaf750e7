// The post-processing renderer and the local Laplacian filter on the shared validated device:
// when the post shader is rebuilt, the dither counter and the dirt buffers across frames, and
// the filter's pyramids (sizes, reuse, the ten remap levels).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gpufixture.h"
#include "render/locallaplacianfilter.h"
#include "render/posteffect.h"
#include "render/postrender.h"
#include "resource/resource.h"
#include "resource/shaderresource.h"
#include "cpr/output.h"
#include "cpr/texture.h"

using namespace orvo;

namespace {

class PostRenders : public cprtest::GpuTest {
 protected:
  // The reports are checked before anything is released. The streamed message is evaluated only
  // when the check fails, so reports[0] exists whenever it is read.
  void TearDown() override {
    EXPECT_TRUE(callback.reports.empty()) << "first report: " << callback.reports[0].message;
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// Creates a render target without initial pixels, so the tests that use it look at counters, sizes
// and reuse and not at picture contents.
cpr::Texture target(uint16_t p_width, uint16_t p_height, uint8_t p_format, bool p_loadStore) {
  cpr::TextureDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = p_format;
  desc.renderTarget = 1;
  desc.loadStore = p_loadStore ? 1 : 0;
  cpr::Texture texture;
  EXPECT_TRUE(texture.createWithData(desc, nullptr));
  return texture;
}

// Compares names only; a define's value or parameters play no part.
bool defines(const PostRender& p_post, const std::string& p_name) {
  for (const ShaderDefine& define : p_post.postDefines().defines)
    if (define.name == p_name) return true;
  return false;
}

TEST_F(PostRenders, RebuildsOnlyWhenTheConfigurationChanges) {
  cpr::Texture input = target(8, 8, cpr::RGBA_FLOAT16, true), picture = target(8, 8, cpr::BGRA8, false);
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&picture, nullptr));
  SmartReference<PostRender> post(new PostRender());
  ASSERT_EQ(post->key().toneMap, 0) << "the constructor configures once";

  PostEffect effect;
  effect.toneMap = 3;
  post->render(PostRenderParams(), effect);
  // The effect asks for tone map 3, but the call returns before it configures anything, so the key
  // still holds the constructor's 0.
  EXPECT_EQ(post->key().toneMap, 0) << "a null input does nothing at all";

  PostRenderParams params;
  params.input = &input;
  params.output = &output;
  params.rect[2] = params.rect[3] = 8;
  struct Frame {
    const char* change;
    bool rebuilt;
  } frames[] = {{"", false}, {"toneMap 1", true}, {"", true}, {"bloomColor 1 1 1 2", true}, {"bloomColor 1 1 1 2", false},
                {"bloomColor 1 1 1 2\nsharpen 0.5", true}, {"toneMap 7", true}, {"toneMap 7", false}};
  // Each text is read over defaults and does not add to the one before. The first empty text
  // matches what the constructor configured, so nothing is rebuilt; the second one undoes toneMap
  // 1 and does rebuild. Repeating a text leaves the configuration equal and the shader as it is.
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.change);
    effect.fromString(frame.change);
    post->render(params, effect);
    EXPECT_EQ(post->lastConfigureRebuilt(), frame.rebuilt);
  }
  // The last text names no bloomColor, so the bloom of the earlier frames must be gone from the
  // defines.
  EXPECT_FALSE(defines(*post, "BLOOM"));
  EXPECT_TRUE(post->postDefines().groups.empty()) << "tone map 7 links no tone group";
}

// Under the start-up hold a post renderer whose configuration draws no bloom holds the bloom
// program back; the first configuration with bloom queues it, and the frame draws it.
TEST_F(PostRenders, TheBloomProgramWaitsForTheFirstConfigurationWithBloom) {
  cpr::Texture input = target(8, 8, cpr::RGBA_FLOAT16, true), picture = target(8, 8, cpr::BGRA8, false);
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&picture, nullptr));
  PostRenderParams params;
  params.input = &input;
  params.output = &output;
  params.rect[2] = params.rect[3] = 8;
  // The hold has to start before the renderer is made, because the constructor already configures
  // and would otherwise queue the bloom program.
  holdDeferredShaderCompiles(true);
  SmartReference<PostRender> post(new PostRender());
  PostEffect effect;
  post->render(params, effect);
  EXPECT_EQ(heldShaderCompileCount(), 1u) << "the bloom program is held while no bloom is drawn";
  effect.fromString("bloomColor 1 1 1 2");
  // Configuring alone lets the held program go; the count falls to 0 before any bloom is drawn.
  post->configure(params, effect);
  EXPECT_EQ(heldShaderCompileCount(), 0u);
  // The default effect has no bloom, so an equal result for both calls would mean that the bloom
  // passes were skipped.
  EXPECT_NE(post->renderBloom(input, effect), post->renderBloom(input, PostEffect())) << "the bloom passes draw";
  // The hold is not tied to the renderer's lifetime, so it is lifted here for whatever compiles
  // next. No ASSERT stands between taking and lifting it that could leave the test early.
  holdDeferredShaderCompiles(false);
}

TEST_F(PostRenders, DitherCountsFramesAndRestartsWithTheConfiguration) {
  cpr::Texture input = target(8, 8, cpr::RGBA_FLOAT16, true), picture = target(8, 8, cpr::BGRA8, false);
  cpr::Output output;
  ASSERT_TRUE(output.createFromTexture(&picture, nullptr));
  SmartReference<PostRender> post(new PostRender());
  PostRenderParams params;
  params.input = &input;
  params.output = &output;
  params.rect[2] = params.rect[3] = 8;
  params.dither = true;
  PostEffect effect;
  post->render(params, effect);
  post->render(params, effect);
  // This must stop the test on null, since the next check dereferences the pointer.
  ASSERT_NE(post->dither(), nullptr);
  EXPECT_EQ(post->dither()->frame(), 2u);
  // Sharpening is part of the configuration, so this change forces a rebuild. The rebuilding frame
  // is itself counted, hence 1 and not 0 afterwards.
  effect.sharpen = 0.5f;
  post->render(params, effect);
  EXPECT_EQ(post->dither()->frame(), 1u) << "a rebuild starts the counter again";
  params.dither = false;
  post->render(params, effect);
  EXPECT_EQ(post->dither(), nullptr);

  effect.filmGrainMode = 2;
  effect.filmGrainDirtIntensity = 1.0f;
  post->render(params, effect);
  EXPECT_TRUE(post->hasDirtBuffers());
  EXPECT_GT(post->lastGrainFrame().dirtCount, 0);
  effect.filmGrainMode = 0;
  post->render(params, effect);
  EXPECT_FALSE(post->hasDirtBuffers()) << "grain off destroys the instance buffers";
}

// Lists the width or the height of each level, from the largest level down.
std::vector<uint32_t> sizes(const LocalLaplacianFilter::Pyramid& p_pyramid, bool p_width) {
  std::vector<uint32_t> result;
  for (const cpr::Texture& level : p_pyramid.levels)
    result.push_back(p_width ? level.getDesc().width : level.getDesc().height);
  return result;
}

TEST_F(PostRenders, LaplacianPyramidsFollowTheImageSize) {
  SmartReference<LocalLaplacianFilter> filter(new LocalLaplacianFilter());
  // The remap levels run from 0 at index 0 to 1 at index 9; the upper end is computed in floating
  // point and gets a tolerance.
  EXPECT_FLOAT_EQ(filter->levels()[0], 0.0f);
  EXPECT_NEAR(filter->levels()[9], 1.0f, 1e-6f);

  cpr::Texture large = target(1920, 1080, cpr::RGBA_FLOAT16, true);
  filter->resize(large);
  // Each level halves the one before and rounds down, never below 1, until both sides are 1: 15
  // gives 7, then 3, then 1. The longer side sets the count, so 1920 gives 11 levels, and the
  // height of 1080 reaches 1 at the last of them.
  EXPECT_EQ(sizes(filter->gaussianPyramid(), true),
            (std::vector<uint32_t>{1920, 960, 480, 240, 120, 60, 30, 15, 7, 3, 1}));
  EXPECT_EQ(sizes(filter->gaussianPyramid(), false),
            (std::vector<uint32_t>{1080, 540, 270, 135, 67, 33, 16, 8, 4, 2, 1}));

  PostEffect effect;
  effect.clarity = 0.5f;
  cpr::Texture small = target(16, 8, cpr::RGBA_FLOAT16, true);
  filter->apply(effect, &small);
  // One evaluation for each of the ten remap levels.
  EXPECT_EQ(filter->lastEvaluateCount(), 10u);
  const VkImage first = filter->outputPyramid().levels[0].getVulkanImage();
  filter->apply(effect, &small);
  EXPECT_EQ(filter->outputPyramid().levels[0].getVulkanImage(), first) << "the same size reuses the textures";
  // 16 by 8 halves through 8 by 4, 4 by 2 and 2 by 1 to 1 by 1, which makes five levels; the four
  // below the top are the blurred ones.
  EXPECT_EQ(filter->outputPyramid().levelCount(), 5u);
  EXPECT_EQ(filter->blur().scratchCount(), 4u) << "one blur scratch per blurred level";

  // A viewport dragged through many sizes keeps the blur's scratch of the last size only.
  for (uint32_t width = 17; width < 24; ++width) {
    // The texture dies at the end of each pass, so the filter cannot count on an earlier input
    // still being there.
    cpr::Texture resized = target(width, 9, cpr::RGBA_FLOAT16, true);
    filter->apply(effect, &resized);
  }
  // Widths 17 to 23 also give five levels and so four scratches. Keeping those of each size would
  // make the count grow with every step.
  EXPECT_EQ(filter->blur().scratchCount(), 4u);

  // The smallest image has a single level and nothing below it to blur, which the filter must
  // accept.
  cpr::Texture single = target(1, 1, cpr::RGBA_FLOAT16, true);
  filter->apply(effect, &single);
  EXPECT_EQ(filter->outputPyramid().levelCount(), 1u);
  filter->apply(effect, nullptr);  // nothing to do
}

}  // namespace
