// The paint G-buffer on the software Vulkan driver: refused sizes, eviction to CPU copies and
// restoration (byte for byte, implicit on use, a second eviction doing nothing), and the layer
// renderer's padding through it: texels within the padding take an island texel's value, the
// rest keep their own.
//
//   32 x 32 texture, one UV island over [0.25, 0.75]^2 (16 x 16 texels):
//   +--------------------------------+
//   |        padding band (4)        |
//   |      +----------------+        |
//   |      |     island     |        |
//   |      +----------------+        |
//   +--------------------------------+
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "paintsupport/layerpaintsupport.h"
#include "image/image.h"
#include "layers/fullcompositor.h"
#include "layers/layerproject.h"
#include "material/materialcreate.h"
#include "mesh/meshnormals.h"
#include "mesh/objfixture.h"
#include "paint/gbuffer.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

using namespace orvo;

namespace {

constexpr const char* kQuad =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.25\nvt 0.75 0.25\nvt 0.75 0.75\nvt 0.25 0.75\nvn 0 0 1\n"
    "usemtl M\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";

std::vector<uint8_t> bytesOf(const SmartReference<TextureResource>& p_texture) {
  ImageHandle image = LayerPaintSupport::textureToImageRows(p_texture.get());
  if (!hasLevels(image)) return {};
  const ImageLevel& level = image->level(0, 0);
  return std::vector<uint8_t>(level.data, level.data + level.byteSize);
}

}  // namespace

class GBufferGpu : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = SmartReference<Scene>(new Scene(false));
    ObjFixture fixture;
    std::string error;
    ASSERT_TRUE(parseObjFixture(kQuad, fixture, error)) << error;
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    ASSERT_TRUE(object->setMesh(fixture.mesh, 0));
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub, false);
    sub->setup(createMaterial("M", nullptr, true), 0, fixture.mesh->numIndices(), 0, 0);
    scene->root->addChild(object, true);
    subMeshes = {sub.get()};
  }
  void TearDown() override {
    subMeshes.clear();
    scene = nullptr;
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  SmartReference<GBuffer> make(uint32_t p_width, uint32_t p_height) {
    const float center[4] = {0.5f, 0.5f, 0.0f, 0.0f}, extent[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    return GBuffer::create(subMeshes, center, extent, p_width, p_height);
  }

  SmartReference<Scene> scene;
  PaintSubMeshList subMeshes;
};

TEST_F(GBufferGpu, RefusedSizes) {
  EXPECT_FALSE(make(0, 16));
  EXPECT_FALSE(make(16, 0));
  EXPECT_FALSE(make(0x8001, 16));
  EXPECT_FALSE(GBuffer::create({}, nullptr, nullptr, 16, 16));
  // Within the format's limit but beyond the device's largest texture: refused with a message.
  const uint32_t beyond = cpr::Render::getPlatformInfo().maxTextureSize + 1;
  if (beyond <= GBuffer::kMaxSize) {
    const uint32_t mark = logEntryCount();
    EXPECT_FALSE(make(beyond, 16));
    LogEntry entry;
    ASSERT_TRUE(getLogEntry(mark, entry));
    EXPECT_NE(std::string(entry.text).find("gbuffer size " + std::to_string(beyond) + "x16 is not supported"),
              std::string::npos);
  }
}

TEST_F(GBufferGpu, EvictionRestoresTheSameContents) {
  SmartReference<GBuffer> gbuffer = make(32, 32);
  ASSERT_TRUE(gbuffer);
  ASSERT_TRUE(gbuffer->isValid());
  EXPECT_EQ(gbuffer->getPaddingLUT().skirtSize, 4u);
  EXPECT_FLOAT_EQ(gbuffer->islandCoverage(), 256.0f / 1024.0f);
  ASSERT_TRUE(gbuffer->refreshGBufferSamples(nullptr, 4.0f, false));
  gbuffer->releaseSkirtSDFBuffer();
  const std::vector<uint8_t> normals = bytesOf(gbuffer->normalTangent), flags = bytesOf(gbuffer->flagsTexture);
  const std::vector<float> sdf = gbuffer->getPaddingLUT().skirtSDF;
  ASSERT_FALSE(normals.empty());

  gbuffer->moveToCPU();
  EXPECT_TRUE(gbuffer->isEvicted());
  EXPECT_FALSE(gbuffer->normalTangent);
  EXPECT_FALSE(gbuffer->getPaddingLUT().rasterIslandPixelsBuffer.valid());
  EXPECT_TRUE(gbuffer->isValid()) << "eviction alone keeps the G-buffer valid";
  gbuffer->moveToCPU();  // a second eviction has nothing to read back
  EXPECT_TRUE(gbuffer->isEvicted());

  // Use restores implicitly and leaves it restored, with the same contents.
  EXPECT_TRUE(gbuffer->getRasterSkirtIndexMap());
  EXPECT_FALSE(gbuffer->isEvicted());
  EXPECT_EQ(bytesOf(gbuffer->normalTangent), normals);
  EXPECT_EQ(bytesOf(gbuffer->flagsTexture), flags);
  EXPECT_TRUE(gbuffer->getPaddingLUT().rasterSkirtPixelsBuffer.valid());
  gbuffer->moveToGPU();  // live: nothing happens
  // A refresh after a restoration writes the same as before.
  ASSERT_TRUE(gbuffer->refreshGBufferSamples(nullptr, 4.0f, false));
  EXPECT_EQ(bytesOf(gbuffer->flagsTexture), flags);
  EXPECT_EQ(gbuffer->getPaddingLUT().skirtSDF, sdf);
}

TEST_F(GBufferGpu, LayerPaddingFillsTheBandFromTheIslands) {
  SmartReference<GBuffer> gbuffer = make(32, 32);
  ASSERT_TRUE(gbuffer && gbuffer->isValid());
  gbuffer->refreshGBufferSamples(nullptr, 4.0f, false);
  gbuffer->releaseSkirtSDFBuffer();
  ImageHandle flagImage = LayerPaintSupport::textureToImageRows(gbuffer->flagsTexture.get());
  ASSERT_TRUE(hasLevels(flagImage));

  SmartReference<LayerProject> project(new LayerProject());
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = 32;
  options.viewportUndersample = 1;
  project->setMapOptions(options);
  options = project->mapOptions;  // a size change scales the padding: set it afterwards
  options.paddingSize = 4;
  project->setMapOptions(options);
  project->linkedMeshes.gbuffer = SmartReference<LinkedGBuffer>(gbuffer.get());
  gbuffer->moveToCPU();  // the pass restores it for itself and evicts it again
  FullCompositor compositor(project.get());
  compositor.resize(32, 32);
  LayerRenderer& renderer = compositor.renderer;
  renderer.project = project.get();

  // A source where every texel is different: x in red, y in green.
  ImageDesc desc;
  desc.width = desc.height = 32;
  desc.format = cpr::BGRA8;
  ImageHandle pattern = createImage(desc);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      uint8_t* texel = pattern->level(0, 0).data + 4 * (y * 32 + x);
      texel[0] = 0, texel[1] = uint8_t(8 * y), texel[2] = uint8_t(8 * x), texel[3] = 255;
    }
  cpr::TextureDesc textureDesc;
  SmartReference<TextureResource> texture = createTextureResource(textureDesc, pattern, TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(texture);
  const ChannelFormat format(cpr::BGRA8, false);
  SmartReference<BufferPool::Buffer> source = renderer.acquireSizedBuffer(format, 32, 32);
  SmartReference<BufferPool::Buffer> target = renderer.acquireSizedBuffer(format, 32, 32);
  ASSERT_TRUE(source && target && source->hasGpuTexture());
  renderer.copyTexture(*source, &texture->texture(), format, 0.0f, 0.0f);
  renderer.applyPadding(*target, *source, nullptr, nullptr);
  EXPECT_TRUE(gbuffer->isEvicted());

  std::vector<uint8_t> in(32 * 32 * 4), out(32 * 32 * 4);
  {
    cpr::Output output;
    ASSERT_TRUE(output.createFromTexture(source->gpuTexture(), nullptr));
    cpr::Render::setOutput(&output);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(in.data(), cpr::Rect{0, 0, 32, 32}, 0));
    ASSERT_TRUE(output.createFromTexture(target->gpuTexture(), nullptr));
    cpr::Render::setOutput(&output);
    ASSERT_TRUE(cpr::Render::copyOutputToMemory(out.data(), cpr::Rect{0, 0, 32, 32}, 0));
    cpr::Render::setOutput(nullptr);
  }
  // Read-backs come bottom row first, as the flags image keeps them too.
  const uint8_t* flagRows = flagImage->level(0, 0).data;
  int padded = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int i = y * 32 + x;
      const uint8_t flag = flagRows[i];
      const uint8_t* got = &out[4 * i];
      if (flag != 128) {
        EXPECT_EQ(std::memcmp(got, &in[4 * i], 4), 0) << "texel " << x << "," << y << " flag " << int(flag);
        continue;
      }
      // A padded texel shows an island texel of the source, near it.
      bool found = false;
      for (int k = 0; k < 32 * 32 && !found; ++k)
        if (flagRows[k] == 255 && std::memcmp(got, &in[4 * k], 4) == 0)
          found = std::hypot(double(k % 32 - x), double(k / 32 - y)) <= 6.0;
      EXPECT_TRUE(found) << "padded texel " << x << "," << y << " got " << int(got[0]) << " " << int(got[1]) << " "
                         << int(got[2]) << " own " << int(in[4 * i + 1]) << " " << int(in[4 * i + 2]);
      ++padded;
    }
  }
  EXPECT_GT(padded, 16 * 4 * 3);
  renderer.recycleBuffer(source);
  renderer.recycleBuffer(target);
  project->linkedMeshes.gbuffer = nullptr;
}

TEST_F(GBufferGpu, ProjectKeepsFourGBuffersAndEvictsAllButFullAndPreview) {
  installLinkedGBuffers();
  SmartReference<LayerProject> project(new LayerProject());
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = 64;
  options.viewportUndersample = 1;
  project->setMapOptions(options);
  options = project->mapOptions;
  options.previewUndersample = 2;
  options.paddingSize = 8;
  project->setMapOptions(options);
  project->owner = scene->root.get();
  project->materialNames = {"M"};
  project->updateLinkedMeshes();
  ASSERT_EQ(project->linkedMeshes.meshes.size(), 1u);
  const struct {
    int32_t divisor;
    uint32_t size;
    bool evicted;
  } cases[] = {{1, 64, false}, {2, 32, false}, {4, 16, true}, {8, 8, true}};
  for (const auto& c : cases) {
    LinkedGBuffer* gbuffer = project->gbufferForDivisor(c.divisor);
    ASSERT_TRUE(gbuffer) << "divisor " << c.divisor;
    EXPECT_EQ(gbuffer->getWidth(), c.size);
    EXPECT_EQ(gbuffer->isEvicted(), c.evicted) << "divisor " << c.divisor;
  }
  EXPECT_TRUE(project->hasValidGBuffer());
  EXPECT_EQ(project->gbufferOfSize(16, 16), project->gbufferForDivisor(4));
  // Nothing changed: the same G-buffers stay.
  LinkedGBuffer* full = project->gbufferForDivisor(1);
  project->updateLinkedMeshes();
  EXPECT_EQ(project->gbufferForDivisor(1), full);

  // A new preview divisor: its G-buffer comes back, the previous one is evicted; a padding
  // change refreshes every G-buffer and leaves the evicted ones evicted.
  options = project->mapOptions;
  options.previewUndersample = 4;
  options.paddingSize = 2;
  project->setMapOptions(options);
  EXPECT_FALSE(project->gbufferForDivisor(4)->isEvicted());
  EXPECT_TRUE(project->gbufferForDivisor(2)->isEvicted());
  EXPECT_TRUE(project->gbufferForDivisor(8)->isEvicted());
  EXPECT_FALSE(project->gbufferForDivisor(1)->isEvicted());

  // No linked meshes left: all four are released.
  project->materialNames.clear();
  project->updateLinkedMeshes();
  for (int32_t divisor : {1, 2, 4, 8}) EXPECT_FALSE(project->gbufferForDivisor(divisor));
  setLinkedGBufferMaker(nullptr);
}
