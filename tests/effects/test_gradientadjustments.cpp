// The channel gradient editor and the adjustments below what kvtool reaches, on the software
// device: grey colour gradients follow the project's channel storage, handlers whose sender is
// no channel's control warn and change nothing, a midpoint after the last stop binds nothing,
// the hue/saturation reset ignores foreign buttons, the adjustments' pass-through rules, and
// the projector's gradients through stasis.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/eventqueue.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "effects/effectgradientmap.h"
#include "effects/effectgradientprojector.h"
#include "effects/effecthsvfilter.h"
#include "effects/effectinvert.h"
#include "gpufixture.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/fontsheets.h"
#include "gui/gradientslider.h"
#include "gui/textbox.h"
#include "gui/texturedcontrol.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

namespace gradientadjustments_test {

using namespace orvo;

// Calls the gradient editor's handlers and the adjustments' render directly, then checks the
// fields, text boxes, hashes, textures and log entries they leave. The editor fixture puts one
// gradient map effect on a layer of a project; tests of its panel call place, which fills the
// per-channel controls they then use as senders or read back. Warnings are found by scanning the
// log from an entry count noted before the handlers run. The adjustments fixture builds neither
// project nor layer, so its effects meet render with nothing behind them.
bool loggedSince(uint32_t p_start, const std::string& p_text) {
  for (uint32_t i = p_start; i < logEntryCount(); ++i) {
    LogEntry entry;
    if (getLogEntry(i, entry) && std::string(entry.text).find(p_text) != std::string::npos) return true;
  }
  return false;
}

class GradientEditorTest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    project = SmartReference<LayerProject>(new LayerProject());
    layer = SmartReference<Layer>(new Layer());
    project->root->insertChild(layer, nullptr);
    // map is a plain pointer for the tests' convenience. The SmartReference given to the layer
    // owns the effect, so map may be used only while the layer lives and is never deleted here.
    map = new EffectGradientMap();
    layer->setContentEffect(SmartReference<Effect>(map));
    project->cancelUpdates();
  }
  void TearDown() override {
    // The order matters: window, layer and project drop their references first, then the shared
    // textures and resources are released, and the base class ends its part last, after everything
    // that was made on its device.
    orvo::discardEvents();
    window = nullptr;
    layer = nullptr;
    project = nullptr;
    releaseSharedGradientTextures();
    releaseCheckerboardTexture();
    clearFontSheetCache();
    releaseLayerPassResources();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  // Bit n of the mask stands for channel n, so 1 << 2 | 1 << 5 (36) asks for editors on channels 2
  // and 5. A second call replaces the window and refills gradients.controls, so a control pointer
  // read before it must not be used after it.
  void place(uint32_t p_mask) {
    window = SmartReference<AutoWindow>(new AutoWindow());
    map->placeGUI(window.get(), nullptr, p_mask);
  }

  SmartReference<LayerProject> project;
  SmartReference<Layer> layer;
  SmartReference<AutoWindow> window;
  EffectGradientMap* map = nullptr;
};

TEST_F(GradientEditorTest, GreyColourGradientsFollowTheChannelStorage) {
  place((1u << 2) | (1u << 5));
  EXPECT_FALSE(map->gradients.colorGradients[2].gray) << "Albedo keeps three components";
  EXPECT_TRUE(map->gradients.colorGradients[5].gray) << "Roughness is stored with one";
  EXPECT_TRUE(map->gradients.alphaGradients[2].gray);
  ASSERT_TRUE(map->gradients.controls[5].colorSlider);
  EXPECT_FALSE(map->gradients.controls[7].colorSlider) << "channels outside the mask get no editor";

  ProjectMapOptions options = project->mapOptions;
  options.formats[5] = 2;  // three 16-bit components
  project->setMapOptions(options);
  // Noted after the options have changed but before the new panel exists, so the difference found
  // below comes from placing the panel and not from setMapOptions.
  const uint64_t before = map->gradients.colorGradients[5].textureHash;
  place(1u << 5);
  EXPECT_FALSE(map->gradients.colorGradients[5].gray);
  EXPECT_NE(map->gradients.colorGradients[5].textureHash, before) << "the texture is rebuilt for the new flag";
  EXPECT_FALSE(map->gradients.controls[2].colorSlider) << "the next panel clears the other channels' controls";
}

TEST_F(GradientEditorTest, ForeignSendersWarnAndChangeNothing) {
  place(1u << 2);
  const uint64_t hash = map->settingsHash(2);
  // This button sits in no panel. Its caption names a real command, yet onNormalizeHandles must
  // still refuse it: a matching text does not make a sender valid.
  SmartReference<Button> stranger(new Button("Normalize Handles"));
  // One mark serves all the lookups below, because each expected message starts with its own class
  // and handler name and cannot be taken for another.
  const uint32_t start = logEntryCount();
  map->gradients.onNormalizeHandles(stranger.get());
  map->gradients.onDeleteColorHandle(stranger.get());
  // A null sender has to end in the same warning as a foreign one.
  map->gradients.onMakeDefaultHandles(nullptr);
  EXPECT_TRUE(loggedSince(start, "EffectGradientMap::onNormalizeHandles - bad UI state"));
  EXPECT_TRUE(loggedSince(start, "EffectGradientMap::onDeleteColorHandle - bad UI state"));
  EXPECT_TRUE(loggedSince(start, "EffectGradientMap::onMakeDefaultHandles - bad UI state"));
  EXPECT_EQ(map->settingsHash(2), hash);
  EXPECT_EQ(map->gradients.colorGradients[2].handleCount(), 2);

  EffectGradientProjector projector;
  projector.gradients.onSelectAlphaHandle(stranger.get());
  EXPECT_TRUE(loggedSince(start, "EffectGradientProjector::onSelectAlphaHandle - bad UI state"));

  EffectHSVFilter hsv;
  hsv.hue[2] = 0.5f;
  hsv.onResetChannel(stranger.get());
  EXPECT_TRUE(loggedSince(start, "EffectHSVFilter::onResetChannel - bad UI state"));
  EXPECT_FLOAT_EQ(hsv.hue[2], 0.5f);
}

TEST_F(GradientEditorTest, AMidpointAfterTheLastStopBindsNothing) {
  place(1u << 2);
  GradientChannelControls& controls = map->gradients.controls[2];
  GradientData& gradient = map->gradients.colorGradients[2];
  gradient.selectIndex(0);
  map->gradients.onSelectColorWeightHandle(controls.colorSlider);
  ASSERT_TRUE(controls.colorPositionBox);
  // The midpoint of the segment ending at stop 1: its fraction, 0.5.
  gradient.handles[1].weightFraction = 0.25f;
  // Writing to the handle does not touch the box, which rereads its bound value on refresh. Seeing
  // 0.25 while stop 0 is selected proves that the box is bound to handles[1].
  controls.colorPositionBox->refreshFromValue();
  EXPECT_EQ(std::string(controls.colorPositionBox->getText()), "0.25");
  // Stop 1 is the last of two, so its midpoint would have to come from handles[2], beyond the end
  // of the vector.
  gradient.selectIndex(1);
  map->gradients.onSelectColorWeightHandle(controls.colorSlider);
  controls.colorPositionBox->refreshFromValue();
  EXPECT_EQ(std::string(controls.colorPositionBox->getText()), "0.25") << "no stop follows the last: the binding stays";
}

// The slider's own Delete may take the last stop: the box and the swatch let go of it.
TEST_F(GradientEditorTest, EmptyingTheGradientFromTheSliderUnbindsTheBoxAndSwatch) {
  place(1u << 2);
  GradientChannelControls& controls = map->gradients.controls[2];
  GradientData& gradient = map->gradients.colorGradients[2];
  ASSERT_TRUE(controls.colorSlider && controls.colorPositionBox && controls.colorPicker);
  while (!gradient.handles.empty()) controls.colorSlider->deleteStop(gradient.handles.front().uid);
  // Emptying a vector keeps its capacity, and a stale pointer into it could go unnoticed.
  // Assigning a new vector gives the memory back, so a box or swatch still bound to a stop would
  // now read freed storage.
  gradient.handles = std::vector<GradientHandle>();  // the old storage is released
  std::string shown;
  // With no value bound, the converter reports failure instead of producing a text.
  EXPECT_FALSE(controls.colorPositionBox->converter().toString(shown)) << shown;
  const float* storage = controls.colorPicker->getColorStorage();
  // volatile keeps the compiler from dropping the reads, whose only purpose is to touch the
  // storage so that a memory checker can object if it is gone.
  volatile float own = storage[0] + storage[1] + storage[2];  // its own colour, still readable
  (void)own;
}

TEST_F(GradientEditorTest, StopsReadUnderAnOpenPanelAreWhatItEdits) {
  EffectGradientMap source;
  const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
  // Three stops replace the default two, so the reader cannot merely overwrite handles in place.
  // The stop at 0.25 is added as the selected one.
  source.gradients.colorGradients[2].handles.clear();
  source.gradients.colorGradients[2].addHandle(0.25f, -1.0f, grey, true);
  source.gradients.colorGradients[2].addHandle(0.75f, -1.0f, grey, false);
  source.gradients.colorGradients[2].addHandle(0.9f, -1.0f, grey, false);
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out);
    ASSERT_TRUE(source.serialize(writer));
  }
  // The panel has to be open before the read: its box is then bound to a stop of the old gradient,
  // which deserialize replaces.
  place(1u << 2);
  const char* data = static_cast<const char*>(out.data());
  MemoryReadStream in(data, int64_t(out.size()));
  Serializer reader(&in);
  ASSERT_TRUE(map->deserialize(reader));
  GradientChannelControls& controls = map->gradients.controls[2];
  ASSERT_EQ(map->gradients.colorGradients[2].handleCount(), 3);
  controls.colorPositionBox->refreshFromValue();
  EXPECT_EQ(std::string(controls.colorPositionBox->getText()), "0.25") << "the box edits the read selected stop";
  EXPECT_EQ(map->gradients.hash(2, 1), source.gradients.hash(2, 1)) << "the gradients read are the ones written";
}

TEST_F(GradientEditorTest, ProjectorGradientsSurviveStasis) {
  EffectGradientProjector first;
  const float red[4] = {1, 0, 0, 1};
  first.gradients.colorGradients[2].addHandle(0.5f, -1.0f, red, false);
  first.gradients.colorGradients[2].updateTexture();
  first.gradients.alphaGradients[3].addHandle(0.5f, -1.0f, red, false);
  first.gradients.alphaGradients[3].updateTexture();
  // The record lives in the locker between open and close, so both the store and the restore have
  // to happen inside this pair.
  StasisLocker::open();
  first.storeToStasis();
  EffectGradientProjector second;
  // Taking over the identity of first makes second look under the keys that first stored with.
  second.adoptIdentity(first);
  // The same stops are added again because a gradient takes back stored textures only if its
  // content is unchanged. updateTexture is not called on second, so the textures compared below
  // come from the restore.
  second.gradients.colorGradients[2].addHandle(0.5f, -1.0f, red, false);
  second.gradients.alphaGradients[3].addHandle(0.5f, -1.0f, red, false);
  second.restoreFromStasis();
  StasisLocker::close();
  // Without this check two null colour textures would compare equal and the test would pass with
  // nothing restored.
  ASSERT_TRUE(first.gradients.colorGradients[2].linearTexture);
  EXPECT_EQ(second.gradients.colorGradients[2].linearTexture.get(), first.gradients.colorGradients[2].linearTexture.get());
  EXPECT_EQ(second.gradients.alphaGradients[3].linearTexture.get(), first.gradients.alphaGradients[3].linearTexture.get())
      << "the alpha gradients come back under their own key";
}

// The effects and the renderer are locals of the test body, so they are already destroyed when
// TearDown releases the resources.
class AdjustmentsTest : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    releaseLayerPassResources();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(AdjustmentsTest, EmptyInputsAndEffectsWithoutProjectPassThrough) {
  LayerRenderer renderer;
  LayerBlendStage stage;
  EffectInvert invert;
  EffectHSVFilter hsv;
  EffectGradientMap map;
  // The casts give the list a single element type, since a braced list of three different pointer
  // types could not be deduced.
  for (Effect* effect : {static_cast<Effect*>(&invert), static_cast<Effect*>(&hsv), static_cast<Effect*>(&map)}) {
    EXPECT_FALSE(effect->render(renderer, nullptr, 5, stage)) << effect->displayName();
    SmartReference<BufferPool::Buffer> input(new BufferPool::Buffer(renderer.channelFormat(5), 0.3f, 0.3f, 0.3f, 1.0f));
    // Comparing addresses shows that the very same buffer comes back, not a new one with an equal
    // colour.
    BufferPool::Buffer* raw = input.get();
    EXPECT_EQ(effect->render(renderer, input, 5, stage).get(), raw) << effect->displayName() << " without a layer";
    EXPECT_FALSE(effect->isChannelEnabled(1)) << "Normal is off";
    EXPECT_TRUE(effect->isAdjustment());
  }
}

}  // namespace gradientadjustments_test
