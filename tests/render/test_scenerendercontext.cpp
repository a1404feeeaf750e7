// The render options' defaults and copies, the switches a render context derives from them and
// the lighting-component masks of the view modes.
#include <gtest/gtest.h>

#include "render/lightingcomponentmask.h"
#include "render/scenerendercontext.h"

namespace orvo {
namespace {

// These tests check what a set of render options turns into before a frame is drawn. They start
// from default options, change a few fields and then build a context or a mask from the result, so
// the table rows rely on the defaults tested first. View modes 20 to 27 are the lighting views:
// each can override bounces and visibility in the context and selects its own component bits in
// the mask, with per-mode flags adjusting both.
TEST(SceneRenderOptions, DefaultsLoadNoApertureAndCopiesShareIt) {
  SceneRenderOptions options;
  EXPECT_TRUE(options.aperture.path.empty());
  EXPECT_TRUE(options.aperture.texture.isNull());
  EXPECT_EQ(options.accumulationCount, 256u);
  EXPECT_EQ(options.randomSeed, 7877u);
  EXPECT_EQ(options.denoise.mode, 1);
  EXPECT_EQ(options.upscaler.preset, 3);
  EXPECT_FLOAT_EQ(options.shutterTime, 1.0f / 60.0f);
  // The flags the lighting views read, by the view mode of each record.
  EXPECT_TRUE(options.componentView.flagsOf(VIEW_LIGHTING_DIRECT)->scatter);
  EXPECT_TRUE(options.componentView.flagsOf(VIEW_DIFFUSE_DIRECT)->refraction);
  EXPECT_FALSE(options.componentView.flagsOf(VIEW_SPECULAR_COMPLETE)->refraction);
  // flagsOf returns a pointer because not each mode has a record; a mode without one gives null,
  // so test the result before using it for an arbitrary mode.
  EXPECT_EQ(options.componentView.flagsOf(VIEW_LIGHTING_INDIRECT), nullptr);
  EXPECT_STREQ(sceneViewModeName(27), "Specular (Indirect)");
  // 28 is one past the last lighting view. An unnamed mode gives an empty string rather than null,
  // so the result can be printed directly.
  EXPECT_STREQ(sceneViewModeName(28), "");

  SmartReference<TextureResource> texture = makeReference<TextureResource>();
  options.aperture.texture = texture;
  {
    SceneRenderOptions copy = options;
    EXPECT_EQ(copy.aperture.texture.get(), texture.get());
  }
  // The copy held its own reference: the first record's texture is still alive.
  EXPECT_EQ(options.aperture.texture.get(), texture.get());
  // Two references remain, the local one and the one in options. The copy raised the count to 3
  // and dropped it again at the end of its scope.
  EXPECT_EQ(texture->refCount(), 2);
}

TEST(SceneRenderContext, DerivedSwitches) {
  struct Case {
    const char* name;
    void (*setup)(SceneRenderOptions&);
    bool rayTracedLighting, cameraTrace, clearsMainBuffer, denoise, featureOutput, accumulate;
    int32_t denoiseSampleTarget;
  } cases[] = {
      {"raster ignores the denoiser", [](SceneRenderOptions& o) { o.denoise.mode = 2; }, false, false, true, false,
       false, true, 1},
      {"one sample without denoising does not accumulate",
       [](SceneRenderOptions& o) { o.accumulationCount = 1; }, false, false, true, false, false, false, 1},
      {"offline rendering accumulates without denoising",
       [](SceneRenderOptions& o) {
         // The row above shows that a count of 1 alone stops accumulation. Here it stays on with
         // the same count, so it comes from ray tracing with offline rendering.
         o.accumulationCount = 1;
         o.rayTracing = true;
         o.offlineRender = true;
       },
       true, false, true, false, true, true, 1},
      {"camera-traced depth of field",
       [](SceneRenderOptions& o) {
         o.rayTracing = true;
         o.depthOfFieldMode = 2;
         o.denoise.realTime = false;
         o.denoise.quality = 0;
       },
       true, true, false, true, false, true, 256},
      {"occlusion view is not ray-traced lighting",
       [](SceneRenderOptions& o) {
         o.rayTracing = true;
         o.viewMode = VIEW_AMBIENT_OCCLUSION;
         // Depth-of-field mode 2 gives a camera trace only together with ray-traced lighting. The
         // occlusion view switches that lighting off, so cameraTrace stays false and the main
         // buffer is still cleared.
         o.depthOfFieldMode = 2;
       },
       false, false, true, true, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneRenderOptions options;
    c.setup(options);
    // The context is built after setup has run, since its switches are derived from the options
    // passed in. It keeps their address, so the options must outlive it.
    SceneRenderContext context(options);
    EXPECT_EQ(context.options, &options);
    EXPECT_EQ(context.view, static_cast<const CameraView*>(&options));
    EXPECT_EQ(context.rayTracedLighting, c.rayTracedLighting);
    EXPECT_EQ(context.rayTracedOcclusionView, options.rayTracing && options.viewMode == VIEW_AMBIENT_OCCLUSION);
    EXPECT_EQ(context.cameraTrace, c.cameraTrace);
    EXPECT_EQ(context.clearsMainBuffer, c.clearsMainBuffer);
    EXPECT_EQ(context.denoise, c.denoise);
    EXPECT_EQ(context.featureOutput, c.featureOutput);
    EXPECT_EQ(context.accumulate, c.accumulate);
    EXPECT_EQ(context.denoiseSampleTarget, c.denoiseSampleTarget);
  }
  SceneRenderOptions options;
  options.raysPerPixelLog2 = 3;
  // The field is a base-2 logarithm: 3 gives 1 << 3 = 8 samples.
  EXPECT_EQ(SceneRenderContext(options).samplesPerPixel, 8);
}

TEST(SceneRenderContext, LightingViewsAdjustBouncesAndVisibility) {
  struct Case {
    uint32_t mode;
    int32_t reflection, transmission;
    bool scatter, specularRefraction, hideRefraction;
    // The last row, mode 19, lies just below the lighting views and shows the unadjusted values: 1
    // reflection bounce, 4 transmission bounces and nothing hidden or skipped.
    uint32_t skipMask, indirect;
  } cases[] = {
      {20, 0, 1, true, true, false, 0, 0},  {21, 1, 4, true, true, false, 0, 1},
      {22, 1, 4, true, true, true, 4, 0},   {23, 0, 1, true, true, true, 4, 0},
      {24, 1, 4, true, true, true, 4, 1},   {25, 1, 4, true, false, false, 0, 0},
      {26, 0, 0, true, true, false, 0, 0},  {27, 1, 4, true, false, false, 0, 1},
      {19, 1, 4, true, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SceneRenderOptions options;
    options.viewMode = c.mode;
    SceneRenderContext context(options);
    EXPECT_EQ(context.reflectionBounces, c.reflection);
    EXPECT_EQ(context.transmissionBounces, c.transmission);
    EXPECT_EQ(context.scatter, c.scatter);
    EXPECT_EQ(context.specularRefraction, c.specularRefraction);
    EXPECT_EQ(context.hideRefraction, c.hideRefraction);
    EXPECT_EQ(context.materialSkipMask, c.skipMask);
    for (uint32_t bit : context.indirectOnly) EXPECT_EQ(bit, c.indirect);
  }
  // Mode 20 without its scatter switch: no transmission bounce and no scatter.
  SceneRenderOptions options;
  options.viewMode = VIEW_LIGHTING_DIRECT;
  // Row 20 above expects one transmission bounce with this flag at its default of true, so
  // clearing it must take away exactly that bounce.
  options.componentView.flagsOf(VIEW_LIGHTING_DIRECT)->scatter = false;
  SceneRenderContext context(options);
  EXPECT_EQ(context.transmissionBounces, 0);
  EXPECT_FALSE(context.scatter);
}

TEST(LightingComponentMask, ByModeAndSwitches) {
  ComponentViewSettings settings;
  // Indexed by mode - 20. The bits written as "| 1" come from the third argument, which is 1 in
  // this pass: mode 21 gives 0x3E | 1 = 63.
  const uint32_t defaults[] = {30, 0x3E | 1, 18, 18, 0x1A | 1, 4, 4, 12 | 1};
  for (uint32_t mode = 20; mode <= 27; ++mode)
    EXPECT_EQ(lightingComponentMask(mode, settings, 1), defaults[mode - 20]) << mode;
  EXPECT_EQ(lightingComponentMask(0, settings, 1), 255u);
  EXPECT_EQ(lightingComponentMask(19, settings, 1), 255u);
  for (LightingViewFlags& flags : settings.lightingFlags) flags = {true, true, true};
  // With each flag on and the third argument 0, modes 20, 22 and 23 gain bit 1 from their flags
  // (30 becomes 31), while 21, 24 and 27 lose it. Modes 25 and 27 gain 32: 4 becomes 36, and 12
  // becomes 44.
  const uint32_t switched[] = {31, 0x3E, 19, 19, 0x1A, 36, 4, 44};
  for (uint32_t mode = 20; mode <= 27; ++mode)
    EXPECT_EQ(lightingComponentMask(mode, settings, 0), switched[mode - 20]) << mode;
}

}  // namespace
}  // namespace orvo
