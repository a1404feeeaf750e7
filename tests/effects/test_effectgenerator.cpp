// The generator base on the software device: an occlusion layer reads its project's AO slot,
// and a temporary override texture held for that slot is read in the slot's place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cpr/render.h"
#include "effects/effectocclusion.h"
#include "gpufixture.h"
#include "gui/gradientdata.h"
#include "image/image.h"
#include "image/imageops.h"
#include "imagefile/imagefile.h"
#include "layers/compositetrace.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace effectgenerator_test {

using namespace orvo;

constexpr uint32_t kSide = 8;

ImageHandle greyImage(uint8_t p_value) {
  ImageDesc desc;
  desc.width = kSide;
  desc.height = kSide;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  ImageLevel& level = image->level(0, 0);
  // Every fourth byte is alpha and stays 255; the three colour bytes before it take the grey
  // value.
  for (uint64_t i = 0; i < level.byteSize; ++i) level.data[i] = (i % 4 == 3) ? 255 : p_value;
  return image;
}

class GeneratorGpu : public cprtest::GpuTest {
 protected:
  // The output is unset and the pass resources are dropped before the general release, and the
  // device goes last with the base fixture.
  void TearDown() override {
    releaseSharedGradientTextures();
    cpr::Render::setOutput(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// The red value of the layer's Roughness at the texture's centre, or -1 without a result.
int renderedRoughness(Effect& r_effect) {
  LayerRenderer renderer;
  renderer.setSize(kSide, kSide);
  // Nothing lies below the layer and the blend stage is the default one, so the result is the
  // effect's own output for channel 5.
  SmartReference<BufferPool::Buffer> out = r_effect.render(renderer, nullptr, 5, LayerBlendStage());
  if (!out || !out->hasGpuTexture()) return -1;
  // The pixels are captured before the buffer returns to the pool, where a later render could take
  // and overwrite it.
  TraceImage traced = captureTraceImage(out);
  renderer.recycleBuffer(out);
  ImageHandle image = traced.present() ? convertImageFormat(traced.image, cpr::BGRA8) : nullptr;
  if (!hasLevels(image)) return -1;
  const ImageLevel& level = image->level(0, 0);
  // Red is byte 2 of a BGRA texel. For a side of 8 the centre is row 4, column 4: (4 * 8 + 4) * 4
  // + 2 = 146.
  return level.data[((kSide / 2) * kSide + kSide / 2) * 4 + 2];
}

TEST_F(GeneratorGpu, AnOverrideTextureIsReadInPlaceOfTheSlotsMap) {
  // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
  // literal pointer.
  char folder[] = "/tmp/kv_generator_XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string grey = std::string(folder) + "/ao.png";
  ASSERT_TRUE(saveImageFile(greyImage(128), grey.c_str()));

  SmartReference<LayerProject> project(new LayerProject());
  project->enableChannel(5);
  project->finalizeChannelList();
  project->cancelUpdates();
  SmartReference<Layer> layer(new Layer());
  // The layer's reference owns the effect; this plain pointer is valid only until the layer goes.
  EffectOcclusion* occlusion = new EffectOcclusion();
  layer->setContentEffect(SmartReference<Effect>(occlusion));
  project->root->insertChild(layer, nullptr);

  EXPECT_EQ(renderedRoughness(*occlusion), 0) << "no map: opaque black";
  ASSERT_TRUE(project->setInputMapFile(0, grey));
  EXPECT_NEAR(renderedRoughness(*occlusion), 128, 2) << "the slot's grey map";
  cpr::TextureDesc desc;
  desc.width = kSide;
  desc.height = kSide;
  desc.format = cpr::BGRA8;
  // Index 0 is the same slot that setInputMapFile filled above. White against the file's 128 shows
  // which of the two was read.
  project->inputOverrides[0] = createTextureResource(desc, greyImage(255), 0);
  ASSERT_TRUE(project->inputOverrides[0]);
  EXPECT_GE(renderedRoughness(*occlusion), 253) << "the white override in the slot's place";
  project->releaseInputMapOverrides();
  EXPECT_NEAR(renderedRoughness(*occlusion), 128, 2) << "the slot's own map again";
  // The layer and project drop their textures here, before TearDown releases the resources and the
  // device.
  layer = nullptr;
  project = nullptr;
  std::filesystem::remove_all(folder);
}

}  // namespace effectgenerator_test
