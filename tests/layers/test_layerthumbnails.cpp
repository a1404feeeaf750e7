// What the thumbnail walk asks of the renderer, per layer and channel; a mask layer of one value
// shows it in grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerthumbnails.h"

using namespace orvo;

namespace {

// Records each call as a line; effects render to a textured buffer.
class RecordingRenderer : public LayerThumbnailRenderer {
 public:
  SmartReference<BufferPool::Buffer> renderEffectAlone(Effect& r_effect, int p_channel, int p_mode, float p_opacity) override {
    calls.push_back("render " + r_effect.owner->name + " ch" + std::to_string(p_channel) + " mode" + std::to_string(p_mode) +
                    (p_opacity == 1.0f ? " full" : " partial"));
    BufferPool::Description description;
    description.width = description.height = 4;
    SmartReference<BufferPool::Buffer> buffer = BufferPool::create(description);
    buffer->allocate();
    return buffer;
  }
  void copyTexture(const BufferPool::Buffer&, BufferPool::Buffer&, bool p_convert) override {
    calls.push_back(std::string("copy") + (p_convert ? " convert" : ""));
  }
  void recycleBuffer(SmartReference<BufferPool::Buffer>& r_buffer) override {
    calls.push_back("recycle");
    r_buffer.release();
  }
  void fillBuffer(BufferPool::Buffer&, const float p_rgba[4]) override {
    calls.push_back("fill " + std::to_string(p_rgba[0]).substr(0, 4));
  }
  const BufferPool::Buffer* defaultBuffer(int) override {
    calls.push_back("default");
    return &fallback;
  }
  void compositeMaskStack(Layer& r_layer) override { calls.push_back("mask stack " + r_layer.name); }
  void releaseInputMapTextures() override { calls.push_back("release inputs"); }

  BufferPool::Buffer fallback{BufferPool::Description{}};
  std::vector<std::string> calls;
};

}  // namespace

TEST(LayerThumbnails, ContentPerChannelMaskBasesAndHiddenMasks) {
  SmartReference<LayerProject> project(new LayerProject());
  SmartReference<Layer> fill(new Layer()), hidden(new Layer());
  fill->name = "Fill";
  hidden->name = "Hidden";
  project->root->insertChild(fill, nullptr);
  project->root->insertChild(hidden, nullptr);
  fill->setContentEffect(createEffect(effectTag("FILL"), fill.get()));
  fill->setMaskBaseEffect(createEffect(effectTag("BASE"), fill.get()));
  dynamic_cast<ConstantEffectStandIn*>(fill->maskBaseEffect.get())->setColor(0, 0.25f, 0, 0, 1);
  hidden->visible = false;
  BufferPool::Description thumbnails;
  thumbnails.width = thumbnails.height = 128;
  project->root->allocateThumbnails(thumbnails);

  RecordingRenderer albedo;
  renderLayerThumbnails(albedo, *project->root, 2);
  EXPECT_EQ((std::vector<std::string>{"render Fill ch2 mode4 full", "copy", "recycle", "release inputs"}), albedo.calls)
      << "a colour channel copies without conversion";

  RecordingRenderer roughness;
  fill->channelMask &= ~(1u << 5);
  renderLayerThumbnails(roughness, *project->root, 5);
  EXPECT_EQ((std::vector<std::string>{"default", "fill 0.00", "release inputs"}), roughness.calls)
      << "a cleared channel bit shows the default buffer";

  RecordingRenderer mask;
  renderLayerThumbnails(mask, *project->root, 0);
  EXPECT_EQ((std::vector<std::string>{"fill 0.25", "mask stack Hidden", "release inputs"}), mask.calls)
      << "channel 0: the flat mask base as grey, the hidden layer's stack composited";
}

// A mask layer whose content renders to one value shows that value in grey: the Mask channel's
// constant holds the value first and its coverage after it (a black fill mask is (0, 1, 1, 1)),
// which filled in as it stands made the row's picture cyan.
TEST(LayerThumbnails, AConstantMaskLayerShowsItsValueInGrey) {
  struct ConstantRenderer : RecordingRenderer {
    SmartReference<BufferPool::Buffer> renderEffectAlone(Effect&, int, int, float) override {
      SmartReference<BufferPool::Buffer> buffer = BufferPool::create(BufferPool::Description{});
      const float value[4] = {0.0f, 1.0f, 1.0f, 1.0f};
      std::copy(value, value + 4, buffer->constantColor);
      return buffer;
    }
    void fillBuffer(BufferPool::Buffer&, const float p_rgba[4]) override { fills.emplace_back(p_rgba, p_rgba + 4); }
    std::vector<std::vector<float>> fills;
  };
  SmartReference<LayerProject> project(new LayerProject());
  SmartReference<Layer> layer(new Layer()), mask(new Layer());
  project->root->insertChild(layer, nullptr);
  layer->setContentEffect(createEffect(effectTag("FILL"), layer.get()));
  mask->setContentEffect(createEffect(effectTag("FILL"), mask.get()));
  layer->insertMask(mask, nullptr);
  BufferPool::Description thumbnails;
  thumbnails.width = thumbnails.height = 128;
  project->root->allocateThumbnails(thumbnails);
  ConstantRenderer renderer;
  renderLayerThumbnails(renderer, *project->root, 0);
  ASSERT_FALSE(renderer.fills.empty());
  EXPECT_EQ(renderer.fills[0], (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f})) << "the black mask layer's picture";
}

// A content layer whose effect renders to one value shows it as a copy of that value would look:
// a one-value channel in grey (a Roughness fill of 0.25 was drawn cyan, its constant being the
// value followed by ones), an encoded colour decoded into the thumbnail's linear storage (an
// Albedo fill of 0.5 showed at 188 of 255 instead of 128).
TEST(LayerThumbnails, AConstantContentLayerShowsItsValueAsACopyWould) {
  struct Case {
    const char* what;
    int channel;
    int channelCount;
    bool manualSRGB;
    std::vector<float> constant, expected;
  };
  const float encodedHalf = 0.21404114f;  // 0.5 decoded from sRGB
  const std::vector<Case> cases = {
      {"roughness", 5, 1, false, {0.25f, 1.0f, 1.0f, 1.0f}, {0.25f, 0.25f, 0.25f, 1.0f}},
      {"albedo", 2, 4, true, {0.5f, 0.5f, 0.5f, 1.0f}, {encodedHalf, encodedHalf, encodedHalf, 1.0f}},
      {"normal", 1, 4, false, {0.5f, 0.25f, 1.0f, 1.0f}, {0.5f, 0.25f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    struct ConstantRenderer : RecordingRenderer {
      SmartReference<BufferPool::Buffer> renderEffectAlone(Effect&, int, int, float) override {
        SmartReference<BufferPool::Buffer> buffer = BufferPool::create(description);
        std::copy(constant.begin(), constant.end(), buffer->constantColor);
        return buffer;
      }
      void fillBuffer(BufferPool::Buffer&, const float p_rgba[4]) override { fills.emplace_back(p_rgba, p_rgba + 4); }
      BufferPool::Description description;
      std::vector<float> constant;
      std::vector<std::vector<float>> fills;
    };
    SmartReference<LayerProject> project(new LayerProject());
    SmartReference<Layer> layer(new Layer());
    project->root->insertChild(layer, nullptr);
    layer->setContentEffect(createEffect(effectTag("FILL"), layer.get()));
    BufferPool::Description thumbnails;
    thumbnails.width = thumbnails.height = 128;
    project->root->allocateThumbnails(thumbnails);
    ConstantRenderer renderer;
    renderer.description.format.channelCount = c.channelCount;
    renderer.description.format.manualSRGB = c.manualSRGB;
    renderer.constant = c.constant;
    renderLayerThumbnails(renderer, *project->root, c.channel);
    ASSERT_EQ(renderer.fills.size(), 1u) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(renderer.fills[0][i], c.expected[i], 1e-4f) << c.what << " component " << i;
  }
}
