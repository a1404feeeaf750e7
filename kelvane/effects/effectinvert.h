// The invert adjustment ("Invert", tag INVT): every colour component of the layer content
// below becomes 1 - x on the stored values, alpha kept. No settings of its own; stored as
// "EfBase" only.
#pragma once

#include "layers/effect.h"
#include "layers/layershaderlibrary.h"

namespace orvo {

class EffectInvert : public Effect {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectinvert.frag";

  EffectInvert();
  ~EffectInvert() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  // The single text "Invert Settings".
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("INVT"); }
  std::string displayName() const override { return "Invert"; }
  uint64_t settingsHash(int p_channel) const override { return Effect::settingsHash(p_channel); }
  bool deserialize(Serializer& r_serializer) override { return Effect::deserialize(r_serializer); }
  bool serialize(Serializer& r_serializer) const override { return Effect::serialize(r_serializer); }
  void restoreFromStasis() override {}
  bool isAdjustment() const override { return true; }

 private:
  LayerShaderLibrary m_shaders;
  // The variant for a pass holding linear values of a map stored sRGB (ADJUST_ENCODE).
  LayerShaderLibrary m_encodedShaders;
};

}  // namespace orvo
