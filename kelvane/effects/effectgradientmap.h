// The gradient map adjustment ("Gradient Map", tag GRMP): the layer content below is remapped
// channel by channel through that channel's colour and alpha gradients, indexed by the Rec. 709
// luminance of the input (stored values; sRGB-decoded where the channel is stored as 8-bit
// sRGB). Stored as "EfBase", "EfGRMP" ("chanmax", "selchan"), then the gradients of the
// enabled channels.
#pragma once

#include "effects/channelgradienteditor.h"
#include "layers/effect.h"
#include "layers/layershaderlibrary.h"

namespace orvo {

class EffectGradientMap : public Effect {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectgradientmap.frag";

  EffectGradientMap();
  ~EffectGradientMap() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override { gradients.setGradientGray(p_channel, p_gray); }
  // The channel gradient editor of each channel of the mask, nothing else.
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("GRMP"); }
  std::string displayName() const override { return "Gradient Map"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  bool isAdjustment() const override { return true; }

  ChannelGradientEditor gradients;

 private:
  LayerShaderLibrary m_shaders;
};

}  // namespace orvo
