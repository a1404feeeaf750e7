// What the Perlin and turbulence effects share: a field of 1 to 100 passes, each at twice the
// scale of the one before, whose warp and contrast blend from the macro settings on the first
// pass to the micro settings on the last. The passes run once into the math cache ("Cache Gen"
// after the display name, with the effect's own separator); a render then colours the field in
// one pass. Without a cache the render runs the passes itself, ping-ponging between at most two
// pooled 16-bit buffers, and only the last pass blends with the stage.
#pragma once

#include <string>

#include "effects/effectmapped.h"

namespace orvo {

class EffectOctaveNoise : public EffectMapped {
 public:
  static constexpr uint32_t kMaxPasses = 100;

  ~EffectOctaveNoise() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  SmartReference<BufferPool::Buffer> renderMathCache(LayerRenderer& r_renderer,
                                                     SmartReference<BufferPool::Buffer> p_target) override;
  // The pass count a render runs.
  virtual uint32_t passCount() const = 0;

 protected:
  struct PassValues {
    float scale = 1.0f;
    float warpAmplitude = 0.0f;
    float warpFrequency = 0.0f;
    float contrast = 0.0f;
    bool final = false;
  };

  // p_cacheZone follows the display name in the math cache's profiling zone.
  EffectOctaveNoise(const char* p_fragmentShader, const char* p_cacheZone);

  // The scale the first pass runs at.
  virtual float workingScale() const = 0;
  // The values of pass k of n starting from working scale s.
  virtual PassValues passValues(uint32_t p_pass, uint32_t p_count, float p_scale) const = 0;
  // The effect's own uniforms of a pass, set between the pass's start and its textures.
  virtual void setPassUniforms(bool p_write, const PassValues& p_values) = 0;

 private:
  // One pass into the target; false when its shader or target is missing.
  bool drawPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_target, bool p_read,
                bool p_write, const PassValues& p_values, const cpr::Texture* p_input, const std::string& p_inputName,
                int p_channel);

  const char* m_fragmentShader;
  const char* m_cacheZone;
};

}  // namespace orvo
