// The layer render pass's stages and the shader permutation it makes: blend-stage backing and
// replacement rules, format-stage activity, input-map unpacking, the dither seeds, permutation
// members that the pass's settings hide, the storage conversions that tell compiled variants
// apart, and the library's cache without compiling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpr/texture.h"
#include "layers/bufferpool.h"
#include "layers/layerrenderpass.h"
#include "layers/layershaderlibrary.h"
#include "resource/shaderdefines.h"

using namespace orvo;

namespace {

// Stands for a bound texture; never used on the GPU.
const cpr::Texture* someTexture() {
  // A function-local static gives every call the same non-null address, valid until the program
  // ends, so a stage can keep the pointer without owning it.
  static cpr::Texture texture;
  return &texture;
}

// Keeps names only, in the order they were added and with repeats, so a test can count a define
// that is listed twice or compare whole lists.
std::vector<std::string> definesOf(const LayerShaderLibrary::Permutation& p_permutation) {
  ShaderDefines defines;
  LayerShaderLibrary::permutationDefines(p_permutation, defines);
  std::vector<std::string> names;
  for (const ShaderDefine& define : defines.defines) names.push_back(define.name);
  return names;
}

bool has(const std::vector<std::string>& p_names, const std::string& p_name) {
  for (const std::string& name : p_names)
    if (name == p_name) return true;
  return false;
}

}  // namespace

TEST(LayerBlendStage, BackingMaskAndReplacement) {
  // One stage is carried through the whole test, so each step starts from the state the previous
  // one left.
  LayerBlendStage stage;
  EXPECT_FALSE(stage.isActive());
  // With no backing the requested mode 0 is not kept: blendMode reads 13 instead.
  stage.setBacking(nullptr, 0);
  EXPECT_EQ(stage.blendMode, 13);
  EXPECT_FALSE(stage.hasBacking());

  // Built from a format and four floats, this buffer leaves hasBacking() false when passed as
  // backing; its colour arrives through backingColor instead.
  BufferPool::Buffer solid(ChannelFormat(), 0.25f, 0.5f, 0.75f, 1.0f);
  stage.setBacking(&solid, 5);
  EXPECT_EQ(stage.blendMode, 5);
  EXPECT_FALSE(stage.hasBacking());
  EXPECT_FLOAT_EQ(stage.backingColor[1], 0.5f);
  // The same buffer under mode 4 leaves no colour behind: backingColor[1] drops from 0.5 to 0, so
  // the values of the previous call must not linger.
  stage.setBacking(&solid, 4);
  EXPECT_EQ(stage.blendMode, 4);
  EXPECT_FLOAT_EQ(stage.backingColor[1], 0.0f);

  stage.setBlendMode(0);
  // Neither factor is 1 by itself, but 0.5 * 2.0 = 1.0, which counts as full coverage.
  stage.opacity = 0.5f;
  stage.maskValue = 2.0f;
  EXPECT_TRUE(stage.replacesBacking(true));
  EXPECT_FALSE(stage.replacesBacking(false));
  // A mask texture can vary from texel to texel, so full coverage can no longer be assumed,
  // although opacity and maskValue are unchanged.
  stage.setMaskTextures(someTexture(), nullptr);
  EXPECT_FALSE(stage.replacesBacking(true));
  // Clearing the mask drops the texture and also resets maskValue from 2 to 1.
  stage.setMask(nullptr);
  EXPECT_FALSE(stage.hasMask());
  EXPECT_FLOAT_EQ(stage.maskValue, 1.0f);
  stage.setBlendMode(5);
  EXPECT_FALSE(stage.replacesBacking(true));
  // No backing or mask image: one colour results.
  EXPECT_TRUE(stage.isConstant(true, false));
  EXPECT_FALSE(stage.isConstant(false, true));
}

TEST(FormatStage, ActiveWhenAnyFieldDiffers) {
  ChannelFormat a = defaultLayerFormat(), b = a;
  EXPECT_FALSE(FormatStage(a, b).isActive());
  b.leftHandedNormals = true;
  EXPECT_TRUE(FormatStage(a, b).isActive());
  // The class follows the channel count here, not the bit depth: RG16 and RGBA16 are both 16-bit
  // but land in classes 1 and 2.
  EXPECT_EQ(FormatStage::formatClass(ChannelFormat(cpr::R8, false)), 0);
  EXPECT_EQ(FormatStage::formatClass(ChannelFormat(cpr::RG16, false)), 1);
  EXPECT_EQ(FormatStage::formatClass(ChannelFormat(cpr::RGBA16, false)), 2);
}

TEST(InputMapStage, NormalUnpackingAndDisabledMaps) {
  InputMapStage stage;
  LayerInputMap map;
  map.enabled = true;
  map.texture = someTexture();
  map.flipY = true;
  map.leftHanded = true;  // cancels the flip
  ASSERT_TRUE(stage.setInputMap(2, map));
  // Scale 2 and bias -1 unpack a stored 0..1 value to -1..1, so 0.5 becomes 0.5 * 2 - 1 = 0.
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(stage.scales[2][c], 2.0f);
    EXPECT_FLOAT_EQ(stage.biases[2][c], -1.0f);
  }
  // A flip negates both scale and bias: a stored 0.75 unpacks to 0.75 * -2 + 1 = -0.5 instead of
  // 0.5.
  map.flipX = true;
  map.leftHanded = false;
  ASSERT_TRUE(stage.setInputMap(3, map));
  EXPECT_FLOAT_EQ(stage.scales[3][0], -2.0f);
  EXPECT_FLOAT_EQ(stage.biases[3][0], 1.0f);
  // flipY is still set from the first map, and with leftHanded off nothing cancels it any more.
  EXPECT_FLOAT_EQ(stage.scales[3][1], -2.0f);
  // Other slots pass values through.
  ASSERT_TRUE(stage.setInputMap(0, map));
  EXPECT_FLOAT_EQ(stage.scales[0][0], 1.0f);
  // One bit per filled slot: slots 0, 2 and 3 give 1 + 4 + 8 = 13.
  EXPECT_EQ(stage.inputMask(), 0b1101u);
  map.enabled = false;
  // Setting a disabled map empties the slot: the texture goes and the scale returns to 1, so
  // nothing of the earlier normal map stays behind.
  EXPECT_FALSE(stage.setInputMap(2, map));
  EXPECT_EQ(stage.textures[2], nullptr);
  EXPECT_FLOAT_EQ(stage.scales[2][0], 1.0f);
  EXPECT_FALSE(stage.setInputMap(30, map));
  EXPECT_STREQ(inputMapSlotMacro(26), "INPUT_ANISO_DIR");
}

TEST(LayerRenderPass, DitherSeedStack) {
  EXPECT_EQ(currentDitherSeed(), 0xBEEFB015u);
  // Popping with nothing pushed is harmless; the default seed stays at the bottom of the stack.
  popDitherSeed();
  EXPECT_EQ(currentDitherSeed(), 0xBEEFB015u);
  pushDitherSeed(7);
  EXPECT_EQ(currentDitherSeed(), 7u);
  float seven[2], again[2], other[2];
  ditherSeedValues(7, seven);
  ditherSeedValues(7, again);
  ditherSeedValues(8, other);
  // The values depend on the seed alone, so repeating a seed repeats them exactly.
  EXPECT_EQ(seven[0], again[0]);
  EXPECT_NE(seven[0], seven[1]);
  EXPECT_NE(seven[0], other[0]);
  for (float v : seven) EXPECT_LE(std::abs(v), 4096.0f);
  // The stack outlives this test, so the push is undone to leave the default for whatever runs
  // next.
  popDitherSeed();
  EXPECT_EQ(currentDitherSeed(), 0xBEEFB015u);
}

TEST(LayerShaderPermutation, HiddenSettingsAndDefines) {
  LayerRenderPass a(2, defaultLayerFormat());
  a.sectorWidth = 16;
  // Copying the pass makes sectorWidth the only difference between the two.
  LayerRenderPass b(a);
  b.sectorWidth = 64;
  EXPECT_EQ(LayerShaderPermutation(a, 0).getKey(), LayerShaderPermutation(b, 0).getKey());
  // Both passes get the same flags, so sectorWidth is still the only difference; it now enters the
  // key because the pass is compute and sparse.
  a.compute = b.compute = a.sparse = b.sparse = true;
  EXPECT_NE(LayerShaderPermutation(a, 0).getKey(), LayerShaderPermutation(b, 0).getKey());

  LayerRenderPass pass(1, defaultLayerFormat());
  pass.blendStage.setBlendMode(4);
  pass.blendStage.setMaskTextures(someTexture(), nullptr);
  LayerInputMap map;
  map.enabled = true;
  map.texture = someTexture();
  pass.inputMapStage.setInputMap(0, map);
  pass.inputMapStage.setInputMap(16, map);
  pass.compute = true;
  const std::vector<std::string> names = definesOf(LayerShaderPermutation(pass, 0));
  // The mask texture is bound, yet under blend mode 4 it adds no define.
  EXPECT_FALSE(has(names, "LAYER_MASK"));
  EXPECT_FALSE(has(names, "LAYER_OUTPUT_PERCEPTUAL"));
  EXPECT_TRUE(has(names, "USE_INPUT_AO"));
  EXPECT_FALSE(has(names, "USE_INPUT_OBJECT_ID"));
  // Each comparison adds 0 or 1. LAYER_COMPUTE is expected twice, so removing duplicates from the
  // list would break this.
  int computes = 0, grads = 0;
  for (const std::string& name : names) {
    computes += name == "LAYER_COMPUTE";
    grads += name == "MATERIAL_TEXTURE_GRADS";
  }
  EXPECT_EQ(computes, 2);
  EXPECT_EQ(grads, 1);
  // Only the channel changes, from 1 to 2, and that alone brings in the perceptual output define.
  pass.channel = 2;
  EXPECT_TRUE(has(definesOf(LayerShaderPermutation(pass, 0)), "LAYER_OUTPUT_PERCEPTUAL"));
}

TEST(LayerShaderLibrary, LookupWithoutCompilingCachesNothing) {
  LayerShaderLibrary library("a.vert", "a.frag");
  LayerRenderPass pass(0, defaultLayerFormat());
  const LayerShaderLibrary::Permutation permutation(pass, 0);
  // A miss returns an empty result and adds no entry, so a later lookup cannot mistake it for a
  // compiled shader.
  EXPECT_FALSE(library.getShader(permutation, false));
  EXPECT_EQ(library.size(), 0u);
  EXPECT_TRUE(library.find(permutation) == library.end());
}

// Passes that differ only in whether their backing stores linear values share a permutation
// key (the pinned key and define list) but must not share a compiled variant: the conversions
// are compiled in.
TEST(LayerShaderPermutation, StorageConversionsTellVariantsApart) {
  ChannelFormat linear = defaultLayerFormat();
  linear.sRGB = true;
  linear.manualSRGB = false;
  linear.isFloat = false;
  ChannelFormat encoded = linear;
  encoded.sRGB = false;
  encoded.manualSRGB = true;
  encoded.bitsPerChannel = 16;
  // Collects only the storage defines, which permutationDefines() leaves out of its list.
  auto storage = [](const LayerShaderPermutation& p_permutation) {
    ShaderDefines defines;
    p_permutation.addStorageDefines(defines);
    std::vector<std::string> names;
    for (const ShaderDefine& define : defines.defines) names.push_back(define.name);
    return names;
  };
  // The second argument is the format read, the third the one written. The pass is a temporary
  // that dies at the end of this statement, so the permutation must hold its own copy of what it
  // needs.
  const LayerShaderPermutation fromLinear(LayerRenderPass(2, linear, encoded), 0);
  const LayerShaderPermutation fromEncoded(LayerRenderPass(2, encoded, encoded), 0);
  EXPECT_EQ(fromLinear.getKey(), fromEncoded.getKey());
  EXPECT_EQ(definesOf(fromLinear), definesOf(fromEncoded));
  EXPECT_NE(fromLinear.variantKey(), fromEncoded.variantKey());
  // With no conversion to compile in, the variant key is simply the permutation key.
  EXPECT_EQ(fromEncoded.variantKey(), fromEncoded.getKey());
  EXPECT_EQ(storage(fromLinear), std::vector<std::string>{"LAYER_INPUT_LINEAR"});
  EXPECT_TRUE(storage(fromEncoded).empty());
  const LayerShaderPermutation both(LayerRenderPass(2, linear, linear), 0);
  // Vector comparison is ordered, so the input define must come before the output one.
  EXPECT_EQ(storage(both), (std::vector<std::string>{"LAYER_INPUT_LINEAR", "LAYER_OUTPUT_LINEAR"}));
  // Channels blended on stored values convert nothing, whatever the storage.
  EXPECT_TRUE(storage(LayerShaderPermutation(LayerRenderPass(5, linear, linear), 0)).empty());
}
