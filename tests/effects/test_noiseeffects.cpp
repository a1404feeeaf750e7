// The noise layers below what kvtool fx reaches: which edits change the settings hash and the
// math-cache key, stored fields beyond the panels' ranges, and the turbulence field's math cache
// on the software device (reuse, rebuild on a field setting or a size, never for masks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effectcellular.h"
#include "effects/effectturbulence.h"
#include "effects/effectvoronoi.h"
#include "effectblock.h"
#include "gpufixture.h"
#include "layers/layer.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "resource/resource.h"

namespace noiseeffects_test {

using namespace orvo;

using effecttest::readBlock;

// Fixture for the tests that need the GPU device. The render switches and shared resources outlive
// a single test, so they are put back here rather than at the end of a test body, which a failed
// ASSERT would leave early.
class NoiseGpu : public cprtest::GpuTest {
 protected:
  // The order matters: the output is unset before the pass resources and the resource cache are
  // released, and the base class is torn down last, after what was made during the test has been
  // let go.
  void TearDown() override {
    LayerRenderSwitches::set(3, true);
    LayerRenderSwitches::set(5, true);
    releaseSharedGradientTextures();
    cpr::Render::setOutput(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// One change to a fresh effect. The settings hash has to move for each edit; changesKey says
// whether the math-cache key has to move too, or has to stay equal.
struct Edit {
  const char* name;
  std::function<void(EffectMapped&)> apply;
  bool changesKey;
};

// Each edit gets its own effect from p_make, owned here, so edits never add up. Both baselines are
// read before apply runs, so an edit must set something other than the default value or the hash
// check fails.
void expectEdits(const char* p_tag, const std::function<EffectMapped*()>& p_make, const std::vector<Edit>& p_edits) {
  for (const Edit& edit : p_edits) {
    std::unique_ptr<EffectMapped> effect(p_make());
    const uint64_t hash = effect->settingsHash(2), key = effect->mathCacheKey();
    edit.apply(*effect);
    EXPECT_NE(effect->settingsHash(2), hash) << p_tag << ": " << edit.name << " changes the settings hash";
    EXPECT_EQ(effect->mathCacheKey() != key, edit.changesKey) << p_tag << ": " << edit.name << " and the cache key";
  }
}

// Gradient 2 is edited because expectEdits asks for the hash of channel 2. It relies on a new
// effect's gradient already having a second handle.
void editGradient(EffectMapped& r_effect) { r_effect.gradients.gradients[2].handles[1].color[0] = 0.25f; }

TEST_F(NoiseGpu, OnlyFieldSettingsChangeTheCacheKey) {
  // The cast is unchecked, so these edits may only run on effects made as EffectTurbulence.
  auto turbulence = [](EffectMapped& e) -> EffectTurbulence& { return static_cast<EffectTurbulence&>(e); };
  expectEdits("TURB", [] { return new EffectTurbulence(); },
              {{"intensity", [&](EffectMapped& e) { turbulence(e).intensity = 2.0f; }, false},
               {"a gradient", editGradient, false},
               {"invert", [&](EffectMapped& e) { turbulence(e).invert = true; }, true},
               {"seed", [&](EffectMapped& e) { turbulence(e).seed = 5; }, true},
               {"micro warp detail", [&](EffectMapped& e) { turbulence(e).microWarpDetail = 0.9f; }, true},
               {"noise passes", [&](EffectMapped& e) { turbulence(e).noisePasses = 7; }, true}});
  auto cells = [](EffectMapped& e) -> EffectCellPattern& { return static_cast<EffectCellPattern&>(e); };
  // One list serves Voronoi and cellular through their common base. Invert leaves the key alone
  // here, whereas for turbulence it is part of the key.
  const std::vector<Edit> cellEdits = {
      {"intensity", [&](EffectMapped& e) { cells(e).intensity = 2.0f; }, false},
      {"brightness", [&](EffectMapped& e) { cells(e).brightness = 0.5f; }, false},
      {"invert", [&](EffectMapped& e) { cells(e).invert = true; }, false},
      {"a gradient", editGradient, false},
      {"jitter", [&](EffectMapped& e) { cells(e).jitter = 0.5f; }, true},
      {"phase", [&](EffectMapped& e) { cells(e).phase = 0.5f; }, true},
      {"seed", [&](EffectMapped& e) { cells(e).seed = 5; }, true}};
  expectEdits("VRNI", [] { return new EffectVoronoi(); }, cellEdits);
  expectEdits("CELL", [] { return new EffectCellular(); }, cellEdits);
  EffectVoronoi voronoi;
  const uint64_t key = voronoi.mathCacheKey();
  voronoi.startValue = 3.0f;
  EXPECT_NE(voronoi.mathCacheKey(), key) << "Voronoi's start value shapes its field";
}

TEST_F(NoiseGpu, StoredFieldsBeyondThePanelsReadSafely) {
  struct Case {
    uint32_t passes;
    int32_t scale;
    uint32_t wantPasses;
  };
  // NaN fails ordered comparisons, so a plain range clamp would hand it on unchanged.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A scale the panel's slider reaches (up to 10000) reads back as saved.
  for (const Case& c : {Case{0, 0, 1}, Case{4294967295u, -5, 100}, Case{45, 100000, 45}, Case{3, 8000, 3}}) {
    // Passes end up within 1 to 100 and scale within 1 to 10000: the pair 4294967295 and -5 reads
    // as 100 and 1, while 45 and 100000 reads as 45 and 10000.
    EffectTurbulence effect;
    readBlock(effect, "EfTURB", [&](Serializer::WriteBlock& b) {
      b.addU32("passes", c.passes);
      b.addI32("unitcnt", c.scale);
      b.addFloat("tfreq", nan);
      b.addFloat("wrpampA", std::numeric_limits<float>::infinity());
      b.addBool("propwarp", false);
    });
    EXPECT_EQ(effect.noisePasses, c.wantPasses) << c.passes;
    EXPECT_EQ(effect.scale, std::clamp(c.scale, 1, 10000)) << c.scale;
    EXPECT_EQ(effect.frequency, 1.0f) << "a NaN frequency reads as the default";
    // The stored infinity reads as 0, not as the largest allowed amount.
    EXPECT_EQ(effect.macroWarpAmount, 0.0f);
    EXPECT_TRUE(effect.proportionalWarp) << "turbulence always warps proportionally after a read";
  }
  EffectTurbulence passes;
  // A direct assignment skips the limits applied on reading, so passCount has to raise 0 to 1 by
  // itself.
  passes.noisePasses = 0;  // as a script could set it
  EXPECT_EQ(passes.passCount(), 1u);
  EXPECT_EQ(EffectTurbulence::layerMultiplier(0), 0.0f);
  // The multiplier has reached 500 at layer 30 and stays there, as layer 45 shows.
  EXPECT_EQ(EffectTurbulence::layerMultiplier(30), 500.0f);
  EXPECT_EQ(EffectTurbulence::layerMultiplier(45), 500.0f);

  EffectVoronoi voronoi;
  readBlock(voronoi, "EfVRNI", [&](Serializer::WriteBlock& b) {
    b.addFloat("jitter", 0.25f);
    b.addFloat("phase", nan);
    b.addBool("propwarp", false);
  });
  EXPECT_EQ(voronoi.jitter, 0.25f);
  EXPECT_EQ(voronoi.startValue, 2.0f) << "a block without startv keeps the value";
  EXPECT_EQ(voronoi.endValue, 1.0f);
  EXPECT_EQ(voronoi.phase, 0.0f);
  EXPECT_TRUE(voronoi.proportionalWarp);
  EffectCellular cellular;
  readBlock(cellular, "EfCELL", [&](Serializer::WriteBlock& b) {
    b.addBool("propwarp", true);
    b.addI32("unitcnt", 0);
  });
  EXPECT_FALSE(cellular.proportionalWarp) << "cellular never warps proportionally after a read";
  EXPECT_EQ(cellular.scale, 1);
  EXPECT_FALSE(cellular.findParameter("projection"));
}

TEST_F(NoiseGpu, TurbulenceFieldIsCachedUntilItsKeyOrSizeChangesAndNeverForMasks) {
  LayerRenderSwitches::set(3, false);
  LayerRenderer renderer;
  renderer.setSize(64, 64);
  EffectTurbulence effect;
  effect.projector.surfaceMode = PROJECTOR_UV;
  // Holding this reference keeps the buffer alive, so an equal pointer below means reuse and not a
  // new buffer at the same address.
  SmartReference<BufferPool::Buffer> first = effect.acquireMathCache(renderer);
  ASSERT_TRUE(first) << "the field was drawn";
  EXPECT_EQ(effect.acquireMathCache(renderer).get(), first.get());
  effect.intensity = 3.0f;
  EXPECT_EQ(effect.acquireMathCache(renderer).get(), first.get()) << "intensity keeps the cache";
  // Three requests so far, one drawing.
  EXPECT_EQ(effect.cacheRenders, 1);
  effect.seed = 9;
  effect.acquireMathCache(renderer);
  EXPECT_EQ(effect.cacheRenders, 2);
  // No setting changes here, so the third drawing comes from the size alone.
  renderer.setSize(32, 32);
  SmartReference<BufferPool::Buffer> small = effect.acquireMathCache(renderer);
  EXPECT_EQ(effect.cacheRenders, 3);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width(), 32);

  // Inserting the layer as a mask of another is what sets this effect apart from the cached one
  // above.
  SmartReference<Layer> parent(new Layer), mask(new Layer);
  parent->insertMask(mask, nullptr);
  EffectTurbulence masked;
  masked.owner = mask.get();
  EXPECT_FALSE(masked.acquireMathCache(renderer));
  EXPECT_EQ(masked.cacheRenders, 0) << "a mask's field is never cached";
  masked.owner = nullptr;
}

}  // namespace noiseeffects_test
