// The scratch generator below what kvtool fx reaches: the blend lists' positions from stored
// modes and from list changes, the texture matrix, what the settings hash follows, and a save
// and load that keeps the stored fields but not the projection.
#include <gtest/gtest.h>

#include <cmath>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "effects/effectscratchgenerator.h"
#include "gui/gradientdata.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

namespace scratchgenerator_test {

using namespace orvo;

// The gradients make their textures on the shared device; they go before it does.
class ScratchGenerator : public ::testing::Test {
 protected:
  void TearDown() override {
    releaseSharedGradientTextures();
    releaseLayerPassResources();
    releaseAllResources();
  }
};

void roundTrip(const Effect& p_from, Effect& r_to) {
  MemoryWriteStream out(1 << 16, 1 << 16);
  {
    Serializer writer(&out);
    p_from.serialize(writer);
  }
  MemoryReadStream in(out.data(), int64_t(out.size()));
  Serializer reader(&in);
  r_to.deserialize(reader);
}

TEST_F(ScratchGenerator, StoredModesSetTheListPositions) {
  // (stored scratch mode, position shown): the six offered codes, and one they do not offer.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {2, 1}, {5, 2}, {6, 3}, {10, 4}, {11, 5}, {7, 1}};
  for (const auto& [mode, position] : cases) {
    SmartReference<EffectScratchGenerator> stored(new EffectScratchGenerator());
    stored->scratchMode = mode;
    stored->grungeMode = mode;
    SmartReference<EffectScratchGenerator> loaded(new EffectScratchGenerator());
    roundTrip(*stored, *loaded);
    EXPECT_EQ(loaded->scratchMode, mode);
    EXPECT_EQ(loaded->mScratchModeSelection, position) << mode;
    // A code outside the lists leaves the grunge list at its own earlier position (Multiply).
    EXPECT_EQ(loaded->mGrungeModeSelection, mode == 7 ? 2 : position) << mode;
  }
}

TEST_F(ScratchGenerator, ListChangesStoreTheCodeAndIgnoreOtherPositions) {
  SmartReference<EffectScratchGenerator> effect(new EffectScratchGenerator());
  effect->onScratchBlendModeChanged(4);
  effect->onGrungeBlendModeChanged(3);
  EXPECT_EQ(effect->scratchMode, 10);
  EXPECT_EQ(effect->grungeMode, 6);
  effect->onScratchBlendModeChanged(6);
  effect->onGrungeBlendModeChanged(-1);
  EXPECT_EQ(effect->scratchMode, 10);
  EXPECT_EQ(effect->grungeMode, 6);
}

TEST_F(ScratchGenerator, PatternMatrixTurnsAboutTheCentreThenScales) {
  for (float degrees : {0.0f, 30.0f, -90.0f, 200.0f}) {
    float m[16];
    EffectScratchGenerator::patternMatrix(2.0f, degrees, m);
    // Column-major: x' = m0 x + m4 y + m12.
    EXPECT_NEAR(m[0] * 0.5f + m[4] * 0.5f + m[12], 1.0f, 1e-5f) << degrees;
    EXPECT_NEAR(m[1] * 0.5f + m[5] * 0.5f + m[13], 1.0f, 1e-5f) << degrees;
  }
  float m[16];
  EffectScratchGenerator::patternMatrix(1.0f, 90.0f, m);
  // (1, 0.5) turns a quarter about the centre to (0.5, 1).
  EXPECT_NEAR(m[0] * 1.0f + m[4] * 0.5f + m[12], 0.5f, 1e-5f);
  EXPECT_NEAR(m[1] * 1.0f + m[5] * 0.5f + m[13], 1.0f, 1e-5f);
}

TEST_F(ScratchGenerator, HashFollowsSettingsTextureRevisionAndTheChannelsGradient) {
  SmartReference<EffectScratchGenerator> effect(new EffectScratchGenerator());
  const uint64_t base = effect->settingsHash(2);
  ++effect->textureRevision;
  const uint64_t revised = effect->settingsHash(2);
  EXPECT_NE(base, revised);
  effect->edgeThickness = 0.5f;
  EXPECT_NE(effect->settingsHash(2), revised);
  effect->gradients.invert[5] = true;
  const uint64_t albedo = effect->settingsHash(2);
  effect->gradients.invert[5] = false;
  EXPECT_EQ(effect->settingsHash(2), albedo);  // another channel's gradient is not hashed
}

TEST_F(ScratchGenerator, SaveAndLoadKeepTheFieldsAndResetTheProjection) {
  SmartReference<EffectScratchGenerator> stored(new EffectScratchGenerator());
  stored->sharpness = -0.25f;
  stored->scratchRotation = 45.0f;
  stored->grungeScale = 3.0f;
  stored->occlusionMode = 9;
  stored->triPlanarScratch = false;
  stored->grungeEnabled = false;
  stored->projector.triplanarFade = 0.9f;
  SmartReference<EffectScratchGenerator> loaded(new EffectScratchGenerator());
  roundTrip(*stored, *loaded);
  EXPECT_EQ(loaded->sharpness, -0.25f);
  EXPECT_EQ(loaded->scratchRotation, 45.0f);
  EXPECT_EQ(loaded->grungeScale, 3.0f);
  EXPECT_EQ(loaded->occlusionMode, 9);
  EXPECT_FALSE(loaded->triPlanarScratch);
  EXPECT_FALSE(loaded->grungeEnabled);
  EXPECT_EQ(loaded->projector.triplanarFade, 0.5f);
  EXPECT_EQ(loaded->projector.surfaceMode, int(PROJECTOR_TRIPLANAR));
}

}  // namespace scratchgenerator_test
