// Mask evaluation on the software Vulkan driver: the UV islands of the project's paint geometry
// cut the mask (what lies outside them is masked out, what lies inside is kept), a mask cached
// before the islands were known is not taken for one cut to them, a buffer the mask base hands
// on while someone else holds it is copied before it is cut, a base that does not produce the
// Mask channel gives no mask, a layer preview leaves a cached constant mask as it was, and an
// edit of the mask of a layer whose Mask-channel opacity is 0 is seen; a project made current
// evaluates its masks at its viewport size; a layer's thumbnails are textures that the mask
// evaluation and the project's thumbnail render draw into.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpr/render.h"
#include "gpufixture.h"
#include "image/image.h"
#include "image/imageops.h"
#include "layers/compositor.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerblendstage.h"
#include "layers/layerpreview.h"
#include "layers/layerrenderer.h"
#include "layers/layerstackevaluation.h"
#include "layers/linkedgbuffer.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

using namespace orvo;

namespace {

constexpr int32_t kSize = 16;

// Paint geometry whose flags mark the texels of x and y in [4, 12) as covered by a triangle.
class IslandGBuffer : public LinkedGBuffer {
 public:
  IslandGBuffer() {
    ImageDesc desc;
    desc.width = desc.height = kSize;
    desc.format = uint8_t(cpr::R8);
    ImageHandle image = createImage(desc);
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) image->level(0, 0).data[y * kSize + x] = inside(x, y) ? 255 : 0;
    cpr::TextureDesc texture;
    texture.width = texture.height = uint16_t(kSize);
    texture.format = uint8_t(cpr::R8);
    flags = createTextureResource(texture, image, TEXTURE_FLAG_SINGLE_LEVEL);
  }
  static bool inside(int32_t p_x, int32_t p_y) { return p_x >= 4 && p_x < 12 && p_y >= 4 && p_y < 12; }

  bool isValid() const override { return bool(flags); }
  bool refreshGBufferSamples(const LayerProject*, float, bool) override { return false; }
  bool releaseSkirtSDFBuffer() override { return false; }
  void moveToCPU() override {}
  void moveToGPU() override {}
  bool isEvicted() const override { return false; }
  uint32_t getWidth() const override { return kSize; }
  uint32_t getHeight() const override { return kSize; }
  float islandCoverage() const override { return 0.25f; }
  void reportMemory(ProjectMemoryReport&) const override {}
  bool bindPaddingPass() override { return false; }
  uint32_t skirtPixelCount() const override { return 0; }
  void bind() override { cpr::Render::setTexture("tGBufferFlags", &flags->texture()); }
  void bindPaddingLUT() override {}
  bool bindSurfaceTables() override { return false; }

  SmartReference<TextureResource> flags;
};

// A mask base that hands on a buffer it keeps itself.
class HeldBufferEffect : public Effect {
 public:
  EffectType typeTag() const override { return effectTag("BASE"); }
  std::string displayName() const override { return "Held"; }
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input, int,
                                            const LayerBlendStage&) override {
    if (p_input) r_renderer.recycleBuffer(p_input);
    return held;
  }
  SmartReference<BufferPool::Buffer> held;
};

class MaskEvaluationGpu : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    project = SmartReference<LayerProject>(new LayerProject());
    layer = SmartReference<Layer>(new Layer());
    project->root->insertChild(layer, nullptr);
    layer->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("FILL"))));
    project->cancelUpdates();
    renderer.project = project.get();
    ASSERT_TRUE(renderer.setSize(kSize, kSize));
  }
  void TearDown() override {
    renderer.releaseBuffers();
    layer = nullptr;
    project = nullptr;
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  // A mask layer of one grey value (over the white base the first mask layer brings).
  void addGreyMask(float p_value) {
    SmartReference<Layer> mask(new Layer());
    auto* fill = new ConstantEffectStandIn(effectTag("FILL"));
    fill->setColor(0, p_value, p_value, p_value, 1.0f);
    mask->setContentEffect(SmartReference<Effect>(fill));
    layer->insertMask(mask, nullptr);
  }
  void installIslands() {
    project->linkedMeshes.gbuffer = SmartReference<LinkedGBuffer>(new IslandGBuffer());
    project->linkedMeshesHash = 0x1234;
  }

  SmartReference<LayerProject> project;
  SmartReference<Layer> layer;
  LayerRenderer renderer;
};

// The first component of every texel in 0..255, rows as the read-back gives them (the island
// is symmetric, so their order does not matter here).
std::vector<int> firstComponents(const BufferPool::Buffer& p_buffer) {
  std::vector<int> values;
  ImageHandle image = LayerPaintSupport::textureToImage(p_buffer.texture.get(), false);
  if (hasLevels(image) && image->format() != cpr::BGRA8) image = convertImageFormat(image, cpr::BGRA8);
  if (!hasLevels(image)) return values;
  const uint8_t* data = image->level(0, 0).data;
  for (uint32_t i = 0; i < image->width() * image->height(); ++i) values.push_back(data[i * 4 + 2]);
  return values;
}

}  // namespace

TEST_F(MaskEvaluationGpu, TheUVIslandsCutTheMask) {
  addGreyMask(0.6f);
  // Without paint geometry the mask is the mask layer's value everywhere.
  SmartReference<BufferPool::Buffer> plain = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(plain && plain->hasGpuTexture());
  const std::vector<int> before = firstComponents(*plain);
  ASSERT_EQ(before.size(), size_t(kSize * kSize));
  EXPECT_NEAR(before[0], 153, 1);
  plain = nullptr;

  // With it, the mask cached a moment ago is not taken: outside the islands it is 0, inside as
  // it was.
  installIslands();
  SmartReference<BufferPool::Buffer> cut = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(cut && cut->hasGpuTexture());
  const std::vector<int> after = firstComponents(*cut);
  ASSERT_EQ(after.size(), before.size());
  int outside = 0, inside = 0;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const int i = y * kSize + x;
      if (IslandGBuffer::inside(x, y)) {
        EXPECT_EQ(after[i], before[i]) << "inside the island at " << x << "," << y;
        ++inside;
      } else {
        EXPECT_EQ(after[i], 0) << "outside the island at " << x << "," << y;
        ++outside;
      }
    }
  }
  EXPECT_EQ(inside, 64);
  EXPECT_EQ(outside, 192);
  // The same mask again is the cached one.
  SmartReference<BufferPool::Buffer> again = evaluateLayerMask(renderer, *layer, false);
  EXPECT_EQ(again.get(), cut.get());
}

TEST_F(MaskEvaluationGpu, ABufferTheBaseKeepsIsCopiedBeforeItIsCut) {
  installIslands();
  auto* base = new HeldBufferEffect();
  base->held = renderer.acquireChannelBuffer(0);
  ASSERT_TRUE(base->held && base->held->hasGpuTexture());
  const float one[4] = {1, 1, 1, 1};
  renderer.fillBuffer(*base->held, one);
  layer->setMaskBaseEffect(SmartReference<Effect>(base));
  SmartReference<BufferPool::Buffer> mask = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(mask && mask->hasGpuTexture());
  EXPECT_NE(mask.get(), base->held.get());
  const std::vector<int> cut = firstComponents(*mask);
  const std::vector<int> held = firstComponents(*base->held);
  ASSERT_EQ(cut.size(), size_t(kSize * kSize));
  ASSERT_EQ(held.size(), cut.size());
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const int i = y * kSize + x;
      EXPECT_EQ(cut[i], IslandGBuffer::inside(x, y) ? 255 : 0) << x << "," << y;
      EXPECT_EQ(held[i], 255) << "the base's own buffer at " << x << "," << y;
    }
  }
}

TEST_F(MaskEvaluationGpu, ABaseWithoutTheMaskChannelGivesNoMask) {
  auto* base = new ConstantEffectStandIn(effectTag("BASE"));
  base->setColor(0, 0.25f, 0.25f, 0.25f, 1.0f);
  layer->setMaskBaseEffect(SmartReference<Effect>(base));
  SmartReference<BufferPool::Buffer> mask = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(mask);
  EXPECT_FLOAT_EQ(mask->constantColor[0], 0.25f);
  mask = nullptr;
  // Off for the Mask channel, the base is not drawn: with no mask layers nothing is left, and
  // the layer shows unmasked.
  base->channelBits &= ~1u;
  layer->resetMaskCache();
  EXPECT_FALSE(evaluateLayerMask(renderer, *layer, false));
}

TEST_F(MaskEvaluationGpu, APreviewLeavesTheCachedConstantMaskAsItWas) {
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = kSize;
  options.viewportUndersample = 1;
  project->setMapOptions(options);
  auto* base = new ConstantEffectStandIn(effectTag("BASE"));
  base->setColor(0, 0.5f, 0.5f, 0.5f, 1.0f);
  layer->setMaskBaseEffect(SmartReference<Effect>(base));
  SmartReference<BufferPool::Buffer> mask = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(mask && !mask->hasGpuTexture());
  mask = nullptr;
  EXPECT_TRUE(renderLayerPreview(layer.get(), 0, false, LayerPreviewRegion()));
  mask = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(mask);
  float value = LayerBlendStage::maskCoverage(mask->constantColor);
  if (mask->hasGpuTexture()) {
    const std::vector<int> texels = firstComponents(*mask);
    ASSERT_FALSE(texels.empty());
    value *= float(texels[0]) / 255.0f;
  }
  EXPECT_NEAR(value, 0.5f, 0.01f) << "the mask the layer is blended by";
}

TEST_F(MaskEvaluationGpu, AnEditedMaskIsEvaluatedAgainWhateverTheMaskChannelOpacity) {
  project->enableChannel(2);
  project->finalizeChannelList();
  addGreyMask(0.6f);
  layer->channelOpacity[0] = 0.0f;
  SmartReference<BufferPool::Buffer> mask = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(mask && mask->hasGpuTexture());
  EXPECT_NEAR(firstComponents(*mask)[0], 153, 1);
  mask = nullptr;
  const uint64_t albedo = project->channelHash(2);
  static_cast<ConstantEffectStandIn*>(layer->masks[0]->contentEffect.get())->setColor(0, 0.2f, 0.2f, 0.2f, 1.0f);
  EXPECT_NE(project->channelHash(2), albedo) << "Albedo is composited again";
  mask = evaluateLayerMask(renderer, *layer, false);
  ASSERT_TRUE(mask && mask->hasGpuTexture());
  EXPECT_NEAR(firstComponents(*mask)[0], 51, 1) << "the mask after its layer was edited";
}

// A project made current evaluates its masks at its own viewport size, not at the size the
// compositor starts with (4096 x 4096): the mask cached then is the one its channels use.
TEST_F(MaskEvaluationGpu, AnActivatedProjectEvaluatesItsMasksAtItsViewportSize) {
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = 64;
  options.viewportUndersample = 1;
  project->setMapOptions(options);
  addGreyMask(0.6f);
  project->cancelUpdates();
  ASSERT_TRUE(project->gbuffersStale);
  project->activate();
  ASSERT_TRUE(layer->cachedMask && layer->cachedMask->hasGpuTexture());
  EXPECT_EQ(layer->cachedMask->width(), 64);
  EXPECT_EQ(layer->cachedMask->height(), 64);
  EXPECT_EQ(project->viewportCompositor()->renderer.width, 64);
}

// The thumbnails a project makes for its layers are textures: evaluating a layer's mask draws it
// into the mask thumbnail the layer's row shows, and the project's thumbnail render draws the
// content into the content thumbnail (they were texels in memory only, which nothing drew into,
// so the rows showed no pictures).
TEST_F(MaskEvaluationGpu, ALayersThumbnailsAreTexturesTheMaskIsDrawnInto) {
  SmartReference<Layer> group = project->newGroupLayer();
  ASSERT_TRUE(group && group->contentThumbnail && group->maskThumbnail);
  EXPECT_TRUE(group->contentThumbnail->hasGpuTexture());
  EXPECT_TRUE(group->maskThumbnail->hasGpuTexture());
  layer->allocateThumbnails(project->thumbnailDesc);
  addGreyMask(0.6f);
  ASSERT_TRUE(layer->maskThumbnail && layer->maskThumbnail->hasGpuTexture());
  SmartReference<BufferPool::Buffer> mask = evaluateLayerMask(renderer, *layer, true);
  ASSERT_TRUE(mask);
  const std::vector<int> thumb = firstComponents(*layer->maskThumbnail);
  ASSERT_EQ(thumb.size(), size_t(128 * 128));
  for (int value : thumb) ASSERT_NEAR(value, 153, 1) << "the grey mask in its thumbnail";
  mask = nullptr;
  // The project's thumbnail render draws the layer's content into its content thumbnail.
  project->enableChannel(2);
  project->finalizeChannelList();
  project->activeChannel = 2;
  static_cast<ConstantEffectStandIn*>(layer->contentEffect.get())->setColor(2, 0.4f, 0.4f, 0.4f, 1.0f);
  project->renderLayerThumbnails(0, true);
  const std::vector<int> content = firstComponents(*layer->contentThumbnail);
  ASSERT_EQ(content.size(), size_t(128 * 128));
  // 0.4 in the sRGB Albedo map is 0.133 in the linear thumbnail.
  for (int value : content) ASSERT_NEAR(value, 34, 2) << "the fill in its content thumbnail";
}
