// The permutations of the lighting pass and the ray-traced prepass: key and defines follow the
// flags, and the key names the defines.
#include <gtest/gtest.h>

#include "render/framebacking.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "cpr/texture.h"
#include "resource/shaderdefines.h"

namespace {

using namespace orvo;

// Joins the names of the permutation's defines with single spaces, in the order addDefines adds
// them, so a comparison with the result checks the order too. A define with a value or parameters
// fails here, because the names alone would no longer describe it.
std::string defineNames(const ShaderPermutation& p_permutation) {
  ShaderDefines defines;
  p_permutation.addDefines(defines);
  std::string names;
  for (const ShaderDefine& define : defines.defines) {
    EXPECT_TRUE(define.value.empty() && define.parameters.empty()) << define.name;
    names += (names.empty() ? "" : " ") + define.name;
  }
  return names;
}

TEST(ShaderPermutations, LightingMaskIsItsKey) {
  EXPECT_EQ(SPLighting(false).getKey(), 0u);
  EXPECT_EQ(defineNames(SPLighting(false)), "");
  EXPECT_EQ(SPLighting(true).getKey(), 1u);
  EXPECT_EQ(defineNames(SPLighting(true)), "IndirectLightingMask");
}

// The frame's lit pass leaves out the occlusion read without an occlusion texture or a
// composite option, and the shadow-mask read without shadow-mask lights.
TEST(ShaderPermutations, LightingLeavesOutReadsTheFrameDoesNotTake) {
  SceneRenderOptions options;
  SceneRenderContext context(options);
  EXPECT_EQ(occlusionCompositeBits(context), 0);
  const SPLighting bare(false, context);
  // The mask flag is bit 0 of the key, the missing occlusion read bit 8 and the missing
  // shadow-mask read bit 16: 0x000100 + 0x010000 = 0x010100.
  EXPECT_EQ(bare.getKey(), 0x010100u);
  EXPECT_EQ(defineNames(bare), "LightingWithoutOcclusion LightingWithoutShadowMasks");
  cpr::Texture occlusion;
  context.occlusionTexture = &occlusion;
  context.shadowMaskLightCount = 2;
  struct Case {
    bool ambient, diffuse, specular;
    int32_t bits;
  };
  // Diffuse takes the place of ambient and does not add to it: ambient and diffuse together give
  // 2, not 3. Specular adds 4, so the three together give 2 + 4 = 6.
  for (const Case& c : {Case{false, false, false, 0}, Case{true, false, false, 1}, Case{true, true, false, 2},
                        Case{false, false, true, 4}, Case{true, true, true, 6}}) {
    // The context was built before these changes and must still see them, so it has to refer to
    // the options and not hold a copy.
    options.occlusionCompositeAmbient = c.ambient;
    options.occlusionCompositeDiffuse = c.diffuse;
    options.occlusionCompositeSpecular = c.specular;
    EXPECT_EQ(occlusionCompositeBits(context), c.bits) << c.ambient << c.diffuse << c.specular;
    // In the first case the occlusion texture is still set, yet with no composite option its read
    // is left out and bit 8 returns.
    const SPLighting lit(true, context);
    EXPECT_EQ(defineNames(lit), c.bits ? "IndirectLightingMask" : "IndirectLightingMask LightingWithoutOcclusion");
    EXPECT_EQ(lit.getKey(), c.bits ? 1u : 0x0101u);
  }
}

TEST(ShaderPermutations, PrepassWritesPrimitiveIdsOnlyWithTheirBuffer) {
  SceneRenderOptions options;
  SceneRenderContext context(options);
  EXPECT_FALSE(SPPrepassRT(context).writePrimitiveID);  // no frame backing
  FrameBacking frame;
  context.frameBacking = &frame;
  const SPPrepassRT without(context);
  EXPECT_EQ(without.getKey(), 0u);
  EXPECT_EQ(defineNames(without), "");
  // The flag alone decides: the backing is never allocated, so no buffer has to exist for the key
  // to change.
  frame.desc.primitiveIds = true;
  const SPPrepassRT with(context);
  EXPECT_EQ(with.getKey(), 1u);
  EXPECT_EQ(defineNames(with), "PrepassPrimitiveID");
}

}  // namespace
