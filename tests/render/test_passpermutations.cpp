// The one-byte permutations of the lighting pass and the ray-traced prepass: key and defines
// follow the flag, and the key names the defines.
#include <gtest/gtest.h>

#include "render/framebacking.h"
#include "render/passpermutations.h"
#include "render/scenerendercontext.h"
#include "resource/shaderdefines.h"

namespace {

using namespace orvo;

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

TEST(ShaderPermutations, PrepassWritesPrimitiveIdsOnlyWithTheirBuffer) {
  SceneRenderOptions options;
  SceneRenderContext context(options);
  EXPECT_FALSE(SPPrepassRT(context).writePrimitiveID);  // no frame backing
  FrameBacking frame;
  context.frameBacking = &frame;
  const SPPrepassRT without(context);
  EXPECT_EQ(without.getKey(), 0u);
  EXPECT_EQ(defineNames(without), "");
  frame.desc.primitiveIds = true;
  const SPPrepassRT with(context);
  EXPECT_EQ(with.getKey(), 1u);
  EXPECT_EQ(defineNames(with), "PrepassPrimitiveID");
}

}  // namespace
