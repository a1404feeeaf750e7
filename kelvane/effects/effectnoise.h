// The Perlin noise procedural ("Perlin", tag PRLN): 1 to 100 passes of gradient noise, each at
// twice the scale of the one before, whose contrast and warp blend from the macro settings on
// the first pass to the micro settings on the last; each pass adds its octave to the field the
// one before left. The passes run once into the math cache ("Cache Gen"); a render then colours
// the field in one pass through intensity, inversion and the channel's gradient. Without a cache
// the render runs the passes itself, ping-ponging between at most two pooled buffers. Stored as
// "EfBase", "Ef3D", "EfPRLN", then "GradMap".
#pragma once

#include <string>

#include "effects/effectoctavenoise.h"

namespace orvo {

class Control;

class EffectNoise : public EffectOctaveNoise {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectnoise.frag";

  EffectNoise();
  ~EffectNoise() override;

  void setGradientGray(int p_channel, bool p_gray) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // The projector tools only outside UV projection, then the selection tools.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("PRLN"); }
  std::string displayName() const override { return "Perlin"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  // Every setting that shapes the field: not intensity, not invert, not the gradients.
  uint64_t mathCacheKey() const override;

  void resetDefaults(Control* p_sender);
  // The panel's rule for noise passes: 0 becomes 1, above 100 becomes 100.
  void onNoisePassesChanged();
  // "uLayerMultiplier" of a pass count: the table's entry, entry 30 above 30, 0 for none.
  static float layerMultiplier(uint32_t p_passes);
  // The pass count a render runs: noise passes held to 1..100 (files and scripts may hold
  // anything).
  uint32_t passCount() const override;
  // The base scale of a render: the unit count (at least 1) x 0.5 in Tri-Planar, x 0.25 in 3D
  // and Planar.
  float baseScale() const;
  void toggleInvert();

  bool invert = false;
  float intensity = 1.0f;
  int32_t unitCount = 75;
  float legacyScale = 1.0f;
  int32_t sampling = 0;
  float macroContrast = 0.8f;
  float microContrast = 0.2f;
  float macroWarpAmount = 0.0f;
  float macroWarpDetail = 0.5f;
  float microWarpAmount = 0.0f;
  float microWarpDetail = 0.5f;
  bool proportionalWarp = true;
  uint32_t noisePasses = 1;
  int32_t seed = 0;

 private:
  // The field's settings (every stored one but invert and intensity) folded over a hash.
  uint64_t fieldHash(uint64_t p_hash) const;
  PassValues passValues(uint32_t p_pass, uint32_t p_count, float p_scale) const override;
  float workingScale() const override { return baseScale(); }
  void setPassUniforms(bool p_write, const PassValues& p_values) override;
};

}  // namespace orvo
