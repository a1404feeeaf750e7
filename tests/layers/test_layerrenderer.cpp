// The buffer pool and the layer renderer on the software Vulkan driver: reuse across channel
// formats that share a texture, byte accounting, allocate and strip, the renderer's size and
// buffer rules, fills of textureless buffers, and a layer shader that fails to compile (its
// draw is skipped with one message).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gpufixture.h"
#include "layers/bufferpool.h"
#include "layers/layerrenderer.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

class LayerRendererGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
};

BufferPool::Description description(int32_t p_size, uint8_t p_code) {
  BufferPool::Description d;
  d.width = d.height = p_size;
  d.format = ChannelFormat(p_code, false);
  return d;
}

uint32_t linesSince(uint32_t p_mark, const std::string& p_text) {
  uint32_t count = 0;
  LogEntry entry;
  for (uint32_t i = p_mark; getLogEntry(i, entry); ++i)
    if (std::string(entry.text).find(p_text) != std::string::npos) ++count;
  return count;
}

}  // namespace

TEST_F(LayerRendererGpu, PoolReuseAndAccounting) {
  BufferPool pool;
  const int64_t bytes = BufferPool::liveBytes();
  SmartReference<BufferPool::Buffer> a = pool.acquire(description(32, cpr::RGBA16));
  ASSERT_TRUE(a->hasGpuTexture());
  EXPECT_EQ(a->byteSize(), 32u * 32u * 8u);
  EXPECT_EQ(BufferPool::liveBytes(), bytes + 32 * 32 * 8);
  BufferPool::Buffer* first = a.get();
  EXPECT_TRUE(pool.recycle(a));
  EXPECT_TRUE(pool.recycle(SmartReference<BufferPool::Buffer>(first)));
  EXPECT_EQ(pool.freeCount(), 1u);
  // A request differing only in the left-handed flag gets the free buffer, with that flag.
  BufferPool::Description leftHanded = description(32, cpr::RGBA16);
  leftHanded.format.leftHandedNormals = true;
  SmartReference<BufferPool::Buffer> b = pool.acquire(leftHanded);
  EXPECT_EQ(b.get(), first);
  EXPECT_TRUE(b->description.format.leftHandedNormals);
  // Held buffers and constant buffers are refused.
  b->returnable = false;
  EXPECT_FALSE(pool.recycle(b));
  EXPECT_FALSE(pool.recycle(SmartReference<BufferPool::Buffer>(new BufferPool::Buffer(ChannelFormat(), 1, 1, 1, 1))));
  EXPECT_FALSE(pool.recycle(SmartReference<BufferPool::Buffer>()));
  // Allocate leaves a textured buffer alone; strip releases its bytes.
  b->allocate(8, 8);
  EXPECT_EQ(b->width(), 32);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  b->stripToConstant(grey);
  EXPECT_FALSE(b->hasGpuTexture());
  EXPECT_EQ(b->byteSize(), 0u);
  EXPECT_FLOAT_EQ(b->constantColor[0], 0.5f);
  b = nullptr;
  EXPECT_EQ(BufferPool::liveBytes(), bytes);
}

TEST_F(LayerRendererGpu, RefusedSizesGiveConstantBuffers) {
  BufferPool pool;
  const uint32_t mark = logEntryCount();
  const float fallback[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int32_t size : {0, 20000}) {
    BufferPool::Description d = description(16, cpr::BGRA8);
    d.width = size;
    SmartReference<BufferPool::Buffer> buffer = pool.acquire(d, fallback);
    EXPECT_FALSE(buffer->hasGpuTexture());
    EXPECT_FLOAT_EQ(buffer->constantColor[3], 0.4f);
  }
  EXPECT_EQ(linesSince(mark, "layer buffer 20000x16 is not supported"), 1u);
  EXPECT_EQ(linesSince(mark, "layer buffer 0x16 is not supported"), 1u);
}

TEST_F(LayerRendererGpu, RendererSizeSolidBuffersAndFills) {
  LayerRenderer renderer;
  EXPECT_FALSE(renderer.setSize(4096, 4096));
  ASSERT_TRUE(renderer.setSize(16, 16));
  SmartReference<BufferPool::Buffer> buffer = renderer.acquireChannelBuffer(16);
  ASSERT_TRUE(renderer.recycleBuffer(buffer));
  EXPECT_FALSE(buffer);
  EXPECT_FALSE(renderer.setSize(16, 16));
  EXPECT_EQ(renderer.bufferPool.freeCount(), 1u);
  EXPECT_TRUE(renderer.setSize(32, 16));
  EXPECT_EQ(renderer.bufferPool.freeCount(), 0u);

  SmartReference<BufferPool::Buffer> one = LayerRenderer::makeSolidBuffer(ChannelFormat(cpr::R8, false), 0.2f, 0.5f, 0.7f, 0.9f);
  SmartReference<BufferPool::Buffer> two = LayerRenderer::makeSolidBuffer(ChannelFormat(cpr::RG8, false), 0.2f, 0.5f, 0.7f, 0.9f);
  EXPECT_FLOAT_EQ(one->constantColor[1], 1.0f);
  EXPECT_FLOAT_EQ(two->constantColor[1], 0.9f);
  EXPECT_FALSE(renderer.recycleBuffer(one));
  EXPECT_TRUE(one);
  const float red[4] = {1, 0, 0, 1};
  renderer.fillBuffer(*one, red);
  EXPECT_FLOAT_EQ(one->constantColor[1], 0.0f);
  EXPECT_EQ(renderer.fillCount, 1);

  renderer.setFlag(3);
  EXPECT_EQ(renderer.flags, 0u);
  renderer.setSize(15, 4096);
  EXPECT_FALSE(renderer.isDefaultState());
  EXPECT_TRUE(callback.reports.empty());
}

TEST_F(LayerRendererGpu, BrokenShaderSkipsTheDrawWithOneMessage) {
  LayerRenderer renderer;
  renderer.setSize(16, 16);
  renderer.compositeLibrary = LayerShaderLibrary("data/shader/paint/layer/layerrendercomposite.vert",
                                                 "data/shader/paint/layer/no-such-file.frag");
  SmartReference<BufferPool::Buffer> target = renderer.acquireChannelBuffer(16);
  LayerRenderPass pass(16, target->description.format);
  const uint32_t mark = logEntryCount();
  EXPECT_FALSE(renderer.compositeTexture(*target, target->gpuTexture(), pass));
  EXPECT_FALSE(renderer.compositeTexture(*target, target->gpuTexture(), pass));
  EXPECT_EQ(linesSince(mark, "layer shader data/shader/paint/layer/no-such-file.frag failed: "), 1u);
  renderer.recycleBuffer(target);
}

namespace {

// Texel (x, y) of a four-channel 16-bit buffer, first component (the copy has the last row first).
float firstComponent(BufferPool::Buffer& r_buffer, int32_t p_x, int32_t p_y, std::vector<uint16_t>& r_cache) {
  if (r_cache.empty()) {
    r_cache.resize(size_t(r_buffer.width()) * r_buffer.height() * 4);
    cpr::Render::setOutput(&r_buffer.colorOutput);
    cpr::Rect rect;
    rect.width = r_buffer.width();
    rect.height = r_buffer.height();
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(r_cache.data(), rect, 0));
    cpr::Render::setOutput(nullptr);
  }
  const size_t row = size_t(r_buffer.height() - 1 - p_y);
  return float(r_cache[(row * r_buffer.width() + p_x) * 4]) / 65535.0f;
}

}  // namespace

// Sparse composites touch only the occupied tiles, drawn (17 tiles: a batch of 16 and one of 1)
// or dispatched through the tile table, with and without padding.
TEST_F(LayerRendererGpu, SparseCompositesTouchOnlyOccupiedTiles) {
  LayerRenderer renderer;
  renderer.setSize(64, 64);
  const ChannelFormat format(cpr::RGBA16, false);
  SparseData_t<16, 16> coverage = SparseData_t<16, 16>::emptyCoverage();
  coverage.mapHash = 2;
  coverage.sparse = true;
  coverage.bounds[2] = coverage.bounds[3] = 1.0f;
  for (int t = 0; t < 17; ++t) coverage.sectors[t * 3] = 1;  // tiles 0, 3, ... 48 (row 3, column 0)
  const float black[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  struct Case {
    bool compute;
    int32_t padding;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 0}, Case{true, 4}}) {
    SCOPED_TRACE(c.compute ? (c.padding ? "compute, padded" : "compute") : "raster");
    SmartReference<BufferPool::Buffer> source = renderer.acquireBuffer(format);
    SmartReference<BufferPool::Buffer> target = renderer.acquireBuffer(format);
    renderer.fillBuffer(*source, white);
    renderer.fillBuffer(*target, black);
    LayerRenderPass pass(16, format);
    pass.coverage = coverage;
    pass.sparse = true;
    pass.compute = c.compute;
    pass.sparsePadding = c.padding;
    pass.sectorWidth = pass.sectorHeight = 4;
    if (c.padding) {
      // The padded pass is an effect's own: its shader is made current by the caller.
      ASSERT_TRUE(renderer.bindTarget(*target, 1));
      cpr::Shader* shader = renderer.compositeLibrary.readyShader(LayerShaderLibrary::Permutation(pass, 0));
      ASSERT_NE(shader, nullptr);
      cpr::Render::setShader(shader);
      cpr::Render::setTexture("tTexture", source->gpuTexture());
      renderer.renderPass(pass);
      cpr::Render::setShader(nullptr);
    } else {
      renderer.clearStatistics();
      ASSERT_TRUE(renderer.compositeTexture(*target, source->gpuTexture(), pass, &pass.coverage));
      if (!c.compute) {
        EXPECT_EQ(renderer.primitivesDrawn, 17u);  // a batch of 16 tiles and one of 1
        EXPECT_EQ(renderer.primitivesFull, 1u);
      }
    }
    std::vector<uint16_t> texels;
    EXPECT_FLOAT_EQ(firstComponent(*target, 0, 0, texels), 1.0f);    // tile 0
    EXPECT_FLOAT_EQ(firstComponent(*target, 13, 2, texels), 1.0f);   // tile 3
    EXPECT_FLOAT_EQ(firstComponent(*target, 1, 13, texels), 1.0f);   // tile 48
    EXPECT_FLOAT_EQ(firstComponent(*target, 30, 30, texels), 0.0f);  // far from every tile
    // Padding grows each tile by 8 texels; without it the neighbour stays untouched.
    EXPECT_FLOAT_EQ(firstComponent(*target, 4, 0, texels), c.padding ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(firstComponent(*target, 40, 40, texels), 0.0f);
    // A coverage of zero width draws nothing.
    LayerRenderPass none(pass);
    none.coverage.bounds[2] = 0.0f;
    renderer.fillBuffer(*target, black);
    ASSERT_TRUE(renderer.bindTarget(*target, LayerRenderer::targetMode(none)));
    cpr::Shader* shader = renderer.compositeLibrary.readyShader(LayerShaderLibrary::Permutation(none, 0));
    ASSERT_NE(shader, nullptr);
    cpr::Render::setShader(shader);
    cpr::Render::setTexture("tTexture", source->gpuTexture());
    renderer.renderPass(none);
    cpr::Render::setShader(nullptr);
    texels.clear();
    EXPECT_FLOAT_EQ(firstComponent(*target, 0, 0, texels), 0.0f);
    renderer.recycleBuffer(source);
    renderer.recycleBuffer(target);
  }
  EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
}

// Copies convert channel counts (one channel in, grey out), take one texel at an offset for a
// 1 x 1 target, mask, and preview constants and one-channel buffers as grey display values.
TEST_F(LayerRendererGpu, CopiesMasksAndPreviews) {
  LayerRenderer renderer;
  renderer.setSize(16, 16);
  const ChannelFormat rgba(cpr::RGBA16, false), one(cpr::R16, false);
  SmartReference<BufferPool::Buffer> grey = renderer.acquireBuffer(one);
  const float value[4] = {0.25f, 0, 0, 1};
  renderer.fillBuffer(*grey, value);
  SmartReference<BufferPool::Buffer> wide = renderer.acquireBuffer(rgba);
  renderer.copyBuffer(*wide, *grey);
  std::vector<uint16_t> texels;
  EXPECT_NEAR(firstComponent(*wide, 3, 3, texels), 0.25f, 1e-4f);
  EXPECT_NEAR(texels[2] / 65535.0f, 0.25f, 1e-4f);  // blue of the last row's first texel
  EXPECT_NEAR(texels[3] / 65535.0f, 1.0f, 1e-4f);

  // A 1 x 1 target reads the source at the offset: the right half of a split source.
  SmartReference<BufferPool::Buffer> split = renderer.acquireBuffer(rgba);
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  renderer.fillBuffer(*split, black);
  SmartReference<BufferPool::Buffer> right = renderer.acquireSizedBuffer(rgba, 8, 16);
  renderer.fillBuffer(*right, white);
  renderer.copyBuffer(*split, *right, 0.5f, 0.0f);  // shader copy: sizes differ
  SmartReference<BufferPool::Buffer> point = renderer.acquireSizedBuffer(rgba, 1, 1);
  renderer.copyBuffer(*point, *split, 0.75f, 0.5f);
  texels.clear();
  EXPECT_NEAR(firstComponent(*point, 0, 0, texels), 1.0f, 1e-4f);

  // Masked copy of a constant: the colour times the mask.
  SmartReference<BufferPool::Buffer> mask = renderer.acquireBuffer(one);
  const float half[4] = {0.5f, 0, 0, 1};
  renderer.fillBuffer(*mask, half);
  SmartReference<BufferPool::Buffer> solid = LayerRenderer::makeSolidBuffer(rgba, 0.8f, 0.4f, 0.2f, 1.0f);
  renderer.copyMasked(*wide, *solid, mask->gpuTexture());
  texels.clear();
  EXPECT_NEAR(firstComponent(*wide, 5, 5, texels), 0.4f, 1e-3f);

  // Previews: display values of a one-channel buffer are grey; a colour converted to linear.
  SmartReference<BufferPool::Buffer> display = renderer.acquireBuffer(rgba);
  renderer.previewBuffer(display->colorOutput, *grey, true);
  texels.clear();
  EXPECT_NEAR(firstComponent(*display, 2, 2, texels), 0.25f, 1.0f / 255.0f);
  EXPECT_NEAR(texels[1] / 65535.0f, 0.25f, 1.0f / 255.0f);
  const float srgbHalf[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  renderer.previewColor(display->colorOutput, srgbHalf, rgba, true);
  texels.clear();
  EXPECT_NEAR(firstComponent(*display, 2, 2, texels), 0.214f, 2.0f / 255.0f);
  EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
}

// An input map composited through a pass: an AO map's grey replaces the target, and a flat
// normal map stays (0.5, 0.5, 1) after unpacking, normalising and packing.
TEST_F(LayerRendererGpu, InputMapsCompositeUnpacked) {
  LayerRenderer renderer;
  renderer.setSize(16, 16);
  const ChannelFormat rgba(cpr::RGBA16, false);
  SmartReference<BufferPool::Buffer> ao = renderer.acquireBuffer(ChannelFormat(cpr::R16, false));
  const float grey[4] = {0.3f, 0, 0, 1};
  renderer.fillBuffer(*ao, grey);
  SmartReference<BufferPool::Buffer> target = renderer.acquireBuffer(rgba);
  LayerInputMap map;
  map.enabled = true;
  map.texture = ao->gpuTexture();
  map.pixelFormat = cpr::R16;
  for (bool compute : {false, true}) {
    LayerRenderPass pass(16, rgba);
    pass.compute = compute;
    ASSERT_TRUE(renderer.compositeInputMap(*target, 0, pass, map, 0));
    std::vector<uint16_t> texels;
    EXPECT_NEAR(firstComponent(*target, 4, 4, texels), 0.3f, 1e-3f) << compute;
    EXPECT_NEAR(texels[1] / 65535.0f, 0.3f, 1e-3f);
  }
  SmartReference<BufferPool::Buffer> normal = renderer.acquireBuffer(rgba);
  const float flat[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  renderer.fillBuffer(*normal, flat);
  map.texture = normal->gpuTexture();
  map.pixelFormat = cpr::RGBA16;
  LayerRenderPass pass(1, rgba);
  ASSERT_TRUE(renderer.compositeInputMap(*target, 2, pass, map, 1));
  EXPECT_NE(pass.inputMapStage.textures[2], nullptr);
  std::vector<uint16_t> texels;
  EXPECT_NEAR(firstComponent(*target, 1, 1, texels), 0.5f, 2e-3f);
  EXPECT_NEAR(texels[1] / 65535.0f, 0.5f, 2e-3f);
  EXPECT_NEAR(texels[2] / 65535.0f, 1.0f, 2e-3f);
  EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
}

// A pass rasterised in place writes its target through load/store while drawing into the
// scratch target; reading its own backing that way blends onto what the target held.
TEST_F(LayerRendererGpu, RasterInPlaceWritesTheTarget) {
  LayerRenderer renderer;
  renderer.setSize(16, 16);
  const ChannelFormat rgba(cpr::RGBA16, false);
  SmartReference<BufferPool::Buffer> source = renderer.acquireBuffer(rgba);
  SmartReference<BufferPool::Buffer> target = renderer.acquireBuffer(rgba);
  const float layer[4] = {1.0f, 1.0f, 1.0f, 1.0f}, below[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  renderer.fillBuffer(*source, layer);
  renderer.fillBuffer(*target, below);
  LayerRenderPass pass(16, rgba);
  pass.rasterInPlace = true;
  pass.blendStage.setBlendMode(0);
  pass.blendStage.backingLoadStore = true;
  pass.blendStage.opacity = 0.5f;
  EXPECT_EQ(LayerRenderer::targetMode(pass), 2);
  ASSERT_TRUE(renderer.compositeTexture(*target, source->gpuTexture(), pass));
  cpr::Render::setOutput(nullptr);
  std::vector<uint16_t> texels;
  EXPECT_NEAR(firstComponent(*target, 7, 7, texels), 0.6f, 1e-3f);
  ASSERT_TRUE(renderer.inPlaceScratchTexture);
  EXPECT_EQ(renderer.inPlaceScratchTexture->texture().getDesc().format, cpr::R8);
  EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
}

// Aimed at one texel of a 4 x 4 map, as the colour sampler aims its 1 x 1 target, a colour pass
// covers the target, and a composite and an input map's composite, drawn or computed, read the
// map's texel there (texel (x, y) holds (x + 4y) / 16, rows from the first), wherever that texel is.
//
//   v 0    +--+--+--+--+
//          |  |  |  |  |
//   v 3/8  +--+--[x]+--+   (u, v) = (5/8, 3/8): texel (2, 1)
//          ...
TEST_F(LayerRendererGpu, AimedPassesDrawTheTexelOfTheMap) {
  const ChannelFormat rgba(cpr::RGBA16, false);
  std::vector<uint16_t> map(4 * 4 * 4, 65535), grey(4 * 4);
  for (int i = 0; i < 16; ++i) map[size_t(i) * 4] = grey[size_t(i)] = uint16_t(i * 65535 / 16);
  cpr::TextureDesc desc;
  desc.width = desc.height = 4;
  desc.format = cpr::RGBA16;
  cpr::Texture source, ao;
  ASSERT_TRUE(source.createWithData(desc, map.data()));
  desc.format = cpr::R16;
  ASSERT_TRUE(ao.createWithData(desc, grey.data()));
  LayerInputMap input;
  input.enabled = true;
  input.texture = &ao;
  input.pixelFormat = cpr::R16;
  LayerRenderer renderer;
  renderer.setSize(1, 1);
  struct Aim {
    float u, v;
  };
  for (const Aim& aim : {Aim{0.625f, 0.375f}, Aim{0.125f, 0.875f}, Aim{0.5f, 0.5f}})
    for (bool compute : {false, true}) {
      SCOPED_TRACE(std::to_string(aim.u) + ", " + std::to_string(aim.v) + (compute ? " computed" : " drawn"));
      renderer.setViewportScaleBias(4.0f, 4.0f, -(2.0f * aim.u - 1.0f) * 4.0f, -(2.0f * aim.v - 1.0f) * 4.0f);
      const int texel = int(aim.u * 4.0f) + 4 * int(aim.v * 4.0f);
      SmartReference<BufferPool::Buffer> target = renderer.acquireBuffer(rgba);
      const float cleared[4] = {0.9f, 0.9f, 0.9f, 1.0f}, colour[4] = {0.3f, 0.3f, 0.3f, 1.0f};
      renderer.fillBuffer(*target, cleared);
      LayerRenderPass pass(16, rgba);
      pass.compute = compute;
      ASSERT_TRUE(renderer.fillPassColor(*target, colour, pass));
      std::vector<uint16_t> texels;
      EXPECT_NEAR(firstComponent(*target, 0, 0, texels), 0.3f, 1e-3f) << "the colour pass";
      renderer.fillBuffer(*target, cleared);
      ASSERT_TRUE(renderer.compositeTexture(*target, &source, pass, nullptr));
      texels.clear();
      EXPECT_NEAR(firstComponent(*target, 0, 0, texels), float(texel) / 16.0f, 1e-3f) << "the composite";
      renderer.fillBuffer(*target, cleared);
      ASSERT_TRUE(renderer.compositeInputMap(*target, 0, pass, input, 0));
      texels.clear();
      EXPECT_NEAR(firstComponent(*target, 0, 0, texels), float(texel) / 16.0f, 1e-3f) << "the input map";
      renderer.recycleBuffer(target);
    }
  EXPECT_TRUE(callback.reports.empty()) << (callback.reports.empty() ? "" : callback.reports[0].message);
}
