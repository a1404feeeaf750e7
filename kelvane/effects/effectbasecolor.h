// The base-colour effect ("Base Color", tag BASE): one constant RGB colour per channel. It is the
// base of a layer's mask stack, where only the Mask channel's value is edited, and renders a
// 1 x 1 constant buffer, so it costs no texture memory. Stored as "EfBase", then "EfBsClr"
// ("ccount", always written as 72, and "colors", 72 floats, channel 0 first).
//
// It does not read the input's content, the channel bits or the blend settings: the compositor
// blends the constant it returns.
#pragma once

#include "layers/effect.h"
#include "layers/maskbasecolor.h"

namespace orvo {

class EffectBaseColor : public Effect, public MaskBaseColor {
 public:
  static constexpr int kColorFloats = kEffectChannels * 3;

  EffectBaseColor();

  // The input goes back to the pool; the result is a constant buffer in the channel's format
  // holding (red, green, blue, 1) of the channel's colour; null for a channel outside 0..23.
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  // "Base Color Settings" with the Mask value: a colour picker when the project stores Mask with
  // more than two components, else a slider and a number box on its red value (a change sets
  // green and blue to 1).
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("BASE"); }
  std::string displayName() const override { return "Base Color"; }
  // The base hash, then the 288 bytes of every channel's colour.
  uint64_t settingsHash(int p_channel) const override;
  // "colors" gives min("ccount", stored floats, 72) values; the rest stay. A "ccount" that does
  // not match the stored size is logged as the read-size error.
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;

  // Each channel's default value with green and blue 1 for the gray-scale channels (alpha
  // dropped): Mask (1, 1, 1), Normal (0.5, 0.5, 1), Roughness (0.3, 1, 1) and so on.
  void resetColors() override;
  void setColor(int p_channel, float p_r, float p_g, float p_b) override;
  float maskValue() const override { return colors[0][0]; }
  // True when the red value of the Mask colour is 0.
  bool isMaskZero() const { return colors[0][0] == 0.0f; }

  float colors[kEffectChannels][3];  // by channel index, linear as stored
};

}  // namespace orvo
