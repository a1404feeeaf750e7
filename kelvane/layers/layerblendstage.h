// How a layer pass blends with what lies below it: blend mode, opacity, backing and mask.
// Mode 4 (Replace) reads nothing below and leaves the stage inactive; mode 13 means no backing
// is available. The textures are not owned: their buffers are held by the caller.
#pragma once

#include <cstdint>

#include "layers/bufferpool.h"
#include "layers/shaderstage.h"

namespace cpr {
class Texture;
}

namespace orvo {

class LayerBlendStage : public ShaderStage {
 public:
  bool isActive() const override { return blendMode != 4; }
  // tLayerMask, tMaskLUT and tLayerBacking where set, then uLayerMaskValue,
  // uLayerBackingColor, uLayerBlendOpacity, uLayerClipMasking, uLayerSourceBase and
  // uLayerBackingCovered.
  void bind() const override;

  void setBacking(const BufferPool::Buffer* p_buffer, int32_t p_mode);
  void setBackingColor(const float p_rgba[4]);
  void setBlendMode(int32_t p_mode) { blendMode = p_mode; }
  void setMask(const BufferPool::Buffer* p_buffer);
  // The coverage a mask's constant colour gives: its red held to 0..1, as a stored mask map
  // holds it (a base value typed as -3 or read so covers nothing; not a number covers nothing).
  static float maskCoverage(const float p_rgba[4]) {
    const float v = p_rgba[0];
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  }
  void setMaskTextures(const cpr::Texture* p_mask, const cpr::Texture* p_lut) {
    maskTexture = p_mask;
    maskLUT = p_lut;
  }
  bool hasBacking() const { return backingTexture != nullptr; }
  bool hasMask() const { return maskTexture != nullptr; }
  bool hasMaskLUT() const { return maskLUT != nullptr; }
  // Whether the pass's result does not depend on the backing.
  bool replacesBacking(bool p_allowed) const;
  // Whether the result is one colour (no mask or backing images, or the backing replaced).
  bool isConstant(bool p_enabled, bool p_allowed) const;

  float opacity = 1.0f;
  bool clipMasking = false;
  bool backingLoadStore = false;
  bool backingCopied = false;
  int32_t blendMode = 4;
  const cpr::Texture* backingTexture = nullptr;
  float backingColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const cpr::Texture* maskTexture = nullptr;
  const cpr::Texture* maskLUT = nullptr;
  float maskValue = 1.0f;
  // Set when the layer value was itself composited over sourceBase (a colour with alpha 0, as a
  // group's children are), so that its colour carries its coverage and is divided by its alpha
  // before the blend; off, the value is taken as it is.
  bool sourcePremultiplied = false;
  float sourceBase[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Set when the backing was itself composited over no backing (the running result inside a
  // group or a mask stack), so that its colour carries its coverage; the adjustments take it out
  // before they adjust and mix it back after. Off, the backing is taken as it is (the root's base).
  bool backingPremultiplied = false;
};

}  // namespace orvo
