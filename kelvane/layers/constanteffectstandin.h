// STAND-IN for the fill effect (#159), the factory's FILL row until that class registers: one
// colour per channel (four floats, the channel's stored values). Programs register the real
// base-colour effect for tag BASE; a program of the layer model alone (its unit tests), which
// registers no effect classes, gets this one as the mask base of a layer (its Mask-channel value
// is the red component of channel 0). Stored as "EfBase", then the block "EfConst" with one
// field "color" (24 x 4 f32).
#pragma once

#include "layers/effect.h"
#include "layers/maskbasecolor.h"

namespace orvo {

class ConstantEffectStandIn : public Effect, public MaskBaseColor {
 public:
  explicit ConstantEffectStandIn(uint32_t p_tag);

  uint32_t typeTag() const override { return m_tag; }
  std::string displayName() const override;
  // FNV-1 64 over the 16 bytes of the channel's colour; the offset basis above channel 23.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;

  // One colour pass through the stage into a buffer of the channel's format; without a GPU
  // target a constant buffer of the colour over a constant backing.
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_backing,
                                            int p_channel, const LayerBlendStage& p_stage) override;

  void setColor(int p_channel, float p_r, float p_g, float p_b, float p_a);
  void setColor(int p_channel, float p_r, float p_g, float p_b) override { setColor(p_channel, p_r, p_g, p_b, 1.0f); }
  void resetColors() override;
  // The red component of channel 0.
  float maskValue() const override { return colors[0][0]; }

  // Fill: each channel's default value (flat normals, no metal, full alpha); base: 1 everywhere.
  float colors[kEffectChannels][4];

 private:
  uint32_t m_tag;
};

}  // namespace orvo
