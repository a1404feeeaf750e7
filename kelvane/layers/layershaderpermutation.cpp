/*
 * Reduces a render pass to the small set of traits that select a layer shader variant, and turns
 * those traits into a key and into preprocessor defines. The constructor copies what it needs out
 * of the pass, then pack folds most of it into one 64-bit word. getKey hashes that word together
 * with the sparse sector values, and variantKey extends the hash with the linear-storage flags.
 * The define methods read the members directly, not the packed word, so a member changed after
 * construction needs another pack call before the keys agree with the defines.
 */
#include "layers/layershaderpermutation.h"

#include <string>

#include "layers/formatstage.h"
#include "layers/inputmapstage.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "resource/shaderdefines.h"

namespace orvo {

bool isPerceptualChannel(int32_t p_channel) {
  switch (p_channel) {
    case 2: case 3: case 11: case 13: case 14: case 17: case 18: case 20: return true;
    default: return false;
  }
}

LayerShaderPermutation::LayerShaderPermutation(const LayerRenderPass& p_pass, uint8_t p_sparseTextureInput)
    : sparseTextureInput(p_sparseTextureInput) {
  const LayerBlendStage& blend = p_pass.blendStage;
  blendMode = uint8_t(blend.blendMode & 0xFF);
  channel = uint8_t(p_pass.channel & 0xFF);
  hasBacking = blend.hasBacking();
  // Blend mode 4 drops the mask, so such passes get the same key with or without one.
  hasMask = blend.hasMask() && blend.blendMode != 4;
  hasMaskLUT = blend.hasMaskLUT();
  paintComposite = p_pass.paintComposite;
  fitToBrush = p_pass.fitToBrush;
  positional = p_pass.projector.positional();
  triplanar = p_pass.projector.mode == 2;
  planar = p_pass.projector.mode == 16;
  output16Bit = p_pass.formatStage.outputFormat.bitsPerChannel == 16;
  generateGeometry = p_pass.generateGeometry;
  compute = p_pass.compute;
  rasterInPlace = p_pass.rasterInPlace;
  backingLoadStore = blend.backingLoadStore;
  computeSparse = p_pass.compute && p_pass.sparse;
  noSparseTextureBranch = LayerRenderSwitches::get(2);
  outputSRGB = p_pass.formatStage.outputFormat.sRGB;
  outputEmulateSRGB = p_pass.formatStage.outputFormat.manualSRGB;
  // Other channels leave both flags false whatever their formats store, which keeps them from
  // splitting into extra variants.
  inputLinear = isPerceptualChannel(channel) && FormatStage::storesLinear(p_pass.formatStage.inputFormat);
  outputLinear = isPerceptualChannel(channel) && FormatStage::storesLinear(p_pass.formatStage.outputFormat);
  inputMapMask = uint16_t(p_pass.inputMapStage.inputMask() & 0xFFFF);
  // Zeroed outside sparse compute, so passes differing only in an unused sector size share a key.
  // This relies on computeSparse being set above.
  sectorWidth = computeSparse ? p_pass.sectorWidth : 0;
  sectorHeight = computeSparse ? p_pass.sectorHeight : 0;
  // Any nonzero padding becomes 8: a pass asking for 3 gets the same variant as one asking for 8.
  sparsePadding = computeSparse && p_pass.sparsePadding != 0 ? 8 : 0;
  pack();
}

void LayerShaderPermutation::pack() {
  // Position in this array decides the key bit: entry 0 lands on bit 16, entry 16 on bit 32.
  // Reordering entries changes the keys, and more than 24 would run into the field at bit 40.
  const bool flags[17] = {hasBacking,   hasMask,     paintComposite, fitToBrush,        positional,
                          output16Bit,  triplanar,   planar,         outputSRGB,        outputEmulateSRGB,
                          hasMaskLUT,   computeSparse, rasterInPlace, noSparseTextureBranch, backingLoadStore,
                          compute,      generateGeometry};
  // Channel 2 with blend mode 13 and only a backing packs to 0x10D02.
  key = uint64_t(channel) | (uint64_t(blendMode) << 8);
  for (int i = 0; i < 17; ++i)
    if (flags[i]) key |= uint64_t(1) << (16 + i);
  key |= uint64_t(sparseTextureInput) << 40;
  key |= uint64_t(inputMapMask) << 48;
}

uint64_t LayerShaderPermutation::getKey() const {
  uint8_t bytes[14];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(key >> (8 * i));
  const uint16_t words[3] = {sectorWidth, sectorHeight, sparsePadding};
  for (int i = 0; i < 3; ++i) {
    bytes[8 + 2 * i] = uint8_t(words[i] & 0xFF);
    bytes[9 + 2 * i] = uint8_t(words[i] >> 8);
  }
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t byte : bytes) {
    // Multiplying before the xor is what makes this FNV-1; swapping the two lines changes the
    // hashes. Unsigned overflow wraps by definition.
    hash *= 0x100000001B3ull;
    hash ^= byte;
  }
  return hash;
}

uint64_t LayerShaderPermutation::variantKey() const {
  const uint64_t hash = getKey();
  const uint8_t storage = uint8_t((inputLinear ? 1u : 0u) | (outputLinear ? 2u : 0u));
  // Without conversions the variant key equals getKey; otherwise storage (1, 2 or 3) is hashed in
  // as a fifteenth byte.
  if (storage == 0) return hash;
  return (hash * 0x100000001B3ull) ^ storage;
}

void LayerShaderPermutation::addStorageDefines(ShaderDefines& r_defines) const {
  if (inputLinear) r_defines.addDefine(ShaderDefine{"LAYER_INPUT_LINEAR", "", ""});
  if (outputLinear) r_defines.addDefine(ShaderDefine{"LAYER_OUTPUT_LINEAR", "", ""});
}

void LayerShaderPermutation::addDefines(ShaderDefines& r_defines) const {
  auto flag = [&](const char* p_name) { r_defines.addDefine(ShaderDefine{p_name, "", ""}); };
  auto value = [&](const char* p_name, int p_value) {
    r_defines.addDefine(ShaderDefine{p_name, std::to_string(p_value), ""});
  };
  flag("ALWAYS_FRONTFACING");
  value("LAYER_BLEND", blendMode);
  value("LAYER_OUTPUT", channel);
  value("SPARSE_SECTOR_WIDTH", sectorWidth);
  value("SPARSE_SECTOR_HEIGHT", sectorHeight);
  value("SPARSE_PADDING", sparsePadding);
  // Load-store reads the target as its backing, so it needs this define even when hasBacking is
  // false.
  if (hasBacking || backingLoadStore) flag("LAYER_BACKING");
  if (hasMask) flag("LAYER_MASK");
  if (hasMaskLUT) flag("SPARSE_LAYER_MASK");
  if (rasterInPlace) flag("RASTER_IN_PLACE");
  if (compute) {
    flag("LAYER_COMPUTE");
    flag("MATERIAL_TEXTURE_GRADS");
  }
  if (noSparseTextureBranch) flag("NO_SPARSE_TEXTURE_BRANCH");
  if (backingLoadStore) flag("COMPUTE_LOAD_STORE");
  if (paintComposite) flag("PAINT_COMPOSITE");
  if (fitToBrush) flag("PAINT_FIT_TO_BRUSH");
  if (computeSparse) flag("COMPUTE_SPARSE_RENDER");
  if (positional) flag("EFFECT_POSITIONAL");
  if (triplanar) flag("EFFECT_TRIPLANAR");
  if (planar) flag("EFFECT_PLANAR");
  if (generateGeometry) flag("GENERATE_GEOMETRY");
  if (output16Bit) flag("LAYER_OUTPUT_16BIT");
  if (outputSRGB) flag("LAYER_OUTPUT_SRGB");
  if (outputEmulateSRGB) flag("LAYER_EMULATE_SRGB");
  // Needs no key bit of its own, since it follows from the channel already in the key.
  if (isPerceptualChannel(channel)) flag("LAYER_OUTPUT_PERCEPTUAL");
  // The & binds tighter than &&, so each slot tests its own bit: a mask of 0x5 defines the macros
  // of slots 0 and 2.
  for (uint32_t slot = 0; slot <= 30; ++slot)
    if (slot < 16 && (inputMapMask >> slot) & 1u) flag((std::string("USE_") + inputMapSlotMacro(slot)).c_str());
}

}  // namespace orvo
