// The cell-noise procedurals' common part (Voronoi and cellular): one shader pass draws a
// jittered, smoothed cell pattern at a scale, optionally domain-warped, into the math cache
// ("Cache Gen"); the render reads it through tCache and applies brightness, intensity,
// inversion and the channel's gradient. Without a cache the render draws the pattern itself.
// The two effects differ in their shader, tag, stored block, the start and end values (Voronoi
// only), the smoothing default, the forced proportional-warp flag and their parameter names.
#pragma once

#include <string>

#include "effects/effectmapped.h"

namespace orvo {

class Control;

class EffectCellPattern : public EffectMapped {
 public:
  explicit EffectCellPattern(const char* p_fragmentShader);
  ~EffectCellPattern() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  void setGradientGray(int p_channel, bool p_gray) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // The projector tools only outside UV projection, then the selection tools.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  SmartReference<BufferPool::Buffer> renderMathCache(LayerRenderer& r_renderer,
                                                     SmartReference<BufferPool::Buffer> p_target) override;
  // The pattern's settings: not invert, brightness, intensity or the gradients.
  uint64_t mathCacheKey() const override;

  // Every setting to its default, the enabled channels' gradients to black and white, the
  // projector's settings but its mode to a new effect's. A sender (the panel's button) also
  // refreshes the gradient textures and marks the project for redraw.
  void resetDefaults(Control* p_sender);
  // The panel's invert toggle: flips invert and redraws.
  void toggleInvert();

  bool invert = false;
  float brightness = 1.0f;
  float intensity = 1.0f;
  int32_t scale = 75;
  float legacyScale = 1.0f;
  float jitter = 1.0f;
  float smoothing = 0.0f;
  float phase = 0.0f;
  float warpAmount = 0.0f;
  float warpDetail = 0.5f;
  bool proportionalWarp = false;
  int32_t seed = 0;
  float startValue = 2.0f;  // Voronoi only
  float endValue = 1.0f;    // Voronoi only

 protected:
  // What tells the two apart.
  virtual const char* fragmentShader() const = 0;
  virtual const char* blockName() const = 0;
  virtual const char* tooltipPrefix() const = 0;  // "painteffect_voronoi_" or "painteffect_cellular_"
  virtual bool hasEndValues() const = 0;
  virtual float defaultSmoothing() const = 0;
  virtual bool defaultProportionalWarp() const = 0;

 private:
  // One pass into the target with the read and write flags; false when its shader is missing.
  bool drawPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_target, bool p_read,
                bool p_write, const SmartReference<BufferPool::Buffer>& p_cache, int p_channel);
};

}  // namespace orvo
