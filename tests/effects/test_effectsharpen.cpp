// The sharpen adjustment on the software Vulkan driver, over paint geometry whose UV islands are
// known: the texels outside the islands take the channel's default before the filter in a copy
// of its own, so the buffer below the layer (which the caller, a cache or another effect may go
// on holding, and which the blend reads as the backing) is left as it was.
#include <gtest/gtest.h>

#include <vector>

#include "cpr/render.h"
#include "effects/effectsharpen.h"
#include "gpufixture.h"
#include "image/image.h"
#include "image/imageops.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerstackevaluation.h"
#include "layers/linkedgbuffer.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

using namespace orvo;

namespace {

constexpr int32_t kSize = 16;

// Paint geometry whose flags mark the texels of x and y in [4, 12) as covered by a triangle.
class SharpenIslandGBuffer : public LinkedGBuffer {
 public:
  SharpenIslandGBuffer() {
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

}  // namespace

namespace {

// The red component of every texel in 0..255.
std::vector<int> reds(const BufferPool::Buffer& p_buffer) {
  std::vector<int> values;
  ImageHandle image = LayerPaintSupport::textureToImage(p_buffer.texture.get(), false);
  if (hasLevels(image) && image->format() != cpr::BGRA8) image = convertImageFormat(image, cpr::BGRA8);
  if (!hasLevels(image)) return values;
  const uint8_t* data = image->level(0, 0).data;
  for (uint32_t i = 0; i < image->width() * image->height(); ++i) values.push_back(data[i * 4 + 2]);
  return values;
}

}  // namespace

class SharpenGpu : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    project = SmartReference<LayerProject>(new LayerProject());
    project->enableChannel(2);
    project->finalizeChannelList();
    layer = SmartReference<Layer>(new Layer());
    project->root->insertChild(layer, nullptr);
    sharpen = new EffectSharpen();
    layer->setContentEffect(SmartReference<Effect>(sharpen));
    project->linkedMeshes.gbuffer = SmartReference<LinkedGBuffer>(new SharpenIslandGBuffer());
    project->linkedMeshesHash = 0x1234;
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

  SmartReference<LayerProject> project;
  SmartReference<Layer> layer;
  EffectSharpen* sharpen = nullptr;
  LayerRenderer renderer;
};

TEST_F(SharpenGpu, TheBufferBelowIsLeftAsItWas) {
  SmartReference<BufferPool::Buffer> below = renderer.acquireChannelBuffer(2);
  ASSERT_TRUE(below && below->hasGpuTexture());
  const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};  // 231 in sRGB
  renderer.fillBuffer(*below, grey);
  // Held as a cache holds its buffer: the pool does not take it back.
  below->returnable = false;
  // At half opacity the result is half the backing, which the blend reads from that same buffer.
  layer->channelOpacity[2] = 0.5f;
  SmartReference<BufferPool::Buffer> result = compositeLayer(renderer, below, *layer, 2, true);
  ASSERT_TRUE(result && result->hasGpuTexture());
  ASSERT_NE(result.get(), below.get());
  const std::vector<int> held = reds(*below);
  const std::vector<int> out = reds(*result);
  ASSERT_EQ(held.size(), size_t(kSize * kSize));
  ASSERT_EQ(out.size(), held.size());
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const int i = y * kSize + x;
      EXPECT_EQ(held[i], 231) << "the buffer below at " << x << "," << y;
      // Inside the island, away from its border, the flat grey sharpens to itself.
      if (x >= 6 && x < 10 && y >= 6 && y < 10) {
        EXPECT_NEAR(out[i], 231, 1) << "inside the island at " << x << "," << y;
      } else if (!SharpenIslandGBuffer::inside(x, y)) {
        // Outside it, half the default (255) over the grey below.
        EXPECT_NEAR(out[i], 243, 2) << "outside the island at " << x << "," << y;
      }
    }
  }
}
