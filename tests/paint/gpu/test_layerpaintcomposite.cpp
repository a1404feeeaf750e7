// The live paint composite on the shared software Vulkan device: direct colour and erase draws
// against the pinned formulas, a material request without a channel leaving its target alone,
// mask painting caching the Mask channel only, an effect change without keep-alive dropping the
// caches until compositing is wanted, and a resized channel retaking its snapshot.
#include <gtest/gtest.h>

#include <cmath>

#include "cpr/pixelformat.h"
#include "gui/gradientdata.h"
#include "image/image.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "material/materialsurface.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/sparsemesh.h"
#include "paintlayerfixture.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace {

using namespace orvo;

class LayerPaintCompositeGpu : public painttest::PaintLayerGpuTest {
 protected:
  void SetUp() override {
    PaintLayerGpuTest::SetUp();
    ASSERT_TRUE(LayerPaintComposite::init());
  }
  void TearDown() override {
    LayerPaintComposite::setEffect(nullptr);
    LayerPaintComposite::setKeepAlive(false);
    LayerPaintComposite::update();
    LayerPaintComposite::shutdown();
    PaintLayerGpuTest::TearDown();
  }
  // A 16 x 16 project with Mask, Albedo and Roughness, one paint layer selected.
  void makeProject() {
    ASSERT_NO_FATAL_FAILURE(makePaintProject(16, (1u << 0) | (1u << 2) | (1u << 6)));
    paint->tools.slot(0).channelMask = 0xFFFFFFu;
  }
  // A 4 x 4 BGRA8 texture of one value (B, G, R, A).
  static SmartReference<TextureResource> flat(uint8_t p_b, uint8_t p_g, uint8_t p_r, uint8_t p_a, bool p_target) {
    ImageDesc desc;
    desc.width = desc.height = 4;
    desc.format = cpr::BGRA8;
    ImageHandle image = createImage(desc);
    uint8_t* texels = image->level(0, 0).data;
    for (int i = 0; i < 16; ++i) {
      texels[4 * i] = p_b, texels[4 * i + 1] = p_g, texels[4 * i + 2] = p_r, texels[4 * i + 3] = p_a;
    }
    cpr::TextureDesc textureDesc;
    textureDesc.renderTarget = p_target ? 1 : 0;
    return createTextureResource(textureDesc, image, TEXTURE_FLAG_SINGLE_LEVEL);
  }
  static std::vector<int> texel(const TextureResource* p_texture) {
    ImageHandle image = LayerPaintSupport::textureToImage(p_texture, true);
    if (!image) return {};
    const uint8_t* t = image->level(0, 0).data + 4 * 5;  // (1, 1)
    return {t[0], t[1], t[2], t[3]};
  }
};

TEST_F(LayerPaintCompositeGpu, DirectDrawsFollowTheColourAndEraseFormulas) {
  SmartReference<TextureResource> existing = flat(100, 100, 100, 200, false);
  SmartReference<TextureResource> stroke = flat(0, 0, 102, 255, false);  // a = 0.4 in red
  ASSERT_TRUE(existing && stroke);
  const double a = 102.0 / 255.0;
  struct Case {
    const char* what;
    int32_t mode;
    uint32_t channelMask;
    std::vector<double> want;  // B, G, R, A
  };
  // Straight alpha: the colours mix by their alpha weights, so paint over half-covered content
  // is not darkened by the content's missing coverage.
  const double below = 200.0 / 255.0 * (1 - a);
  const double paintA = 255 * (below + a);
  const double paintRGB = (100 * below + 255 * a) / (below + a);
  const Case cases[] = {
      {"white paint", 3, 0xFFFFFFu, {paintRGB, paintRGB, paintRGB, paintA}},
      {"erase", 2, 0xFFFFFFu, {100, 100, 100, 200 * (1 - a)}},
      {"material without a channel", 1, 0u, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    SmartReference<TextureResource> target = flat(7, 7, 7, 7, true);
    ASSERT_TRUE(target);
    MaterialSurface material;
    LayerPaintCompositeRequest request;
    request.target = &target->texture();
    request.existing = &existing->texture();
    request.stroke = &stroke->texture();
    request.mode = c.mode;
    request.channelMask = c.channelMask;
    request.material = &material;
    LayerPaintComposite::render(request);
    const std::vector<int> got = texel(target.get());
    ASSERT_EQ(got.size(), 4u) << c.what;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 1.01) << c.what << " component " << k;
  }
}

TEST_F(LayerPaintCompositeGpu, CachesFollowTheTargetAndItsChannels) {
  makeProject();
  // Without keep-alive an effect change drops the caches and stays pending.
  LayerPaintComposite::setKeepAlive(false);
  LayerPaintComposite::setEffect(paint);
  LayerPaintComposite::update();
  EXPECT_EQ(LayerPaintComposite::getSnapshot(2), nullptr);
  LayerPaintComposite::setKeepAlive(true);
  LayerPaintComposite::update();
  // Albedo and Roughness, not the Mask channel nor channels the project leaves off.
  EXPECT_NE(LayerPaintComposite::getSnapshot(2), nullptr);
  EXPECT_NE(LayerPaintComposite::getSnapshot(6), nullptr);
  EXPECT_EQ(LayerPaintComposite::getSnapshot(0), nullptr);
  EXPECT_EQ(LayerPaintComposite::getSnapshot(5), nullptr);
  EXPECT_EQ(LayerPaintComposite::activeChannels(), (1u << 0) | (1u << 2) | (1u << 6));
  // A request sharing no channel draws nothing but keeps the caches.
  LayerPaintCompositeRequest request;
  request.compositeEffect = paint;
  request.mode = 3;
  request.channelMask = 1u << 9;
  LayerPaintComposite::render(request);
  EXPECT_NE(LayerPaintComposite::getSnapshot(2), nullptr);
  // A resized project: the next refresh retakes the snapshot at the channel's new size.
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = 32;
  project->setMapOptions(options);
  LayerPaintComposite::refresh(false);
  const cpr::Texture* resized = LayerPaintComposite::getSnapshot(2);
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->getDesc().width, paint->getChannelTexture(2)->texture().getDesc().width);
  EXPECT_EQ(resized->getDesc().width, 32u);
}

TEST_F(LayerPaintCompositeGpu, MaskPaintingCachesTheMaskChannelOnly) {
  makeProject();
  SmartReference<Layer> mask = project->newEffectLayer(effectTag("PINT"));
  ASSERT_TRUE(mask);
  layer->insertMask(mask, nullptr);
  EffectPaint* maskPaint = dynamic_cast<EffectPaint*>(mask->contentEffect.get());
  ASSERT_NE(maskPaint, nullptr);
  maskPaint->tools.slot(0).channelMask = 0xFFFFFFu;
  LayerPaintComposite::setKeepAlive(true);
  LayerPaintComposite::setEffect(maskPaint);
  LayerPaintComposite::update();
  EXPECT_EQ(LayerPaintComposite::activeChannels(), 1u);
  EXPECT_NE(LayerPaintComposite::getSnapshot(0), nullptr);
  EXPECT_EQ(LayerPaintComposite::getSnapshot(2), nullptr);
}

}  // namespace
