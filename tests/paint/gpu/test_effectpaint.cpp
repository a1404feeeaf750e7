// The paint effect's channel forms on the shared software Vulkan device: coverage after a change
// and after syncing, the resize to the project's channel size, a format change between colour
// and grey, a mask layer's tool slots and the effect interface's fixed answers.
#include <gtest/gtest.h>

#include <cstring>

#include "cpr/render.h"
#include "image/image.h"
#include "layers/bufferpool.h"
#include "layers/effectfactory.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "gui/gradientdata.h"
#include "layers/sparseimage.h"
#include "layers/sparsetexturearray.h"
#include "paint/effectpaint.h"
#include "paint/sparsemesh.h"
#include "paintlayerfixture.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace {

using namespace orvo;

class EffectPaintGpu : public painttest::PaintLayerGpuTest {
 protected:
  void SetUp() override {
    PaintLayerGpuTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(makePaintProject(256));
  }
  // Channel 3 from a 256 x 256 BGRA8 picture holding one opaque block at rows and columns 0-7.
  void paintCorner() {
    ImageDesc desc;
    desc.width = desc.height = 256;
    desc.format = cpr::BGRA8;
    ImageHandle image = createImage(desc);
    std::memset(image->level(0, 0).data, 0, image->level(0, 0).byteSize);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) std::memset(image->level(0, 0).data + (y * 256 + x) * 4, 200, 4);
    BufferPool::Description description;
    description.width = description.height = 256;
    description.format = ChannelFormat(cpr::BGRA8, false);
    SmartReference<BufferPool::Buffer> buffer(new BufferPool::Buffer(description, false));
    cpr::TextureDesc texture;
    texture.width = texture.height = 256;
    texture.format = cpr::BGRA8;
    buffer->texture = createTextureResource(texture, image, TEXTURE_FLAG_SINGLE_LEVEL);
    ASSERT_TRUE(buffer->texture);
    paint->setChannelFromBuffer(3, buffer.get());
  }
};

TEST_F(EffectPaintGpu, ChangedChannelIsFullUntilSyncedThenSparseAndTiled) {
  EXPECT_FALSE(paint->hasContent(3)) << "a new paint effect holds nothing";
  paintCorner();
  ASSERT_TRUE(paint->getChannelTexture(3));
  EXPECT_TRUE(paint->surfaces[3].coverage.isFull()) << "a changed channel counts as fully covered";
  paint->syncImages();
  const LayerCoverage& coverage = paint->surfaces[3].coverage;
  ASSERT_TRUE(coverage.sparse);
  // The block's chunk (128 texels: 8 x 8 sectors) holds content. Image row 0 is sector row 15,
  // so the chunk covers sector rows 8-15 of columns 0-7.
  EXPECT_FLOAT_EQ(coverage.coverage, 0.25f);
  EXPECT_NE(coverage.sectors[240], 0);
  EXPECT_EQ(coverage.sectors[0], 0);
  paint->endPainting();
  EXPECT_FALSE(paint->getChannelTexture(3)) << "an idle sparse channel is held as tiles";
  EXPECT_TRUE(paint->contents[3].sparseArray.isValid());
  paint->beginPainting();
  ASSERT_TRUE(paint->getChannelTexture(3));
  ImageHandle back = LayerPaintSupport::textureToImage(paint->getChannelTexture(3).get(), true);
  ASSERT_TRUE(hasLevels(back));
  EXPECT_EQ(back->level(0, 0).data[0], 200) << "the tiles come back into the same texels";
  EXPECT_EQ(back->level(0, 0).data[(8 * 256 + 8) * 4], 0);
}

TEST_F(EffectPaintGpu, ResizingTheProjectResizesTheChannels) {
  paintCorner();
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = 512;
  project->setMapOptions(options);
  ASSERT_TRUE(paint->getChannelTexture(3));
  EXPECT_EQ(paint->channelDesc(3).width, 512);
  EXPECT_EQ(paint->channelDesc(3).height, 512);
}

// A channel switched between a colour and a grey format keeps where it is painted: grey paint
// holds grey and coverage, so the block stays over an unpainted rest both ways.
TEST_F(EffectPaintGpu, FormatChangesKeepTheCoverage) {
  paintCorner();
  const struct {
    int code;
    uint32_t format;
  } steps[] = {{4, cpr::RG16}, {0, cpr::BGRA8}, {5, cpr::RG8}, {1, cpr::BGRA8}};
  for (const auto& step : steps) {
    ProjectMapOptions options = project->mapOptions;
    options.formats[3] = step.code;
    project->setMapOptions(options);
    paint->beginPainting();
    ASSERT_TRUE(paint->getChannelTexture(3)) << "code " << step.code;
    ImageHandle back = LayerPaintSupport::textureToImage(paint->getChannelTexture(3).get(), true);
    ASSERT_TRUE(hasLevels(back));
    ASSERT_EQ(back->format(), step.format) << "code " << step.code;
    const ImageLevel& level = back->level(0, 0);
    const size_t texel = level.byteSize / (256 * 256);
    // Grey and alpha at texel (x, y) scaled to 0-255, whatever the format's width.
    auto read = [&](int p_x, int p_y, int p_component) {
      const uint8_t* p = level.data + (size_t(p_y) * 256 + size_t(p_x)) * texel;
      if (step.format == cpr::RG16) {
        uint16_t v;
        std::memcpy(&v, p + 2 * p_component, 2);
        return int(v) * 255 / 65535;
      }
      if (step.format == cpr::RG8) return int(p[p_component]);
      return int(p[p_component == 0 ? 2 : 3]);  // BGRA: red, alpha
    };
    EXPECT_NEAR(read(3, 3, 0), 200, 1) << "code " << step.code << ": the block's grey";
    EXPECT_NEAR(read(3, 3, 1), 200, 1) << "code " << step.code << ": the block's coverage";
    EXPECT_EQ(read(100, 100, 1), 0) << "code " << step.code << ": the unpainted rest stays unpainted";
    paint->endPainting();
  }
}

TEST_F(EffectPaintGpu, MaskRoleAndFixedAnswers) {
  SmartReference<Effect> mask = createEffect(effectTag("PINT"), layer.get());
  layer->setMaskBaseEffect(mask);
  auto* maskPaint = dynamic_cast<EffectPaint*>(mask.get());
  ASSERT_NE(maskPaint, nullptr);
  maskPaint->updateMaskState();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(maskPaint->tools.slot(i).channelMask, 1u) << "slot " << i;
  EXPECT_EQ(paint->tools.slot(0).channelMask, 0xFFFFFFu) << "the content effect keeps every channel";
  EXPECT_EQ(paint->refreshMaterial(nullptr, true), 0u);
  EXPECT_EQ(paint->typeTag(), effectTag("PINT"));
  EXPECT_EQ(paint->displayName(), "Paint");
  EXPECT_FALSE(paint->contentTexture(30)) << "no channel above 23";
}

}  // namespace
