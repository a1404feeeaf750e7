// The sharpen adjustment ("Sharpen", tag SHRP): an unsharp mask of the content below its layer,
// one channel at a time, in one pass through the layer's blend stage. Radius (pixels) sets how
// far the local mean reaches, amount how strongly the difference to it is added. Stored as
// "EfBase", then "EfSHRP" ("amt", "rad"). A radius or amount that is not finite reads as 1.
#pragma once

#include "layers/effect.h"
#include "layers/layershaderlibrary.h"

namespace orvo {

class EffectSharpen : public Effect {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/effectbase.vert";
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectsharpen.frag";

  EffectSharpen();
  ~EffectSharpen() override;

  // Null without input; the input itself for a radius not above 0; a constant input under a
  // blend that lets it through becomes a 1 x 1 buffer of its colour.
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  // "Sharpen Strength" and "Sharpen Radius", each a slider (0 to 4) and a number box.
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("SHRP"); }
  std::string displayName() const override { return "Sharpen"; }
  // The base hash, then the four bytes of radius and of amount.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  void restoreFromStasis() override {}
  bool isAdjustment() const override { return true; }
  bool isNeighbourhoodFilter() const override { return true; }

  // The values a render uses: non-finite ones read as the default 1.
  float effectiveRadius() const;
  float effectiveAmount() const;

  float radius = 1.0f;
  float amount = 1.0f;

 private:
  LayerShaderLibrary m_shaders;
};

}  // namespace orvo
