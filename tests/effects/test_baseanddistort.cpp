// The base-colour and distort effects: constants and pass-through renders, their hashes, and
// their class blocks read back, short or oversized.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "effects/effectbasecolor.h"
#include "effects/effectdistort.h"
#include "gui/autowindow.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/fontsheets.h"
#include "gui/guidraw.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/texturedcontrol.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

namespace baseanddistort_test {

using namespace orvo;

// Renders, hashes, stores and reloads two effects, and opens the panel of one of them. stored()
// turns an effect into bytes, baseColorBlocks() writes bytes by hand so that the announced count
// and the data can disagree, and readInto() feeds either kind to deserialize. The render cases
// create a Renderer before the buffers they keep, so the buffers go first. The panel case starts
// GUIDraw and sets a current project, and must undo both at its end.
std::vector<char> stored(const Effect& p_effect) {
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out);
    p_effect.serialize(writer);
  }
  const char* data = static_cast<const char*>(out.data());
  // The bytes are copied out because the stream that holds them ends with this function.
  return std::vector<char>(data, data + out.size());
}

// Reads over the effect as it stands, so values set before the call show whether the reader
// replaced them or left them alone.
void readInto(Effect& r_effect, const std::vector<char>& p_bytes) {
  MemoryReadStream in(p_bytes.data(), int64_t(p_bytes.size()));
  Serializer reader(&in);
  r_effect.deserialize(reader);
}

// "EfBase", then an "EfBsClr" with the count and floats given (no "colors" field for none).
std::vector<char> baseColorBlocks(uint32_t p_count, const std::vector<float>* p_colors) {
  MemoryWriteStream out(4096, 4096);
  {
    Serializer writer(&out);
    // The qualified call writes the base part alone. A plain serialize would add the effect's own
    // colour block before the handmade one.
    EffectBaseColor().Effect::serialize(writer);
    Serializer::WriteBlock block("EfBsClr", writer);
    // The count is written as given, whatever the length of p_colors, so that the two can
    // contradict each other.
    block.addU32("ccount", p_count);
    if (p_colors) block.addFloats("colors", p_colors->data(), uint32_t(p_colors->size()));
    block.finish();
  }
  const char* data = static_cast<const char*>(out.data());
  return std::vector<char>(data, data + out.size());
}

// A renderer whose shader requests are given back when the case ends.
struct Renderer {
  // The renderer goes before the resources it may still use. After the reset the member renderer
  // refers to nothing, so it must not be used from here on.
  ~Renderer() {
    owned.reset();
    releaseLayerPassResources();
    releaseAllResources();
  }
  // Must stay declared above the reference: members are initialised in declaration order, and the
  // reference is bound to what this points to.
  std::unique_ptr<LayerRenderer> owned = std::make_unique<LayerRenderer>();
  LayerRenderer& renderer = *owned;
};

TEST(BaseColorEffect, RendersItsChannelColourAsOneConstantTexel) {
  EffectBaseColor effect;
  Renderer held;
  LayerRenderer& renderer = held.renderer;
  // Channel 1 appears twice: with four components its green is 0.5, with one component green falls
  // back to 1 and only red keeps the colour.
  struct Case {
    int channel;
    int components;  // of the channel's storage
    float expected[4];
  } cases[] = {{0, 4, {1, 1, 1, 1}},       {1, 4, {0.5f, 0.5f, 1, 1}}, {5, 4, {0.3f, 1, 1, 1}},
               {3, 4, {0.04f, 0.04f, 0.04f, 1}}, {13, 4, {0, 0, 0, 1}}, {1, 1, {0.5f, 1, 1, 1}}};
  for (const Case& c : cases) {
    ChannelFormat format;
    format.channelCount = uint8_t(c.components);
    renderer.channelFormatOverrides[uint32_t(c.channel)] = format;
    SmartReference<BufferPool::Buffer> result = effect.render(renderer, nullptr, c.channel, LayerBlendStage());
    ASSERT_TRUE(result) << c.channel;
    EXPECT_FALSE(result->hasGpuTexture());
    EXPECT_EQ(result->width(), 1);
    EXPECT_EQ(result->height(), 1);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(result->constantColor[i], c.expected[i]) << c.channel << " " << i;
    // Dropped before the next row, so a format set for one channel does not carry over.
    renderer.channelFormatOverrides.clear();
  }
  // Channels run from 0 to 23, so 24 is the first one out of range and gives no buffer.
  EXPECT_FALSE(effect.render(renderer, nullptr, 24, LayerBlendStage()));
  effect.setColor(0, 0.25f, 1, 1);
  EXPECT_FALSE(effect.isMaskZero());
  // Green and blue stay at 1 here, yet the mask counts as zero: red decides.
  effect.setColor(0, 0, 1, 1);
  EXPECT_TRUE(effect.isMaskZero());
}

TEST(BaseColorEffect, HashCoversEveryChannelsColour) {
  EffectBaseColor effect;
  const uint64_t before = effect.settingsHash(0);
  effect.setColor(7, 0.5f, 1, 1);
  EXPECT_NE(effect.settingsHash(0), before) << "all 24 colours enter every channel's hash";
  // Back to the value channel 7 started with. The hash must return too, so it follows the values
  // and not the fact that something was set.
  effect.setColor(7, 1, 1, 1);
  EXPECT_EQ(effect.settingsHash(0), before);
}

TEST(BaseColorEffect, ReadsTheValuesThatAreThereAndKeepsTheRest) {
  std::vector<float> all(72);
  // 72 is 24 channels of three floats. Each value differs from the others, so one read into the
  // wrong place shows.
  for (size_t i = 0; i < all.size(); ++i) all[i] = float(i) / 100.0f;
  const std::vector<float> two = {0.125f, 0.25f};
  struct Case {
    const char* what;
    uint32_t count;
    const std::vector<float>* colors;
    int taken;  // leading values that come from the block
    bool logged;
  } cases[] = {{"whole", 72, &all, 72, false},       {"announces 1000, holds 2", 1000, &two, 2, true},
               {"announces 1, holds 72", 1, &all, 1, true}, {"announces 0", 0, &all, 0, true},
               {"no colors field", 72, nullptr, 0, false}};
  for (const Case& c : cases) {
    EffectBaseColor effect;
    // Channel 23 is moved off its default, so that keeping a value can be told from resetting it.
    // It covers values 69 to 71, since 23 * 3 = 69.
    effect.setColor(23, 0.75f, 0.75f, 0.75f);
    const EffectBaseColor defaults;
    // Without this an error logged by an earlier row would count for this one.
    clearLastLogError();
    readInto(effect, baseColorBlocks(c.count, c.colors));
    EXPECT_EQ(std::string(getLastLogError()).find("ReadBlock read size error, field 'colors'") == 0, c.logged) << c.what;
    for (int i = 0; i < 72; ++i) {
      const float value = (&effect.colors[0][0])[i];
      const float kept = i >= 69 ? 0.75f : (&defaults.colors[0][0])[i];
      // For the row that announces 1000 and holds 2, values 0 and 1 are 0.125 and 0.25, values 2
      // to 68 are the defaults and 69 to 71 stay 0.75.
      EXPECT_FLOAT_EQ(value, i < c.taken ? (*c.colors)[size_t(i)] : kept) << c.what << " value " << i;
    }
  }
  // Values that are no finite numbers keep the colours they would replace.
  {
    // Values 6 to 8 are the three components of channel 2. Their finite neighbours must still be
    // read.
    std::vector<float> broken = all;
    broken[6] = std::numeric_limits<float>::quiet_NaN();
    broken[7] = std::numeric_limits<float>::infinity();
    broken[8] = -std::numeric_limits<float>::infinity();
    EffectBaseColor effect;
    const EffectBaseColor defaults;
    readInto(effect, baseColorBlocks(72, &broken));
    for (int i = 0; i < 72; ++i)
      EXPECT_FLOAT_EQ((&effect.colors[0][0])[i], i >= 6 && i <= 8 ? (&defaults.colors[0][0])[i] : all[size_t(i)])
          << "value " << i;
  }
  // Written back: 72 values always.
  EffectBaseColor effect;
  effect.setColor(2, 0.1f, 0.2f, 0.3f);
  EffectBaseColor copy;
  readInto(copy, stored(effect));
  EXPECT_EQ(0, std::memcmp(copy.colors, effect.colors, sizeof(effect.colors)));
}

TEST(DistortEffect, HandsItsInputBackAndHashesItsSettings) {
  EffectDistort effect;
  Renderer held;
  LayerRenderer& renderer = held.renderer;
  SmartReference<BufferPool::Buffer> input = LayerRenderer::makeSolidBuffer(ChannelFormat(), 0.2f, 0.4f, 0.6f, 1.0f);
  // Kept to compare identity: render must return this very buffer, not an equal copy.
  BufferPool::Buffer* same = input.get();
  effect.freq = 0.7f;
  EXPECT_EQ(effect.render(renderer, input, 2, LayerBlendStage()).get(), same);
  EXPECT_FALSE(effect.render(renderer, nullptr, 2, LayerBlendStage()));
  EXPECT_TRUE(effect.usesPositionalData());
  const uint64_t h0 = effect.settingsHash(2);
  effect.ampl = 0.3f;
  const uint64_t h1 = effect.settingsHash(2);
  effect.pad = 1;
  const uint64_t h2 = effect.settingsHash(2);
  EXPECT_NE(h0, h1);
  EXPECT_NE(h1, h2);
  // Bit for bit through "EfDIST", a not-a-number included.
  uint32_t nan = 0x7fc01234u;
  // Copying the bits sets an exact not-a-number pattern. The check below compares bytes as well,
  // because such a value is unequal even to itself.
  std::memcpy(&effect.freq, &nan, 4);
  effect.pad = 0xdeadbeefu;
  EffectDistort copy;
  readInto(copy, stored(effect));
  EXPECT_EQ(0, std::memcmp(&copy.freq, &effect.freq, 4));
  EXPECT_EQ(copy.ampl, 0.3f);
  EXPECT_EQ(copy.pad, 0xdeadbeefu);
  EXPECT_EQ(stored(copy), stored(effect));
  // Without its block the settings stay.
  EffectDistort untouched;
  untouched.ampl = 0.5f;
  std::vector<char> baseOnly;
  {
    MemoryWriteStream out(4096, 4096);
    {
      Serializer writer(&out);
      // Base part only, so the reader finds no "EfDIST" block.
      EffectDistort().Effect::serialize(writer);
    }
    baseOnly.assign(static_cast<const char*>(out.data()), static_cast<const char*>(out.data()) + out.size());
  }
  readInto(untouched, baseOnly);
  EXPECT_EQ(untouched.ampl, 0.5f);
}

// The Mask row by how the current project stores Mask: a picker on the colour when it has more
// than two components, else a slider and a box on the red value that keep green and blue at 1.
TEST(BaseColorEffect, PanelEditsTheMaskByItsStorage) {
  ASSERT_TRUE(GUIDraw::init(1.0f));
  {
    // The inner scope ends the project, the effect and the controls before the shared GUI
    // resources are released below.
    SmartReference<LayerProject> project(new LayerProject());
    setCurrentProject(project.get());
    EffectBaseColor effect;
    // Builds a new panel on each call, since the controls depend on the project's storage at that
    // moment. The returned references keep the controls alive after the window is gone. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    auto controlsOf = [&effect]() {
      SmartReference<AutoWindow> outer(new AutoWindow());
      effect.placeGUI(outer.get(), nullptr, effect.channelBits);
      std::vector<SmartReference<Control>> found;
      auto* drawer = outer->items.empty() ? nullptr : dynamic_cast<Drawer*>(outer->items[0].get());
      if (drawer && drawer->getContent())
        for (const SmartReference<Control>& item : drawer->getContent()->items)
          if (item) found.push_back(item);
      EXPECT_TRUE(drawer && std::string(drawer->getText()) == "Base Color Settings");
      return found;
    };
    std::vector<SmartReference<Control>> gray = controlsOf();
    ASSERT_EQ(gray.size(), 2u);
    auto* slider = dynamic_cast<Slider*>(gray[0].get());
    ASSERT_TRUE(slider && dynamic_cast<TextBox*>(gray[1].get()));
    // Moved off 1 so that the check below proves the slider writes green and blue back to 1.
    effect.colors[0][1] = effect.colors[0][2] = 0.5f;
    slider->setValue(0.25f);
    EXPECT_EQ(std::vector<float>(effect.colors[0], effect.colors[0] + 3), (std::vector<float>{0.25f, 1, 1}));
    EXPECT_FALSE(effect.isMaskZero());
    slider->setValue(0.0f);
    EXPECT_TRUE(effect.isMaskZero());

    ProjectMapOptions options = project->mapOptions;
    options.formats[0] = 1;  // RGB
    project->setMapOptions(options);
    std::vector<SmartReference<Control>> colour = controlsOf();
    ASSERT_EQ(colour.size(), 1u);
    auto* picker = dynamic_cast<ColorPicker*>(colour[0].get());
    ASSERT_TRUE(picker);
    // The picker points at the effect's own floats, so it edits the colour without a copy.
    EXPECT_EQ(picker->getColorStorage(), effect.colors[0]);
    EXPECT_STREQ(picker->getText(), "Mask");
    // The current project was set from a raw pointer, so it is cleared while the project still
    // exists.
    setCurrentProject(nullptr);
  }
  releaseAllResources();
  releaseCheckerboardTexture();
  clearFontSheetCache();
  GUIDraw::shutdown();
}

}  // namespace baseanddistort_test
