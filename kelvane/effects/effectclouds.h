// The clouds procedural ("Clouds", tag CLDS): warped cloud noise built in four steps at halving
// scales (unit count x 8, then /2, /4, /8), each step blending its octave into the previous
// step's field, granularity keeping more of the fine steps. The four steps run once into the
// math cache ("Cache Gen"); a render then colours the field in one pass through intensity,
// inversion and the channel's gradient. Stored as "EfBase", "Ef3D", "EfCLDS", then "GradMap".
#pragma once

#include <string>

#include "effects/effectmapped.h"

namespace orvo {

class Control;

class EffectClouds : public EffectMapped {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectclouds.frag";
  static constexpr int kSteps = 4;

  EffectClouds();
  ~EffectClouds() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("CLDS"); }
  std::string displayName() const override { return "Clouds"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  SmartReference<BufferPool::Buffer> renderMathCache(LayerRenderer& r_renderer,
                                                     SmartReference<BufferPool::Buffer> p_target) override;
  // Every setting but intensity (and the gradients).
  uint64_t mathCacheKey() const override;

  void resetDefaults(Control* p_sender);
  // The base scale: unit count (at least 1) x 8, x 0.5 in Tri-Planar, x 0.25 in 3D and Planar.
  float baseScale() const;
  void toggleInvert();

  float intensity = 1.0f;
  int32_t unitCount = 32;
  float legacyScale = 1.0f;
  bool invert = false;
  float granularity = 0.0f;
  float warpAmount = 0.0f;
  float warpDetail = 0.5f;
  bool proportionalWarp = true;
  int32_t seed = 0;

 private:
  uint64_t fieldHash(uint64_t p_hash) const;
  // Step k (0-3) into the target; false when its shader or target is missing.
  bool drawStep(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_target, bool p_read,
                bool p_write, int p_step, bool p_final, float p_scale, const cpr::Texture* p_input,
                const std::string& p_inputName, int p_channel);
};

}  // namespace orvo
