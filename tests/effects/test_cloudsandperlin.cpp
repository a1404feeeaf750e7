// The clouds and Perlin layers' settings hash against their math-cache key: which edits reach
// only the final pass (hash, not key) and which reshape the cached field (both). The two differ
// on invert, which clouds bake into the field and Perlin applies while colouring. An uncached
// clouds render traces its three first steps on the software device; a loaded clouds or Perlin
// layer always warps proportionally.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effectclouds.h"
#include "effects/effectnoise.h"
#include "effectblock.h"
#include "gpufixture.h"
#include "gui/gradientdata.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "resource/resource.h"

namespace cloudsandperlin_test {

using namespace orvo;

// Compares hash and cache key around single edits, renders clouds with switch 5 off, and reads
// handwritten blocks back. Each Edit holds one change and whether the key must follow; expectEdits
// applies it to a new effect and checks both numbers. The fixture's tear-down turns switch 5 on
// again and releases gradients, output and pass resources before the base class's own, so it also
// cleans up when an ASSERT ends a test early.
class CloudsPerlinGpu : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    LayerRenderSwitches::set(5, true);
    releaseSharedGradientTextures();
    cpr::Render::setOutput(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// One change to an effect. There is no flag for the settings hash, because each edit listed must
// change it.
template <class EFFECT>
struct Edit {
  const char* name;
  std::function<void(EFFECT&)> apply;
  bool changesKey;
};

template <class EFFECT>
void expectEdits(const char* p_tag, const std::vector<Edit<EFFECT>>& p_edits) {
  for (const Edit<EFFECT>& edit : p_edits) {
    // A new effect for each edit, so that edits neither add up nor cancel out.
    EFFECT effect;
    const uint64_t hash = effect.settingsHash(2), key = effect.mathCacheKey();
    edit.apply(effect);
    EXPECT_NE(effect.settingsHash(2), hash) << p_tag << ": " << edit.name << " changes the settings hash";
    // Comparing two truth values checks both directions: a key that moves for "intensity" fails
    // just as one that stays put for "seed".
    EXPECT_EQ(effect.mathCacheKey() != key, edit.changesKey) << p_tag << ": " << edit.name << " and the cache key";
  }
}

// Gradient 2 has the same index as the channel whose hash expectEdits asks for.
template <class EFFECT>
void editGradient(EFFECT& r_effect) {
  r_effect.gradients.gradients[2].handles[1].color[0] = 0.25f;
}

TEST_F(CloudsPerlinGpu, OnlyFieldSettingsChangeTheCacheKey) {
  // The type is spelled out because it cannot be deduced from a braced list. A new row needs a
  // value that differs from the default, or the hash check fails.
  expectEdits<EffectNoise>("PRLN", {{"intensity", [](EffectNoise& e) { e.intensity = 2.0f; }, false},
                                    {"invert", [](EffectNoise& e) { e.invert = true; }, false},
                                    {"a gradient", editGradient<EffectNoise>, false},
                                    {"the float scale", [](EffectNoise& e) { e.legacyScale = 3.0f; }, true},
                                    {"unit count", [](EffectNoise& e) { e.unitCount = 150; }, true},
                                    {"sampling", [](EffectNoise& e) { e.sampling = 1; }, true},
                                    {"micro contrast", [](EffectNoise& e) { e.microContrast = 0.7f; }, true},
                                    {"macro warp amount", [](EffectNoise& e) { e.macroWarpAmount = 0.5f; }, true},
                                    {"noise passes", [](EffectNoise& e) { e.noisePasses = 4; }, true},
                                    {"seed", [](EffectNoise& e) { e.seed = 9; }, true}});
  expectEdits<EffectClouds>("CLDS", {{"intensity", [](EffectClouds& e) { e.intensity = 2.0f; }, false},
                                     {"a gradient", editGradient<EffectClouds>, false},
                                     {"invert", [](EffectClouds& e) { e.invert = true; }, true},
                                     {"the float scale", [](EffectClouds& e) { e.legacyScale = 3.0f; }, true},
                                     {"unit count", [](EffectClouds& e) { e.unitCount = 64; }, true},
                                     {"granularity", [](EffectClouds& e) { e.granularity = 0.3f; }, true},
                                     {"warp detail", [](EffectClouds& e) { e.warpDetail = 0.9f; }, true},
                                     {"seed", [](EffectClouds& e) { e.seed = 9; }, true}});
}

TEST_F(CloudsPerlinGpu, AnUncachedCloudsRenderTracesItsFirstThreeSteps) {
  // Set before the render, and turned on again in TearDown.
  LayerRenderSwitches::set(5, false);
  LayerRenderer renderer;
  renderer.setSize(64, 64);
  // Must be on before the render, as the names are read from what that render recorded.
  renderer.traceImages = true;
  EffectClouds clouds;
  SmartReference<BufferPool::Buffer> out = clouds.render(renderer, nullptr, 5, LayerBlendStage());
  ASSERT_TRUE(out && out->hasGpuTexture());
  std::vector<std::string> names;
  for (const auto& image : renderer.trace.pendingImages) names.push_back(image.first);
  // The whole list is compared, so an extra step, a missing one or another order fails.
  EXPECT_EQ(names, (std::vector<std::string>{"step 1", "step 2", "step 3"}));
  renderer.recycleBuffer(out);
}

TEST_F(CloudsPerlinGpu, ALoadedLayerWarpsProportionallyWhateverItsFileHeld) {
  auto load = [](Effect& r_effect, const char* p_block) {
    effecttest::readBlock(r_effect, p_block, [](Serializer::WriteBlock& r_block) {
      // The file asks for the opposite of what the loaded layer must have.
      r_block.addBool("propwarp", false);
      // The seed is the witness that the block was found. Without it a misspelt block name could
      // not be told from a reader that ignores "propwarp".
      r_block.addI32("seed", 4);
    });
  };
  EffectClouds clouds;
  // Cleared first, so a true value afterwards comes from loading and not from the constructor.
  clouds.proportionalWarp = false;
  load(clouds, "EfCLDS");
  EXPECT_EQ(clouds.seed, 4) << "the block was read";
  EXPECT_TRUE(clouds.proportionalWarp);
  EffectNoise perlin;
  perlin.proportionalWarp = false;
  load(perlin, "EfPRLN");
  EXPECT_EQ(perlin.seed, 4) << "the block was read";
  EXPECT_TRUE(perlin.proportionalWarp);
}

}  // namespace cloudsandperlin_test
