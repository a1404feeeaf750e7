// The colour table adjustments (curves, levels) and the hue/saturation filter's stored settings:
// hostile stored values, the older drawer layout, round trips with equal hashes, the panels'
// editors and frames, and the histogram pass on the software Vulkan device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effectcurves.h"
#include "effects/effecthsvfilter.h"
#include "effects/effectlevels.h"
#include "gpufixture.h"
#include "gui/autoframe.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/fontsheets.h"
#include "gui/histogramdisplay.h"
#include "gui/splineeditor.h"
#include "image/image.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/projectchannels.h"
#include "resource/resource.h"
#include "resource/texturehistogram.h"
#include "resource/textureresource.h"

namespace colortables_test {

using namespace orvo;

// A run of blocks: the effect's own base block, then the blocks the test writes.
template <class Write>
std::vector<char> run(const Effect& p_base, Write p_write) {
  // The Effect:: call below writes the base part without p_base's own blocks, so p_write alone
  // decides which class blocks follow and what they claim.
  MemoryWriteStream out(0x10000, 0x10000);
  {
    Serializer writer(&out);
    p_base.Effect::serialize(writer);
    p_write(writer);
  }
  return std::vector<char>(out.data(), out.data() + out.size());
}

// The effect's complete output, for round trips; run() is for blocks that no effect would write.
std::vector<char> stored(const Effect& p_effect) {
  MemoryWriteStream out(0x10000, 0x10000);
  {
    Serializer writer(&out);
    p_effect.serialize(writer);
  }
  return std::vector<char>(out.data(), out.data() + out.size());
}

// The run is taken by value, so a temporary can be passed and its bytes last until deserialize
// returns.
void load(Effect& r_effect, std::vector<char> p_run) {
  MemoryReadStream in(p_run.data(), int64_t(p_run.size()));
  Serializer reader(&in);
  r_effect.deserialize(reader);
}

class ColorTableTest : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // Events queued by one test's panels must not reach the next test. The base tear-down comes
    // last, after the resources are released.
    orvo::discardEvents();
    clearFontSheetCache();
    releaseLayerPassResources();
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
};

TEST_F(ColorTableTest, HostileStoredValuesReadSoundly) {
  // The time limit at the end catches a reader that loops over the announced four billion channels
  // or points.
  const auto start = std::chrono::steady_clock::now();
  EffectCurves curves;
  const std::vector<char> data = run(curves, [](Serializer& w) {
    {
      Serializer::WriteBlock b("EfCLUT", w);
      // Four billion channels are announced, but blocks follow for the first one only.
      b.addU32("maxchan", 4000000000u);
      b.finish();
    }
    {
      Serializer::WriteBlock b("LUTPanel", w);
      b.addBool("live", true);
      b.addI32("chan", 7);
      b.finish();
    }
    {
      Serializer::WriteBlock b("EfCurve", w);
      // Without the high byte bit 0 remains, so a curve block is expected for channel 0 and no
      // other.
      b.addU32("channels", 0xFF000001u);  // the high byte is ignored
      b.finish();
    }
    // Two points as x, y pairs: (0, 0.3) and (1, 0.7).
    const float points[4] = {0.0f, 0.3f, 1.0f, 0.7f};
    Serializer::WriteBlock b("EfCurvEd", w);
    // The count claims four billion points while the field holds 16 bytes. At 8 bytes a point that
    // makes two, and the bytes must win.
    b.addU32("hcount", 4000000000u);
    b.addBytes("hbuff", points, sizeof points);
    b.finish();
  });
  load(curves, data);
  EXPECT_TRUE(curves.panels[0].live);
  EXPECT_EQ(curves.selectedEntry(0), 0) << "a stored entry outside 0..3 reads as RGB";
  EXPECT_EQ(curves.panels[0].chan, 0);
  ASSERT_EQ(curves.curves[0][0].points.size(), 2u) << "the points the bytes hold, nothing more";
  EXPECT_FLOAT_EQ(curves.curves[0][0].points[0].y, 0.3f);
  EXPECT_FLOAT_EQ(curves.lutValue(0, 0.0f)[0], 0.3f);
  EXPECT_EQ(curves.curves[0][1].points.size(), 2u);
  EXPECT_FLOAT_EQ(curves.curves[0][1].points[1].y, 1.0f) << "curves without blocks stay diagonal";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  EffectHSVFilter hsv;
  // The field matches the announced 100000 entries exactly, at 400000 bytes. Once the count is
  // held to 256, 1024 bytes are expected, so the sizes no longer agree.
  std::vector<char> big(100000 * 4, 0);
  load(hsv, run(hsv, [&](Serializer& w) {
         Serializer::WriteBlock b("EfHSVF", w);
         b.addI32("chanmax", 100000);
         b.addBytes("huecycle", big.data(), uint32_t(big.size()));
         b.finish();
       }));
  EXPECT_FLOAT_EQ(hsv.hue[0], 0.0f) << "chanmax is held to 256, so the field's size is wrong and it is refused";
}

// Stored numbers that are no finite numbers, as a damaged file holds them: every table entry
// stays a number.
TEST_F(ColorTableTest, NonFiniteStoredValuesAndUnorderedPointsGiveFiniteTables) {
  const float kNaN = std::nanf(""), kInf = INFINITY;
  // Samples the table at all 256 steps of i / 255 and looks at each component, since one bad
  // stored number could spoil just part of the table.
  auto finiteTable = [](const EffectColorLUT& p_effect, int p_channel) {
    for (int i = 0; i < 256; ++i)
      for (float v : p_effect.lutValue(p_channel, float(i) / 255.0f))
        if (!std::isfinite(v)) return false;
    return true;
  };
  const char* const kFields[] = {"iblack", "igamma", "igammaT", "iwhite", "oblack", "owhite"};
  for (const char* field : kFields) {
    // One field at a time is damaged, so a failure names the field and the value that caused it.
    for (float bad : {kNaN, kInf, -kInf}) {
      EffectLevels levels;
      load(levels, run(levels, [&](Serializer& w) {
             {
               Serializer::WriteBlock b("EfLevels", w);
               // Bit 0 announces channel 0, whose editor block follows.
               b.addU32("channels", 1u);
               b.finish();
             }
             Serializer::WriteBlock b("EfLevEd", w);
             b.addFloat(field, bad);
             b.finish();
           }));
      EXPECT_TRUE(finiteTable(levels, 0)) << field << "=" << bad;
      // Untouched levels map a value to itself, so 0.4 must come back as 0.4 once the bad number
      // is refused.
      EXPECT_FLOAT_EQ(levels.lutValue(0, 0.4f)[0], 0.4f) << field << "=" << bad << ": the record keeps its value";
    }
  }
  // Points: a NaN and an infinity among them.
  struct Case {
    std::vector<float> points;
    float at, expected;
  };
  // The first two cases lose their middle point and keep (0, 0) and (1, 1), so 0.25 and 0.75 map
  // to themselves. The third keeps (1, 1) alone, too little for a curve, and also ends with the
  // two points of the diagonal.
  const Case cases[] = {
      {{0.0f, 0.0f, kNaN, 0.5f, 1.0f, 1.0f}, 0.25f, 0.25f},
      {{0.0f, 0.0f, 0.5f, kInf, 1.0f, 1.0f}, 0.75f, 0.75f},
      {{kNaN, 0.0f, 1.0f, 1.0f}, 0.3f, 0.3f},  // one point left: the diagonal
  };
  for (const Case& c : cases) {
    EffectCurves curves;
    load(curves, run(curves, [&](Serializer& w) {
           {
             Serializer::WriteBlock b("EfCurve", w);
             b.addU32("channels", 1u);
             b.finish();
           }
           Serializer::WriteBlock b("EfCurvEd", w);
           // The list holds x and y in turn: six floats are three points and 24 bytes.
           b.addU32("hcount", uint32_t(c.points.size() / 2));
           b.addBytes("hbuff", c.points.data(), uint32_t(c.points.size() * 4));
           b.finish();
         }));
    const Spline& curve = curves.curves[0][0];
    EXPECT_TRUE(finiteTable(curves, 0)) << "case at " << c.at;
    EXPECT_EQ(curve.points.size(), 2u) << "case at " << c.at << ": the finite points are kept";
    EXPECT_NEAR(curves.lutValue(0, c.at)[0], c.expected, 1e-4f) << "case at " << c.at;
  }
  // A point appended after (1, 1), as a script does, still bends the curve through it.
  EffectCurves appended;
  // The points are out of x order on purpose, with 0.5 stored after 1.
  appended.curves[0][0].points = {{0, 0, 0}, {1, 1, 0}, {0.5f, 0.8f, 0}};
  appended.curves[0][0].computeDerivatives();
  EXPECT_NEAR(appended.lutValue(0, 0.5f)[0], 0.8f, 1e-6f);
  // The diagonal would give 0.75 here, and straight lines through the added point 0.9. A result
  // above 0.85 shows the point has its effect beyond its own position.
  EXPECT_GT(appended.lutValue(0, 0.75f)[0], 0.85f);
  EXPECT_NEAR(appended.lutValue(0, 1.0f)[0], 1.0f, 1e-6f);
}

TEST_F(ColorTableTest, OlderDrawerLayoutAndPartialChannelCounts) {
  EffectLevels levels;
  levels.panels[1].color = false;
  load(levels, run(levels, [](Serializer& w) {
         // The older layout keeps "live" and "color" directly in this block, with neither a
         // channel count nor panel blocks after it.
         Serializer::WriteBlock b("EfCLUT", w);
         b.addBool("live", true);
         b.addBool("color", false);
         b.finish();
       }));
  EXPECT_TRUE(levels.panels[0].live);
  EXPECT_FALSE(levels.panels[0].color);
  EXPECT_FALSE(levels.panels[1].live) << "only channel 0 is read from the older layout";

  EffectHSVFilter hsv;
  std::vector<float> hues(12, 0.25f);
  std::vector<float> rest(12, 2.0f);
  // Lies beyond the 12 channels stored below, so it must survive the load.
  hsv.hue[20] = 0.75f;
  load(hsv, run(hsv, [&](Serializer& w) {
         Serializer::WriteBlock b("EfHSVF", w);
         b.addI32("chanmax", 12);
         b.addFloats("huecycle", hues.data(), 12);
         b.addFloats("saturate", rest.data(), 12);
         b.finish();
       }));
  EXPECT_FLOAT_EQ(hsv.hue[0], 0.25f);
  EXPECT_FLOAT_EQ(hsv.hue[11], 0.25f);
  EXPECT_FLOAT_EQ(hsv.saturation[11], 2.0f);
  EXPECT_FLOAT_EQ(hsv.hue[20], 0.75f) << "channels from chanmax on keep their values";
  const uint64_t before = hsv.settingsHash(2);
  // Channel 13 is edited while the hash of channel 2 is asked for.
  hsv.hue[13] = 0.5f;
  EXPECT_NE(hsv.settingsHash(2), before) << "the hash of any channel follows every channel's hue";
}

TEST_F(ColorTableTest, RoundTripsKeepPointsRecordsAndHashes) {
  EffectCurves curves;
  Spline& s = curves.curves[5][2];
  s.points = {{0.0f, 0.05f, 0}, {0.2f, 0.1f, 0}, {0.5f, 0.6f, 0}, {0.8f, 0.85f, 0}, {1.0f, 0.95f, 0}};
  // Points were assigned directly, so the derivatives are computed by hand before the curve is
  // used.
  s.computeDerivatives();
  curves.panels[5].live = true;
  curves.panels[5].chan = 2;
  EffectCurves curvesBack;
  load(curvesBack, stored(curves));
  ASSERT_EQ(curvesBack.curves[5][2].points.size(), 5u);
  // Exact equality is meant: the points are stored as floats and must come back without rounding.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(curvesBack.curves[5][2].points[i].y, s.points[i].y);
  EXPECT_EQ(curvesBack.panels[5].chan, 2);
  // Channel 5 holds the edits, while 0 and 23 are the untouched first and last channels.
  for (int c : {0, 5, 23}) EXPECT_EQ(curvesBack.settingsHash(c), curves.settingsHash(c)) << c;

  EffectLevels levels;
  // In order: black, gamma, gamma handle, white, output black, output white. Black is above white
  // on purpose.
  levels.levels[3][4] = {0.9f, 2.0f, 0.4f, 0.1f, 0.2f, 0.7f};
  EffectLevels levelsBack;
  load(levelsBack, stored(levels));
  EXPECT_EQ(std::memcmp(&levelsBack.levels[3][4], &levels.levels[3][4], sizeof(EffectLevels::LevelData)), 0);
  EXPECT_EQ(levelsBack.settingsHash(3), levels.settingsHash(3));
  // Black above white maps through the span between them.
  EXPECT_NEAR(EffectLevels::levelValue(levels.levels[3][4], 0.5f), 0.2f + 0.5f * std::sqrt(0.5f), 1e-6f);
}

TEST_F(ColorTableTest, CurvesPanelShowsOneEditorAndResetsReachTheCurves) {
  EffectCurves curves;
  curves.curves[2][3].points[1].y = 0.5f;
  // Runs before placeGUI, so no editor exists yet. The entry comes first and the channel second,
  // the reverse of the indices in curves[2][3].
  curves.resetLUTChannel(3, 2);
  EXPECT_FLOAT_EQ(curves.curves[2][3].points[1].y, 1.0f) << "a reset without panel reaches the curve";

  SmartReference<AutoWindow> window(new AutoWindow());
  // The mask has bit 2 set, so the panel is built for channel 2, the one checked from here on.
  curves.placeGUI(window.get(), nullptr, 1u << 2);
  // Lists the editors of channel 2 that exist and are not hidden. The whole list is compared, so a
  // second visible editor fails too.
  auto shown = [&]() {
    std::vector<int> visible;
    for (int k = 0; k < 5; ++k)
      if (curves.editors[2][k] && !curves.editors[2][k]->isHidden()) visible.push_back(k);
    return visible;
  };
  EXPECT_EQ(shown(), std::vector<int>{0});
  EXPECT_EQ(curves.editors[2][0]->backgroundSplines.size(), 3u);
  curves.selectLUTChannel(2, 2);
  EXPECT_EQ(shown(), std::vector<int>{2});
  EXPECT_EQ(curves.panels[2].histogramDisplay->mode, 2);

  for (int k = 0; k < 5; ++k) curves.curves[2][k].points[0].y = 0.4f;
  // The handlers are called directly with the panel's own buttons, as a click would pass them.
  curves.onResetAll(curves.panels[2].resetAllButton);
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(curves.curves[2][k].points[0].y, 0.0f) << k;
  // Entry 2 is still selected from above, so a reset of the selection must leave entry 1 alone.
  curves.curves[2][1].points[0].y = 0.4f;
  curves.onResetSingle(curves.panels[2].resetButton);
  EXPECT_FLOAT_EQ(curves.curves[2][1].points[0].y, 0.4f) << "Reset only touches the selected entry (green)";

  // The frame follows the panel width, square; the levels frame is half height plus margins.
  AutoFrame* frame = curves.panels[2].histogramFrame;
  ASSERT_TRUE(frame);
  for (float width : {200.0f, 333.0f}) {
    GUIQuad q;
    q.setRect(0, 0, width, 10);
    SmartReference<AutoWindow> parent(new AutoWindow());
    parent->setQuad(q);
    SmartReference<AutoFrame> probe(new AutoFrame());
    probe->followWidth = true;
    probe->aspect = 1.0f;
    parent->addChild(SmartReference<Control>(probe.get()));
    // getLayoutSize changes w and h in place. The second call below starts from the results of the
    // first.
    float w = width, h = 0;
    bool sx = false, sy = false;
    probe->getLayoutSize(w, h, sx, sy);
    EXPECT_FLOAT_EQ(w, width);
    EXPECT_FLOAT_EQ(h, width);
    probe->aspect = 0.5f;
    probe->marginLeft = probe->marginRight = probe->marginTop = probe->marginBottom = 8.0f;
    probe->getLayoutSize(w, h, sx, sy);
    // The margins come off the width before the aspect is applied and are added to the height
    // afterwards: 200 gives 184 * 0.5 + 16 = 108.
    EXPECT_FLOAT_EQ(h, (width - 16.0f) * 0.5f + 16.0f);
  }
}

TEST_F(ColorTableTest, HsvPanelOfAnEmptyMaskHoldsOnlyResetAll) {
  EffectHSVFilter hsv;
  SmartReference<AutoWindow> window(new AutoWindow());
  // An empty channel mask: no channel may contribute controls.
  hsv.placeGUI(window.get(), nullptr, 0);
  std::vector<std::string> items;
  // Anything that is not a button is listed as "?", so an unexpected control fails the comparison
  // instead of being passed over.
  for (const SmartReference<Control>& item : window->items)
    if (item) items.push_back(dynamic_cast<Button*>(item.get()) ? static_cast<Button*>(item.get())->getText() : "?");
  EXPECT_EQ(items, std::vector<std::string>{"Reset All"});
  // Channel 7 has no control in this panel, yet the button must reset it.
  hsv.hue[7] = 0.5f;
  static_cast<Button*>(window->items[0].get())->clickCallback(static_cast<Button*>(window->items[0].get()));
  EXPECT_FLOAT_EQ(hsv.hue[7], 0.0f) << "Reset All covers channels outside the mask";
}

TEST_F(ColorTableTest, HistogramOfOnePixelAndTheDisplayScale) {
  ImageDesc desc;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  uint8_t* texel = image->level(0, 0).data;
  texel[0] = 10, texel[1] = 20, texel[2] = 30, texel[3] = 255;  // B, G, R, A
  cpr::TextureDesc textureDesc;
  SmartReference<TextureResource> texture = createTextureResource(textureDesc, image, TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(texture);
  HistogramData histogram;
  ASSERT_TRUE(computeTextureHistogram(histogram, &texture->texture()));
  EXPECT_EQ(histogram.pixelCount, 1u);
  // The statistics are ordered red, green, blue although the texel is stored blue first, so
  // mean[0] is the 30 from byte 2.
  EXPECT_FLOAT_EQ(histogram.mean[0], 30.0f / 255.0f);
  EXPECT_FLOAT_EQ(histogram.mean[2], 10.0f / 255.0f);
  // Each component has 256 bins in a row, so green value 20 is bin 276.
  EXPECT_EQ(histogram.bins[256 + 20], 1u);

  HistogramDisplay display;
  display.histogram = &histogram;
  float scale[4];
  // Mode 0 shows the colour bars without opacity, mode 4 opacity alone, and mode 5 none at all.
  display.mode = 0;
  display.barScale(scale);
  EXPECT_FLOAT_EQ(scale[0], 1.0f);
  EXPECT_FLOAT_EQ(scale[3], 0.0f);
  display.mode = 4;
  display.barScale(scale);
  EXPECT_FLOAT_EQ(scale[0], 0.0f);
  EXPECT_FLOAT_EQ(scale[3], 1.0f);
  display.mode = 5;
  display.barScale(scale);
  EXPECT_FLOAT_EQ(scale[0] + scale[1] + scale[2] + scale[3], 0.0f);
  // A failed call must also clear the result: the count of 1 from the earlier success may not
  // remain.
  EXPECT_FALSE(computeTextureHistogram(histogram, nullptr));
  EXPECT_EQ(histogram.pixelCount, 0u);
}

TEST_F(ColorTableTest, HistogramFollowsTheFirstRenderThenOnlyLiveOrSelected) {
  SmartReference<LayerProject> project(new LayerProject());
  ProjectMapOptions map = project->mapOptions;
  map.projectWidth = map.projectHeight = 64;
  project->setMapOptions(map);
  SmartReference<Layer> layer(new Layer());
  // The layer takes ownership below. The raw pointer is kept for direct calls and holds as long as
  // the layer keeps the effect.
  auto* levels = new EffectLevels();
  levels->levels[5][0].white = 0.5f;  // doubles the value below
  // The record was written directly, not through the panel, so the table has to be rebuilt before
  // rendering.
  levels->buildLUT(5);
  layer->setContentEffect(SmartReference<Effect>(levels));
  project->root->insertChild(layer, nullptr);
  project->cancelUpdates();
  LayerRenderer renderer;
  renderer.setSize(64, 64);
  const ChannelFormat format = renderer.channelFormat(5);
  LayerBlendStage stage;
  // Fills a buffer with one grey, renders the effect over it and gives the output back. An ASSERT
  // in here leaves the lambda only; the test itself goes on.
  auto renderOver = [&](float p_value) {
    SmartReference<BufferPool::Buffer> input = renderer.acquireBuffer(format);
    const float value[4] = {p_value, p_value, p_value, 1.0f};
    renderer.fillBuffer(*input, value);
    SmartReference<BufferPool::Buffer> out = levels->render(renderer, input, 5, stage);
    ASSERT_TRUE(out && out->hasGpuTexture());
    renderer.recycleBuffer(out);
  };
  // A reference, so the checks after each render see the panel's current numbers.
  const HistogramData& histogram = levels->panels[5].histogram;
  renderOver(0.2f);
  // 65536 is sixteen times the 4096 texels of the 64 by 64 buffer, so the count does not follow
  // the buffer's size.
  ASSERT_EQ(histogram.pixelCount, 65536u) << "the first render reports its output";
  EXPECT_NEAR(histogram.mean[0], 0.4f, 1.0f / 255.0f);
  EXPECT_FALSE(levels->panels[5].histogramPending);
  // An updated histogram would show 0.6, twice the input. The 0.4 of the first render proves
  // nothing was measured.
  renderOver(0.3f);
  EXPECT_NEAR(histogram.mean[0], 0.4f, 1.0f / 255.0f) << "not live and not selected: kept";
  levels->panels[5].live = true;
  renderOver(0.3f);
  EXPECT_NEAR(histogram.mean[0], 0.6f, 1.0f / 255.0f) << "live: the output of every render";
  renderer.releaseBuffers();
}

// Texel (0, 0) of a buffer as stored: BGRA8 bytes or RGBA16 words, red first.
std::array<float, 4> storedTexel(BufferPool::Buffer& r_buffer) {
  // Sized for the larger case, four 16-bit words a texel. 8-bit texels fill just the first half.
  std::vector<uint16_t> words(size_t(r_buffer.width()) * r_buffer.height() * 4);
  cpr::Render::setOutput(&r_buffer.colorOutput);
  EXPECT_TRUE(cpr::Render::copyOutputToMemory(words.data(), cpr::Rect{0, 0, r_buffer.width(), r_buffer.height()}, 0));
  // The output is a shared setting, so it is cleared again before the buffer can be given back or
  // released.
  cpr::Render::setOutput(nullptr);
  if (r_buffer.gpuTexture()->getDesc().format == cpr::BGRA8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    // Bytes are stored blue first, hence 2, 1, 0, 3 to return red first. The 16-bit words are in
    // that order already.
    return {bytes[2] / 255.0f, bytes[1] / 255.0f, bytes[0] / 255.0f, bytes[3] / 255.0f};
  }
  return {words[0] / 65535.0f, words[1] / 65535.0f, words[2] / 65535.0f, words[3] / 65535.0f};
}

// The standard sRGB curve, with its straight piece near black: linear 0.5 encodes to about 0.735.
float srgbEncoded(float p_linear) {
  return p_linear <= 0.0031308f ? p_linear * 12.92f : 1.055f * std::pow(p_linear, 1.0f / 2.4f) - 0.055f;
}
// The inverse of srgbEncoded, used to work out what a buffer of decoded values should hold.
float srgbDecoded(float p_encoded) {
  return p_encoded <= 0.04045f ? p_encoded / 12.92f : std::pow((p_encoded + 0.055f) / 1.055f, 2.4f);
}

// Levels apply to the sRGB encoding of a map stored sRGB, whatever its depth, and to the stored
// values of a map stored linear, in every buffer form an Albedo map is composited in: 8-bit
// components the texture unit decodes from sRGB, 16-bit components holding the sRGB encoding
// ("RGB 8-bit (sRGB)" and "RGB 16-bit (sRGB)" layer buffers), the full-resolution buffer of a
// 16-bit sRGB map, whose components hold the decoding, and a map stored linear.
TEST_F(ColorTableTest, LevelsApplyToTheEncodingOfEverySrgbAlbedoBufferForm) {
  struct Case {
    const char* name;
    int code;          // the map's storage code
    int mode;          // the buffer form of that code, -1 the renderer's default
    bool holdsLinear;  // the components hold the decoding of an sRGB map
    // 8-bit results may be off by one and a half codes from rounding; 16-bit ones are held much
    // closer.
    float tolerance;
  };
  const Case cases[] = {{"8-bit sRGB texture", 0, -1, false, 1.5f / 255.0f},
                        {"16-bit sRGB encoding of an 8-bit map", 0, 1, false, 1e-3f},
                        {"16-bit sRGB encoding of a 16-bit map", 2, 1, false, 1e-3f},
                        {"16-bit decoding of a 16-bit sRGB map", 2, 2, true, 1e-3f},
                        {"16-bit linear map", 3, 1, false, 1e-3f}};
  // Black 0.2, white 0.8 and gamma 2 as set below: 0.5 gives (0.5 - 0.2) / 0.6 = 0.5, then the
  // square root, 0.707. The clamp covers values outside the black to white range.
  auto level = [](float p_v) { return std::sqrt(std::clamp((p_v - 0.2f) / 0.6f, 0.0f, 1.0f)); };
  for (const Case& k : cases) {
    SmartReference<LayerProject> project(new LayerProject());
    ProjectMapOptions map = project->mapOptions;
    map.projectWidth = map.projectHeight = 16;
    map.formats[2] = k.code;
    project->setMapOptions(map);
    SmartReference<Layer> layer(new Layer());
    auto* levels = new EffectLevels();
    levels->levels[2][0].black = 0.2f;
    levels->levels[2][0].white = 0.8f;
    levels->levels[2][0].gamma = 2.0f;
    levels->buildLUT(2);
    layer->setContentEffect(SmartReference<Effect>(levels));
    project->root->insertChild(layer, nullptr);
    project->cancelUpdates();
    LayerRenderer renderer;
    renderer.setSize(16, 16);
    // Has to precede acquireBuffer, which takes its format from the renderer.
    if (k.mode >= 0) renderer.channelFormatOverrides[2] = channelBufferFormat(k.code, k.mode);
    SmartReference<BufferPool::Buffer> input = renderer.acquireBuffer(renderer.channelFormat(2));
    const float fill[4] = {0.3f, 0.5f, 0.75f, 1.0f};
    renderer.fillBuffer(*input, fill);
    // The expected result starts from what the buffer really holds, not from the fill colour,
    // since storing may encode or round it.
    const std::array<float, 4> in = storedTexel(*input);
    SmartReference<BufferPool::Buffer> out = levels->render(renderer, input, 2, LayerBlendStage());
    ASSERT_TRUE(out && out->hasGpuTexture()) << k.name;
    const std::array<float, 4> got = storedTexel(*out);
    for (int i = 0; i < 3; ++i) {
      const float v = in[size_t(i)];
      // Where the buffer holds decoded values, the levels still belong on the encoding: 0.5 is
      // encoded to 0.735, levelled to 0.945 and decoded to about 0.88. Levels on the decoded value
      // itself would give 0.707.
      const float want = k.holdsLinear ? srgbDecoded(level(srgbEncoded(v))) : level(v);
      EXPECT_NEAR(got[size_t(i)], want, k.tolerance) << k.name << " component " << i << " from " << v;
    }
    EXPECT_NEAR(got[3], 1.0f, 1e-3f) << k.name;
    // The last use of the output is over, so its reference is dropped before the renderer releases
    // its buffers.
    out = nullptr;
    renderer.releaseBuffers();
  }
}

// In a buffer of 8-bit components decoded from sRGB by the texture unit every texel holds an
// exact code, and every code must read its own table entry: a new effect gives each code back
// unchanged, levels give each code the table's entry, in colour and opacity alike.
TEST_F(ColorTableTest, EveryCodeOfAnEightBitSrgbBufferReadsItsOwnEntry) {
  SmartReference<LayerProject> project(new LayerProject());
  ProjectMapOptions map = project->mapOptions;
  map.projectWidth = map.projectHeight = 16;
  project->setMapOptions(map);
  SmartReference<Layer> layer(new Layer());
  auto* levels = new EffectLevels();
  layer->setContentEffect(SmartReference<Effect>(levels));
  project->root->insertChild(layer, nullptr);
  project->cancelUpdates();
  LayerRenderer renderer;
  renderer.setSize(16, 16);
  const ChannelFormat format = renderer.channelFormat(2);
  // The test means nothing in another buffer form, so it stops if the default format is not 8-bit
  // sRGB.
  ASSERT_TRUE(format.sRGB && format.bitsPerChannel == 8);
  // Texel k holds code k in red, blue and opacity and 255 - k in green.
  ImageDesc desc;
  desc.width = desc.height = 16;
  desc.format = cpr::BGRA8;
  ImageHandle image = createImage(desc);
  // Image and texture description are both marked sRGB, so that the codes pass through the same
  // decoding and encoding as the buffer's own.
  image->setSRGB(true);
  for (int k = 0; k < 256; ++k) {
    // The 16 by 16 image has 256 texels, one for each code. Texel 10 holds 10 in blue, red and
    // opacity and 245 in green.
    uint8_t* t = image->level(0, 0).data + k * 4;
    t[0] = t[2] = t[3] = uint8_t(k);
    t[1] = uint8_t(255 - k);
  }
  cpr::TextureDesc textureDesc;
  textureDesc.sRGB = 1;
  SmartReference<TextureResource> codes = createTextureResource(textureDesc, image, TEXTURE_FLAG_SINGLE_LEVEL);
  ASSERT_TRUE(codes);
  auto bytesOf = [](BufferPool::Buffer& r_buffer) {
    std::vector<uint8_t> bytes(256 * 4);
    cpr::Render::setOutput(&r_buffer.colorOutput);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(bytes.data(), cpr::Rect{0, 0, 16, 16}, 0));
    cpr::Render::setOutput(nullptr);
    return bytes;
  };
  // Copies the codes into a new input buffer, renders the effect over it and returns the bytes
  // before and after. The input is read back before the render, so each result is compared with
  // what the buffer held.
  auto render = [&]() {
    SmartReference<BufferPool::Buffer> input = renderer.acquireBuffer(format);
    LayerRenderPass copy(2, format);
    copy.blendStage.blendMode = 4;
    EXPECT_TRUE(renderer.compositeTexture(*input, &codes->texture(), copy));
    const std::vector<uint8_t> in = bytesOf(*input);
    SmartReference<BufferPool::Buffer> out = levels->render(renderer, input, 2, LayerBlendStage());
    EXPECT_TRUE(out && out->hasGpuTexture());
    // The EXPECT above does not stop the lambda. Without an output the result is empty, and the
    // size check after the call ends the test.
    std::vector<uint8_t> got = out ? bytesOf(*out) : std::vector<uint8_t>();
    if (out) renderer.recycleBuffer(out);
    return std::make_pair(in, got);
  };
  auto [in, same] = render();
  ASSERT_EQ(same.size(), in.size());
  EXPECT_TRUE(same == in) << "the identity table changes some code";
  // Counts the texels whose blue and opacity still agree after the copy, which the image has in
  // all 256.
  int seen = 0;
  for (size_t i = 0; i < in.size(); i += 4) seen += in[i] == in[i + 3];  // the fixture holds every code
  EXPECT_EQ(seen, 256);

  // Entry 0 is for colour and entry 4 for opacity. They differ in every setting except none shared
  // by accident in gamma, so a mix-up of the two shows.
  levels->levels[2][0] = {0.2f, 2.0f, EffectLevels::handleFromGamma(2.0f), 0.8f, 0.1f, 0.9f};
  levels->levels[2][4] = {0.0f, 0.5f, EffectLevels::handleFromGamma(0.5f), 1.0f, 0.2f, 1.0f};
  levels->buildLUT(2);
  auto [in2, got] = render();
  ASSERT_EQ(got.size(), in2.size());
  int worst = 0;
  for (size_t i = 0; i < in2.size(); i += 4)
    for (int k = 0; k < 4; ++k) {
      const float x = float(in2[i + size_t(k)]) / 255.0f;
      // Code 128 is 0.502. As colour it gives 0.1 + 0.8 * 0.709 = 0.668, code 170; as opacity,
      // where gamma 0.5 squares it, 0.2 + 0.8 * 0.252 = 0.402, code 102.
      const float want = k == 3 ? EffectLevels::levelValue(levels->levels[2][4], x) : EffectLevels::levelValue(levels->levels[2][0], x);
      worst = std::max(worst, std::abs(int(got[i + size_t(k)]) - int(std::lround(want * 255.0f))));
    }
  // One code of difference is left for rounding.
  EXPECT_LE(worst, 1) << "a code read a neighbouring entry";
  renderer.releaseBuffers();
}

}  // namespace colortables_test
