// The paint effect's channel forms on the shared software Vulkan device: coverage after a change
// and after syncing, the resize to the project's channel size, a format change between colour
// and grey, a mask layer's tool slots and the effect interface's fixed answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  // A paint buffer holding a 256 x 256 BGRA8 picture.
  static SmartReference<BufferPool::Buffer> bufferOf(const ImageHandle& p_image) {
    BufferPool::Description description;
    description.width = description.height = 256;
    description.format = ChannelFormat(cpr::BGRA8, false);
    SmartReference<BufferPool::Buffer> buffer(new BufferPool::Buffer(description, false));
    cpr::TextureDesc texture;
    texture.width = texture.height = 256;
    texture.format = cpr::BGRA8;
    buffer->texture = createTextureResource(texture, p_image, TEXTURE_FLAG_SINGLE_LEVEL);
    return buffer;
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
    SmartReference<BufferPool::Buffer> buffer = bufferOf(image);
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

// A soft white spot over unpainted (empty, black) texels keeps its white when the project is
// resized up or down: the filtered edge texels take their colour from the painted texels only,
// so the spot flattened over black is white x coverage, as an alpha-weighted resample gives it.
TEST_F(EffectPaintGpu, ResizingKeepsTheColourOfSoftEdges) {
  for (const int side : {512, 128}) {
    ImageDesc desc;
    desc.width = desc.height = 256;
    desc.format = cpr::BGRA8;
    ImageHandle image = createImage(desc);
    uint8_t* texels = image->level(0, 0).data;
    std::memset(texels, 0, image->level(0, 0).byteSize);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const double d = std::hypot(x + 0.5 - 128.0, y + 0.5 - 128.0);
        const int a = int(std::lround(std::clamp((48.0 - d) / 8.0, 0.0, 1.0) * 255.0));
        if (a > 0) texels[(y * 256 + x) * 4 + 0] = texels[(y * 256 + x) * 4 + 1] = texels[(y * 256 + x) * 4 + 2] = 255;
        texels[(y * 256 + x) * 4 + 3] = uint8_t(a);
      }
    SmartReference<BufferPool::Buffer> buffer = bufferOf(image);
    ASSERT_TRUE(buffer->texture);
    ProjectMapOptions options = project->mapOptions;
    options.projectWidth = options.projectHeight = 256;
    project->setMapOptions(options);
    paint->setChannelFromBuffer(3, buffer.get());
    options.projectWidth = options.projectHeight = side;
    project->setMapOptions(options);
    paint->beginPainting();
    ASSERT_TRUE(paint->getChannelTexture(3)) << side;
    ASSERT_EQ(paint->channelDesc(3).width, side);
    ImageHandle back = LayerPaintSupport::textureToImage(paint->getChannelTexture(3).get(), true);
    ASSERT_TRUE(hasLevels(back)) << side;
    ASSERT_EQ(back->format(), cpr::BGRA8);
    const uint8_t* out = back->level(0, 0).data;
    int soft = 0, darkest = 255;
    for (int i = 0; i < side * side; ++i) {
      const uint8_t* t = out + size_t(i) * 4;
      if (t[3] == 0 || t[3] == 255) continue;
      ++soft;
      darkest = std::min({darkest, int(t[0]), int(t[1]), int(t[2])});
    }
    // Halved, each texel is the coverage-weighted mean of its 2 x 2 source texels (Pillow's box
    // resample of RGBA): over black that is the mean of colour x coverage.
    int worst = 0;
    for (int y = 0; side == 128 && y < side; ++y)
      for (int x = 0; x < side; ++x) {
        double expected = 0.0;
        for (int k = 0; k < 4; ++k) {
          const uint8_t* s = texels + ((2 * y + (k >> 1)) * 256 + 2 * x + (k & 1)) * 4;
          expected += s[2] * s[3] / 255.0 / 4.0;
        }
        const uint8_t* t = out + (size_t(y) * side + x) * 4;
        worst = std::max(worst, int(std::lround(std::abs(t[2] * t[3] / 255.0 - expected))));
      }
    EXPECT_LE(worst, 1) << "halved, the spot over black differs from the weighted mean by " << worst << "/255";
    EXPECT_GT(soft, side) << side << ": the resized spot keeps a soft edge";
    EXPECT_GE(darkest, 254) << side << ": a soft edge texel took on the unpainted texels' black";
    paint->endPainting();
  }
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
