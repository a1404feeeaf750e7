// The key of one layer shader variant, derived from a LayerRenderPass, and the preprocessor
// defines it stands for. Two permutations are the same variant exactly when their getKey values
// are equal.
#pragma once

#include <cstdint>

#include "render/shaderpermutation.h"

namespace orvo {

class LayerRenderPass;

class LayerShaderPermutation : public ShaderPermutation {
 public:
  LayerShaderPermutation() = default;
  LayerShaderPermutation(const LayerRenderPass& p_pass, uint8_t p_sparseTextureInput);
  LayerShaderPermutation(const LayerShaderPermutation&) = default;
  LayerShaderPermutation& operator=(const LayerShaderPermutation&) = default;

  // ALWAYS_FRONTFACING, LAYER_BLEND, LAYER_OUTPUT, the sparse sector values, then the flags.
  void addDefines(ShaderDefines& r_defines) const override;
  // FNV-1 over the 8 key bytes and the sector width, height and padding (low byte first).
  uint64_t getKey() const override;
  // Packs `key` from the members.
  void pack();
  // The key of the compiled variant: getKey, told apart by the storage conversions below.
  uint64_t variantKey() const;
  // The storage conversions of the variant (LAYER_INPUT_LINEAR, LAYER_OUTPUT_LINEAR), added to
  // the defines when the variant is compiled.
  void addStorageDefines(ShaderDefines& r_defines) const;

  uint64_t key = 0;
  uint8_t sparseTextureInput = 0;
  uint8_t blendMode = 0;
  uint8_t channel = 0;
  bool hasBacking = false;
  bool hasMask = false;
  bool hasMaskLUT = false;
  bool paintComposite = false;
  bool fitToBrush = false;
  bool positional = false;
  bool triplanar = false;
  bool planar = false;
  bool output16Bit = false;
  bool generateGeometry = false;
  bool compute = false;
  bool rasterInPlace = false;
  bool backingLoadStore = false;
  bool computeSparse = false;
  bool noSparseTextureBranch = false;
  bool outputSRGB = false;
  bool outputEmulateSRGB = false;
  // A perceptual channel whose backing or output stores linear values: the blend encodes the
  // inputs and decodes the result. Compiled in rather than tested per texel, so that a variant
  // without them carries no conversion; not part of `key`.
  bool inputLinear = false;
  bool outputLinear = false;
  uint16_t inputMapMask = 0;
  uint16_t sectorWidth = 0;
  uint16_t sectorHeight = 0;
  uint16_t sparsePadding = 0;
};

// Whether a channel's values are perceptual colour (blended on sRGB-encoded values).
bool isPerceptualChannel(int32_t p_channel);

}  // namespace orvo
