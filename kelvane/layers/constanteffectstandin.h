// A constant colour per channel for programs of the layer model alone (its unit tests), which
// register no effect classes: the factory makes it for FILL and BASE there, as a layer's content
// or the base of its mask stack (its Mask-channel value is the red component of channel 0).
// Programs register the real fill (FILL) and base-colour (BASE) effects. Stored as "EfBase",
// then the block "EfConst" with one field "color" (24 x 4 f32).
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
  // target a constant buffer of the colour over a constant backing. A base gives its colour as
  // a constant buffer.
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_backing,
                                            int p_channel, const LayerBlendStage& p_stage) override;

  void setColor(int p_channel, float p_r, float p_g, float p_b, float p_a);
  void setColor(int p_channel, float p_r, float p_g, float p_b) override { setColor(p_channel, p_r, p_g, p_b, 1.0f); }
  void resetColors() override;
  // The red component of channel 0.
  float maskValue() const override { return colors[0][0]; }

  // Fill: each channel's default value (flat normals, no metal, full alpha); base: the base-colour
  // effect's defaults (grey channels as (value, 1, 1)), alpha 1.
  float colors[kEffectChannels][4];

 private:
  uint32_t m_tag;
};

}  // namespace orvo
