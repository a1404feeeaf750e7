// A layer's pictures keep the map's rows on the software Vulkan driver: a UV fill of a marked
// picture composites to a map holding the picture row for row, and the image Copy Layer puts on
// the clipboard and the texture of the layer's preview pop-up hold the same rows (the pop-up's
// picture is drawn as the row's thumbnail, which is the channel buffer itself).
//
//   picture (rows as the image keeps them)     map, clipboard image, preview pop-up
//   +---+-------+                               the same rows; upside down they had the
//   | 1 |  .6   |  a grey mark in three         mark of 1.0 where the 0.3 is
//   +---+   +---+  corners, 0 elsewhere
//   |.3 |   | 0 |
//   +---+---+---+
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cpr/render.h"
#include "effects/effectfill.h"
#include "gpufixture.h"
#include "image/image.h"
#include "image/imageops.h"
#include "layers/layer.h"
#include "layers/layerpreview.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerstackevaluation.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace layerpicturerows_test {

using namespace orvo;

constexpr uint32_t kSide = 16;

class LayerPictureRowsGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// The picture's grey at a texel of its first level (rows as the image keeps them).
uint8_t markAt(uint32_t p_x, uint32_t p_y) {
  const bool left = p_x < 4, right = p_x >= kSide - 4, first = p_y < 4, last = p_y >= kSide - 4;
  if (first && left) return 255;
  if (first && right) return 153;
  if (last && left) return 77;
  return 0;
}

// The red of every texel of an image as BGRA8, rows in the image's order; empty when there is none.
std::string redRows(ImageHandle p_image) {
  if (!hasLevels(p_image)) return std::string();
  if (p_image->format() != cpr::BGRA8) p_image = convertImageFormat(p_image, cpr::BGRA8);
  if (!hasLevels(p_image)) return std::string();
  const ImageLevel& level = p_image->level(0, 0);
  std::string rows;
  for (uint32_t y = 0; y < level.height; ++y) {
    for (uint32_t x = 0; x < level.width; ++x) {
      const uint8_t red = level.data[(uint64_t(y) * level.width + x) * 4 + 2];
      rows += red > 200 ? 'A' : red > 120 ? 'B' : red > 50 ? 'C' : '.';
    }
    rows += '\n';
  }
  return rows;
}

TEST_F(LayerPictureRowsGpu, ClipboardImageAndPreviewHoldTheMapsRows) {
  ImageDesc desc;
  desc.width = desc.height = kSide;
  ImageHandle picture = createImage(desc);
  ASSERT_TRUE(hasLevels(picture));
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* texel = picture->level(0, 0).data + (uint64_t(y) * kSide + x) * 4;
      texel[0] = texel[1] = texel[2] = markAt(x, y);
      texel[3] = 255;
    }
  const std::string want = redRows(picture);
  SmartReference<TextureResource> texture = createTextureResource(cpr::TextureDesc(), picture, TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(texture && texture->texture().valid());

  SmartReference<LayerProject> project(new LayerProject());
  project->enableChannel(5);
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = int32_t(kSide);
  options.viewportUndersample = 1;
  project->setMapOptions(options);
  project->finalizeChannelList();
  project->cancelUpdates();
  SmartReference<Layer> layer(new Layer());
  EffectFill* fill = new EffectFill();
  fill->surface.projector.surfaceMode = PROJECTOR_UV;
  fill->surface.setChannelTexture(5, texture);
  layer->setContentEffect(SmartReference<Effect>(fill));
  project->root->insertChild(layer, nullptr);

  std::string map;
  {
    LayerRenderer renderer;
    renderer.project = project.get();
    ASSERT_TRUE(renderer.setSize(int32_t(kSide), int32_t(kSide)));
    SmartReference<BufferPool::Buffer> result = compositeLayer(renderer, nullptr, *layer, 5, false);
    ASSERT_TRUE(result && result->hasGpuTexture());
    map = redRows(LayerPaintSupport::textureToImage(result->texture.get(), false));
    renderer.recycleBuffer(result);
    renderer.releaseBuffers();
  }
  EXPECT_EQ(want, map) << "the UV fill's map holds the picture's rows";
  EXPECT_EQ(want, redRows(renderLayerImage(layer.get(), 5))) << "Copy Layer's clipboard image";
  SmartReference<TextureResource> preview = renderLayerPreview(layer.get(), 5, false, LayerPreviewRegion());
  ASSERT_TRUE(preview);
  EXPECT_EQ(want, redRows(LayerPaintSupport::textureToImage(preview.get(), false))) << "the preview pop-up's texture";
  preview = nullptr;
  layer = nullptr;
  project = nullptr;
  texture = nullptr;
}

}  // namespace layerpicturerows_test
