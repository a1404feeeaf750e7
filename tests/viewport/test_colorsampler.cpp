// The colour sampler: its request rules, the temporary tool it sets in the scene's tool slot, the
// slots a screen sample leaves without screenshots, the input frame's placement, the loupe's label
// table by label count, and material channels sampled on the GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/timesource.h"
#include "cpr/render.h"
#include "effects/effectblur.h"
#include "effects/effectcheckered.h"
#include "effects/effectcellular.h"
#include "effects/effectclouds.h"
#include "effects/effectdirtgenerator.h"
#include "effects/effectgradientprojector.h"
#include "effects/effectnoise.h"
#include "effects/effecttiles.h"
#include "effects/effectturbulence.h"
#include "effects/effectvoronoi.h"
#include "effects/effectsharpen.h"
#include "cpr/output.h"
#include "gpufixture.h"
#include "gui/desktop.h"
#include "gui/gradientdata.h"
#include "gui/guiclock.h"
#include "gui/screenshot.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "headlessdesktop/headlessdesktop.h"
#include "layers/bufferpool.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerstackevaluation.h"
#include "layers/layerrenderswitches.h"
#include "layers/projectchannels.h"
#include "image/srgb.h"
#include "material/materialchannels.h"
#include "material/materialresource.h"
#include "resource/materialchannelfill.h"
#include "resource/textureresource.h"
#include "paint/effectpaint.h"
#include "recordingtool.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/vptool.h"
#include "viewport/colorsampler.h"
#include "viewport/colorsamplerinputframe.h"
#include "viewport/colorsampleroverlay.h"
#include "viewport/viewportlink.h"

namespace {

using orvo::ColorSampler;
using orvo::ColorSampleRequest;
using orvo::SmartReference;

class ColorSamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = new orvo::Scene(true);
    orvo::viewportLink().currentScene = [this] { return scene.get(); };
    ColorSampler::install(&sampler);
  }
  void TearDown() override {
    sampler.stopIfActive();
    ColorSampler::install(nullptr);
    orvo::viewportLink() = orvo::ViewportLink();
    scene.release();
  }
  SmartReference<orvo::Scene> scene;
  ColorSampler sampler;
};

TEST_F(ColorSamplerTest, SampleChannelKeepsTheRequestConsistent) {
  ColorSampleRequest request;
  request.targetChannel = 3;
  ASSERT_TRUE(sampler.spawnActive(request));
  sampler.setSampleChannel(5);
  EXPECT_EQ(sampler.request.sampleChannel, 5);
  EXPECT_TRUE(sampler.request.channelsDiffer);
  EXPECT_EQ(sampler.request.channelMask, (1u << 3) | (1u << 5));
  sampler.setSampleChannel(3);
  EXPECT_FALSE(sampler.request.channelsDiffer);
  EXPECT_EQ(sampler.request.channelMask, 1u << 3);
  // -1 is Albedo; a channel past the 24 slots is taken as Albedo too, never indexed.
  sampler.setSampleChannel(-1);
  EXPECT_EQ(sampler.request.sampleChannel, 2);
  sampler.setSampleChannel(24);
  EXPECT_EQ(sampler.request.sampleChannel, 2);
  EXPECT_EQ(sampler.request.channelMask, (1u << 3) | (1u << 2));
}

TEST_F(ColorSamplerTest, RunsUnderAnEmptyTemporaryToolAndRefusesWhenOneRuns) {
  std::vector<std::string> journal;
  SmartReference<vptest::RecordingTool> tool(new vptest::RecordingTool(journal, "main", orvo::fourCC("TCS1")));
  scene->toolSlot.current = tool;
  ASSERT_TRUE(sampler.spawnActive(ColorSampleRequest()));
  EXPECT_TRUE(scene->toolSlot.temporaryRunning());
  EXPECT_FALSE(scene->toolSlot.currentTool());
  EXPECT_TRUE(sampler.stopColorSampler());
  EXPECT_FALSE(scene->toolSlot.temporaryRunning());
  EXPECT_EQ(scene->toolSlot.currentTool().get(), tool.get());
  // Another temporary tool runs: the start is refused and nothing changes.
  ASSERT_TRUE(scene->toolSlot.pushTemporaryTool(SmartReference<orvo::VPTool>()));
  EXPECT_FALSE(sampler.spawnActive(ColorSampleRequest()));
  EXPECT_FALSE(sampler.waitingForInput());
  EXPECT_EQ(orvo::getOverlay(), nullptr);
  EXPECT_TRUE(scene->toolSlot.popTemporaryTool());
  scene->toolSlot.current.reset();
}

TEST_F(ColorSamplerTest, ScreenSampleWithoutScreenshotsIsOpaqueBlackInTheSampleChannel) {
  ColorSampleRequest request;
  request.sampleMode = 2;
  request.sampleChannel = 7;
  ASSERT_TRUE(sampler.spawnActive(request));
  ASSERT_TRUE(sampler.refreshSamplerScreenPosition());
  for (int c = 0; c < orvo::kColorSampleChannels; ++c) EXPECT_EQ(sampler.slots[c].valid != 0, c == 7) << c;
  const float* colour = sampler.slots[7].colour;
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[3], 1.0f);
  EXPECT_TRUE(sampler.slots[7].srgbEncoded);
  EXPECT_EQ(orvo::getOverlay()->sampleCount, 1);
  // The run's slots stay after it stops; a refresh then is refused.
  EXPECT_TRUE(sampler.stopColorSampler());
  EXPECT_FALSE(sampler.refreshSamplerScreenPosition());
  EXPECT_TRUE(sampler.slots[7].valid);
}

// A monitor that reports no usable scale (0, or not a number) places the input frame at the
// cursor itself: the offset is never scaled into a position that is not a number.
TEST(ColorSamplerFrame, MonitorWithoutScalePlacesTheFrameAtTheCursor) {
  platform::HeadlessDesktop desktop;
  orvo::MonitorInfo monitor;
  monitor.width = monitor.workWidth = 800;
  monitor.height = monitor.workHeight = 600;
  desktop.addMonitor(monitor);
  monitor.x = monitor.workX = 800;
  monitor.scale = std::nanf("");
  desktop.addMonitor(monitor);
  orvo::setDesktop(&desktop);
  orvo::ManualClock clock{100.0};
  clock.install();
  orvo::tickGUIClock(-1.0f);
  orvo::FrameDesc desc;
  desc.width = 300;
  desc.height = 200;
  desc.hasCaption = 0;
  ASSERT_NE(orvo::UIFrame::create(desc), nullptr);
  orvo::ColorSamplerInputFrame::instance();
  {
    ColorSampler sampler;
    ColorSampler::install(&sampler);
    ColorSampleRequest request;
    request.sampleMode = 2;
    ASSERT_TRUE(sampler.spawnActive(request));
    desktop.setCursorPos(1200, 300);
    ASSERT_TRUE(sampler.update());
    orvo::UIFrame* frame = orvo::getInputFrameUIFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(orvo::isInputFrameShown());
    EXPECT_EQ(frame->placedX(), 1200);
    EXPECT_EQ(frame->placedY(), 300);
    // On the first monitor (scale 1) the frame's centre is at the cursor.
    desktop.setCursorPos(400, 300);
    ASSERT_TRUE(sampler.update());
    EXPECT_EQ(frame->placedX(), 375);
    EXPECT_EQ(frame->placedY(), 275);
    sampler.stopIfActive();
    ColorSampler::install(nullptr);
  }
  orvo::ColorSamplerInputFrame::releaseInstance();
  orvo::WindowRegistry::clearWindows();
  orvo::UIFrame::destroyAllFrames();
  orvo::setDesktop(nullptr);
  clock.uninstall();
}

TEST(ColorSamplerLoupe, LabelsShortenWithTheirCount) {
  struct Case {
    int channel, count;
    const char* label;
  };
  const Case cases[] = {{7, 1, "Ambient Occlusion"}, {7, 4, "Ambient Occlusion"}, {7, 5, "Am Oc"}, {7, 8, "Am Oc"},
                        {7, 9, "AO"},  {11, 2, "Albedo(Metal)"}, {3, 5, "Spec"}, {3, 9, "SP"}, {24, 1, "NA"},
                        {-3, 9, "NA"}};
  for (const Case& c : cases) EXPECT_STREQ(orvo::loupeLabel(c.channel, c.count), c.label) << c.channel << " " << c.count;
}

}  // namespace

namespace {

// Surface samples of a material on the software Vulkan driver: each wanted channel rendered into
// its 1 × 1 target and read back through the one-texel read; unwanted channels stay invalid.
class ColorSamplerGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    orvo::MaterialChannelFill::clearChannelColors();
    orvo::releaseTextureSampler();
    orvo::releaseAllResources();
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    GpuTest::TearDown();
  }
};

orvo::MaterialColorSource surfaceSource(orvo::MaterialResource* p_material) {
  orvo::MaterialColorSource source;
  source.kind = orvo::MaterialColorSource::SURFACE;
  source.material = SmartReference<orvo::Resource>(p_material);
  source.channels = 0xffffff & ~2u;
  source.position[0] = 0.3f;
  source.position[1] = 0.6f;
  return source;
}

// Without a project each channel has its default storage: Specular 8-bit sRGB colour without
// alpha, Bump one 16-bit grey component (read as (g, g, g, 0)).
TEST_F(ColorSamplerGpu, MaterialChannelsAreReadAtTheTexel) {
  SmartReference<orvo::MaterialResource> material(new orvo::MaterialResource());
  orvo::MaterialChannelFill::setChannelColor(material.get(), 3, 0.25f, 0.5f, 0.75f, 0.5f);
  orvo::MaterialChannelFill::setChannelColor(material.get(), 12, 0.125f, 0.0f, 1.0f, 1.0f);
  const orvo::MaterialColorSource source = surfaceSource(material.get());
  ColorSampleRequest request;
  request.channelMask = (1u << 3) | (1u << 12) | (1u << 1);
  orvo::ColorSampleSlot slots[orvo::kColorSampleChannels];
  ColorSampler::sampleChannels(slots, source, request);
  for (int c = 0; c < orvo::kColorSampleChannels; ++c) EXPECT_EQ(slots[c].valid != 0, c == 3 || c == 12) << c;
  const float want3[4] = {0.25f, 0.5f, 0.75f, 1.0f}, want12[4] = {0.125f, 0.125f, 0.125f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(slots[3].colour[i], want3[i], 4e-3f) << i;  // one 8-bit sRGB step
    EXPECT_NEAR(slots[12].colour[i], want12[i], 1e-3f) << i;
  }
  EXPECT_FALSE(slots[3].hasAlpha);
  EXPECT_FALSE(slots[3].greyAlpha);
  EXPECT_TRUE(slots[12].greyAlpha);
  EXPECT_FALSE(slots[12].hasAlpha);
}

// With the active project: its storage codes and map size, its composited channel copied at the
// texel when it has one, the layer stack rendered where it has none (a new project's stack is its
// root's base, each channel's default value, not the material), and nothing to read from a map of
// width 0.
TEST_F(ColorSamplerGpu, ProjectChannelsUseTheProjectsFormatsAndBuffers) {
  SmartReference<orvo::MaterialResource> material(new orvo::MaterialResource());
  orvo::MaterialChannelFill::setChannelColor(material.get(), 3, 0.25f, 0.5f, 0.75f, 1.0f);
  orvo::MaterialChannelFill::setChannelColor(material.get(), 5, 0.375f, 0.0f, 0.0f, 1.0f);
  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  project->mapOptions.formats[3] = 3;  // 16-bit linear colour
  project->mapOptions.formats[5] = 7;  // 16-bit linear grey
  // A composited Albedo: a 4 x 4 GPU buffer of one colour, copied rather than rendered.
  orvo::BufferPool::Description albedo = project->channelBufferDesc(2, 0);
  albedo.width = albedo.height = 4;
  project->channelBuffers[2] = SmartReference<orvo::BufferPool::Buffer>(
      new orvo::BufferPool::Buffer(albedo.format, 0.2f, 0.4f, 0.6f, 1.0f));
  project->channelBuffers[2]->allocate(4, 4);
  ASSERT_TRUE(project->channelBuffers[2]->hasGpuTexture());
  orvo::setCurrentProject(project.get());
  orvo::MaterialColorSource source = surfaceSource(material.get());
  source.inProject = true;
  source.sampleAll = true;
  ColorSampleRequest request;
  request.channelMask = (1u << 2) | (1u << 3) | (1u << 5);
  orvo::ColorSampleSlot slots[orvo::kColorSampleChannels];
  ColorSampler::sampleChannels(slots, source, request);
  // Specular (0.04, 0.04, 0.04) in linear colour; Roughness 0.3 in one grey component.
  float want3[4], want5[4];
  orvo::defaultChannelValue(3, false, want3);
  orvo::defaultChannelValue(5, false, want5);
  want3[3] = 1.0f;
  want5[1] = want5[2] = want5[0];
  want5[3] = 0.0f;
  const float want2[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(slots[2].colour[i], want2[i], 4e-3f) << i;
    EXPECT_NEAR(slots[3].colour[i], want3[i], 1e-3f) << i;
    EXPECT_NEAR(slots[5].colour[i], want5[i], 1e-3f) << i;
  }
  EXPECT_FALSE(slots[3].greyAlpha);
  EXPECT_TRUE(slots[5].greyAlpha);
  project->mapOptions.projectWidth = 0;
  ColorSampler::sampleChannels(slots, source, request);
  for (int c : {2, 3, 5}) {
    EXPECT_TRUE(slots[c].valid) << c;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(slots[c].colour[i], 0.0f) << c << " " << i;
  }
  orvo::setCurrentProject(nullptr);
  project->channelBuffers[2] = nullptr;
}

// Layer and group samples render through the layer compositor: the selected layer alone (its own
// opacity left out), the children of the group holding it, the whole stack over the root's base
// (Roughness 0.3) for a layer at the top level, and nothing for a layer that is gone; at the map's
// centre and away from it.
TEST_F(ColorSamplerGpu, LayerAndGroupSamplesRenderTheirPartOfTheStack) {
  using orvo::ConstantEffectStandIn;
  using orvo::Layer;
  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  project->enableChannel(5);
  orvo::ProjectMapOptions options = project->mapOptions;
  options.projectWidth = options.projectHeight = 16;
  project->setMapOptions(options);
  project->finalizeChannelList();
  auto fill = [&](const char* p_name, float p_value, Layer* p_parent) {
    SmartReference<Layer> layer(new Layer());
    layer->name = p_name;
    p_parent->insertChild(layer, p_parent->children.empty() ? nullptr : p_parent->children.back().get());
    auto* effect = new ConstantEffectStandIn(orvo::effectTag("FILL"));
    effect->setColor(5, p_value, 0.0f, 0.0f, 1.0f);
    layer->setContentEffect(SmartReference<orvo::Effect>(effect));
    return layer;
  };
  SmartReference<Layer> bottom = fill("A", 0.1f, project->root.get());
  bottom->channelOpacity[5] = 0.5f;
  SmartReference<Layer> group(new Layer());
  group->name = "G";
  project->root->insertChild(group, bottom.get());
  group->channelOpacity[5] = 0.5f;
  SmartReference<Layer> b = fill("B", 0.5f, group.get());
  SmartReference<Layer> c = fill("C", 0.9f, group.get());
  c->channelOpacity[5] = 0.5f;
  project->cancelUpdates();
  orvo::setCurrentProject(project.get());
  orvo::MaterialColorSource source;
  source.kind = orvo::MaterialColorSource::SURFACE;
  source.inProject = true;
  source.channels = 1u << 5;
  ColorSampleRequest request;
  request.channelMask = 1u << 5;
  struct Case {
    int from;  // 0 stack, 1 layer, 2 group
    uint64_t layer;
    float value;
    const char* what;
  };
  const float groupValue = 0.5f * 0.5f + 0.5f * 0.9f;  // C at half over B
  const float stackValue = 0.5f * (0.5f * 0.1f + 0.5f * 0.3f) + 0.5f * groupValue;  // A at half over the base
  const Case cases[] = {{1, c->uid, 0.9f, "layer alone"},
                        {2, c->uid, groupValue, "group of C"},
                        {2, group->uid, groupValue, "the group itself"},
                        {2, bottom->uid, stackValue, "top-level layer: whole stack"},
                        {0, 0, stackValue, "stack without a composite"},
                        {1, 999999, 0.0f, "a layer that is gone"},
                        {2, 999999, stackValue, "group of a layer that is gone"}};
  const float aims[2][2] = {{0.5f, 0.5f}, {0.3f, 0.8f}};
  for (const auto& at : aims)
    for (const Case& k : cases) {
      SCOPED_TRACE(std::to_string(at[0]) + ", " + std::to_string(at[1]));
      source.position[0] = at[0];
      source.position[1] = at[1];
      source.sampleAll = k.from == 0;
      source.sampleLayer = k.from == 1;
      source.sampleGroup = k.from == 2;
      source.layerId = k.layer;
      orvo::ColorSampleSlot slots[orvo::kColorSampleChannels];
      ColorSampler::sampleChannels(slots, source, request);
      EXPECT_TRUE(slots[5].valid) << k.what;
      EXPECT_NEAR(slots[5].colour[0], k.value, 2e-3f) << k.what;
    }
  orvo::setCurrentProject(nullptr);
  c = b = group = bottom = nullptr;
  project = nullptr;
  orvo::releaseLayerPassResources();
}

// A paint layer's sample, alone or as the whole stack before any composite, on an Albedo map
// stored "RGB 8-bit (sRGB)" or "RGB 8-bit (Linear)": its content keeps the painted colour
// encoded, as a stroke paints it, and the sampler reads #804020 as the linear
// (0.216, 0.051, 0.014) the map shows. (The layer was rendered in a form that took the encoded
// bytes for linear ones, so the picker got #BC8963.)
TEST_F(ColorSamplerGpu, APaintLayerIsReadAsItsMapShowsIt) {
  for (int mode : {0, 1})
  for (int code : {0, 1}) {
    SCOPED_TRACE(code);
    SCOPED_TRACE(mode ? "whole stack, no composite yet" : "layer");
    SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
    project->enableChannel(2);
    orvo::ProjectMapOptions options = project->mapOptions;
    options.projectWidth = options.projectHeight = 16;
    options.formats[2] = code;
    project->setMapOptions(options);
    project->finalizeChannelList();
    SmartReference<orvo::Layer> layer(new orvo::Layer());
    layer->name = "P";
    project->root->insertChild(layer, nullptr);
    SmartReference<orvo::Effect> effect(new orvo::EffectPaint());
    layer->setContentEffect(effect);
    auto* paint = static_cast<orvo::EffectPaint*>(effect.get());
    const orvo::BufferPool::Description d = project->channelBufferDesc(2, 2);
    cpr::TextureDesc desc = d.format.makeTextureDesc(uint32_t(d.width), uint32_t(d.height), false, cpr::SamplerDesc());
    desc.sRGB = 0;
    paint->createChannelTexture(2, desc);
    SmartReference<orvo::TextureResource> content = paint->getChannelTexture(2);
    ASSERT_TRUE(content);
    {
      cpr::RenderStateScope scope(true);
      cpr::Output output;
      ASSERT_TRUE(output.createFromTexture(&content->texture(), nullptr));
      cpr::Render::setOutput(&output);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1, 1.0f, 0);
      cpr::Render::setOutput(nullptr);
    }
    paint->markChannelChanged(2);
    project->cancelUpdates();
    orvo::setCurrentProject(project.get());
    orvo::MaterialColorSource source;
    source.kind = orvo::MaterialColorSource::SURFACE;
    source.inProject = true;
    source.channels = 1u << 2;
    source.sampleLayer = mode == 0;
    source.sampleAll = mode == 1;
    source.layerId = layer->uid;
    // Before the first composite the map is only described: it holds no texture yet.
    if (mode == 1)
      project->channelBuffers[2] = SmartReference<orvo::BufferPool::Buffer>(
          new orvo::BufferPool::Buffer(project->channelBuffers[2]->description, false));
    ColorSampleRequest request;
    request.channelMask = 1u << 2;
    const float painted[3] = {srgbToLinear(128 / 255.0f), srgbToLinear(64 / 255.0f), srgbToLinear(32 / 255.0f)};
    for (float u : {0.2f, 0.8f}) {
      SCOPED_TRACE(u);
      source.position[0] = u;
      source.position[1] = 0.5f;
      orvo::ColorSampleSlot slots[orvo::kColorSampleChannels];
      ColorSampler::sampleChannels(slots, source, request);
      EXPECT_TRUE(slots[2].valid);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(slots[2].colour[i], painted[i], 3e-3f) << i;
    }
    orvo::setCurrentProject(nullptr);
    layer = nullptr;
    project = nullptr;
  }
  orvo::releaseLayerPassResources();
}

// What the sampler reads is what the layer compositor renders for the whole map at that texel: a
// checker, a sharpen and a blur of the checker below them, which read the texels around the
// sampled one (on either side of an edge), the procedurals, whose fields the math cache keeps for
// the map, and a dirt of its grunge alone, drawn, computed and sharpened. Map 32 x 16 (a checker of
// 4 x 4 squares: 8 x 4 texels each, of 0.25 and 0.75), Roughness.
TEST_F(ColorSamplerGpu, EffectsAreReadAsTheMapRenderShowsThem) {
  using orvo::Layer;
  SmartReference<orvo::LayerProject> project(new orvo::LayerProject());
  project->enableChannel(5);
  orvo::ProjectMapOptions options = project->mapOptions;
  options.projectWidth = 32;
  options.projectHeight = 16;
  options.formats[5] = 7;  // 16-bit linear grey
  project->setMapOptions(options);
  project->finalizeChannelList();
  auto add = [&](orvo::Effect* p_effect) {
    SmartReference<Layer> layer(new Layer());
    Layer* root = project->root.get();
    root->insertChild(layer, root->children.empty() ? nullptr : root->children.back().get());
    layer->setContentEffect(SmartReference<orvo::Effect>(p_effect));
    return layer;
  };
  auto* checker = new orvo::EffectCheckered();
  checker->tileCount = 4;
  checker->colorsA[5] = orvo::vect{0.25f, 0.25f, 0.25f, 1.0f};
  checker->colorsB[5] = orvo::vect{0.75f, 0.75f, 0.75f, 1.0f};
  SmartReference<Layer> checkerLayer = add(checker);
  auto* sharpen = new orvo::EffectSharpen();
  sharpen->amount = 2.0f;
  SmartReference<Layer> sharpenLayer = add(sharpen);
  sharpenLayer->visible = false;
  auto* blur = new orvo::EffectBlur();
  blur->size = 25.0f;  // 2 texels of the 16-texel map
  SmartReference<Layer> blurLayer = add(blur);
  blurLayer->visible = false;
  // The procedurals at their defaults, each shown on its own.
  const char* names[] = {"Perlin noise", "clouds", "tiles", "turbulence", "Voronoi", "cellular", "gradient projector"};
  std::vector<SmartReference<Layer>> procedurals;
  for (orvo::Effect* effect : std::vector<orvo::Effect*>{new orvo::EffectNoise(), new orvo::EffectClouds(),
                                                         new orvo::EffectTiles(), new orvo::EffectTurbulence(),
                                                         new orvo::EffectVoronoi(), new orvo::EffectCellular(),
                                                         new orvo::EffectGradientProjector()}) {
    procedurals.push_back(add(effect));
    procedurals.back()->visible = false;
  }
  // Dirt of its grunge alone (no baked maps; the grunge laid over no dirt in Standard mode), in UV,
  // as it is and sharpened.
  SmartReference<orvo::TextureResource> grunge =
      orvo::getTextureResource("data/texture/rotationNoise.tga", cpr::TextureDesc(), 0, true);
  ASSERT_TRUE(grunge && grunge->texture().valid());
  SmartReference<Layer> dirtLayers[2];
  for (int i = 0; i < 2; ++i) {
    auto* dirt = new orvo::EffectDirtGenerator();
    dirt->onGrungeTextureChanged(grunge, true);
    dirt->grungeMode = 0;
    dirt->grungeListIndex = 0;
    dirt->triPlanarGrunge = false;
    dirt->processor.sharpen = i == 0 ? 0.0f : 1.0f;
    dirtLayers[i] = add(dirt);
    dirtLayers[i]->visible = false;
  }
  project->cancelUpdates();
  orvo::setCurrentProject(project.get());

  // The first component of texel (x, y) of a buffer, rows from the first (read back from the last).
  auto texelOf = [](orvo::BufferPool::Buffer& r_buffer, int p_x, int p_y) {
    const int w = r_buffer.width(), h = r_buffer.height();
    std::vector<uint16_t> texels(size_t(w) * size_t(h) * 4);
    cpr::Render::setOutput(&r_buffer.colorOutput);
    cpr::Rect rect;
    rect.width = w;
    rect.height = h;
    const bool read = cpr::Render::copyOutputToMemory(texels.data(), rect, 0);
    cpr::Render::setOutput(nullptr);
    const size_t stride = cpr::bitsPerPixel(r_buffer.gpuTexture()->getDesc().format) / 16;
    return read ? texels[(size_t(h - 1 - p_y) * size_t(w) + size_t(p_x)) * stride] / 65535.0f : -1.0f;
  };
  struct Case {
    const char* what;
    Layer* shown;  // the layer made visible besides the checker
    int from;      // 1 the layer alone, 2 the group holding it (here the whole stack)
    bool computed = false;
  };
  std::vector<Case> cases = {{"checker", nullptr, 1},
                             {"sharpen over the checker", sharpenLayer.get(), 2},
                             {"blur over the checker", blurLayer.get(), 2}};
  for (size_t i = 0; i < procedurals.size(); ++i) cases.push_back({names[i], procedurals[i].get(), 1});
  cases.push_back({"dirt", dirtLayers[0].get(), 1});
  cases.push_back({"dirt computed", dirtLayers[0].get(), 1, true});
  cases.push_back({"dirt sharpened", dirtLayers[1].get(), 1});
  // Texel centres beside checker edges (rows 4 and 12 below one, row 7 above one), at the border
  // and inside: the aim shows the map at that point, which for a smooth field is the texel's value
  // only at its centre.
  const int texels[][2] = {{3, 12}, {6, 9}, {11, 4}, {3, 0}, {4, 14}, {20, 7}, {31, 15}};
  float aims[7][2];
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 2; ++k) aims[i][k] = (float(texels[i][k]) + 0.5f) / (k == 0 ? 32.0f : 16.0f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    orvo::LayerRenderSwitches::set(6, k.computed);
    if (k.shown) k.shown->visible = true;
    Layer* sampled = k.shown ? k.shown : checkerLayer.get();
    orvo::LayerRenderer whole;
    whole.project = project.get();
    whole.setSize(32, 16);
    SmartReference<orvo::BufferPool::Buffer> map =
        k.from == 1 ? orvo::renderSingleLayer(whole, *sampled, 5) : orvo::renderEnclosingGroup(whole, *sampled, 5);
    ASSERT_TRUE(map && map->hasGpuTexture());
    ASSERT_EQ(cpr::bitsPerPixel(map->gpuTexture()->getDesc().format) % 16, 0u) << "16-bit components";
    for (const auto& at : aims) {
      SCOPED_TRACE(std::to_string(at[0]) + ", " + std::to_string(at[1]));
      orvo::MaterialColorSource source;
      source.kind = orvo::MaterialColorSource::SURFACE;
      source.inProject = true;
      source.channels = 1u << 5;
      source.position[0] = at[0];
      source.position[1] = at[1];
      source.sampleLayer = k.from == 1;
      source.sampleGroup = k.from == 2;
      source.layerId = sampled->uid;
      ColorSampleRequest request;
      request.channelMask = 1u << 5;
      orvo::ColorSampleSlot slots[orvo::kColorSampleChannels];
      ColorSampler::sampleChannels(slots, source, request);
      ASSERT_TRUE(slots[5].valid);
      // Within two steps of the noises' 8-bit colour ramps: the aimed pass interpolates its map
      // position from other numbers than the map's, and the steep fields round either way.
      EXPECT_NEAR(slots[5].colour[0], texelOf(*map, int(at[0] * 32.0f), int(at[1] * 16.0f)), 8.5e-3f);
    }
    whole.recycleBuffer(map);
    if (k.shown) k.shown->visible = false;
  }
  orvo::LayerRenderSwitches::set(6, false);
  procedurals.clear();
  dirtLayers[0] = dirtLayers[1] = nullptr;
  grunge = nullptr;
  orvo::setCurrentProject(nullptr);
  checkerLayer = sharpenLayer = blurLayer = nullptr;
  project = nullptr;
  orvo::releaseSharedGradientTextures();
  orvo::releaseLayerPassResources();
}

}  // namespace
