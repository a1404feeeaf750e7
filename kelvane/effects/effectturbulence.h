// The turbulence procedural ("Turbulence", tag TURB): a domain-warped noise of 1 to 100 passes,
// each at twice the scale of the one before, whose warp and contrast blend from the macro
// settings on the first pass to the micro settings on the last. The passes run once into the
// math cache ("Cache Gen"); a render then reads the field in one pass that applies intensity,
// inversion and the channel's gradient. Without a cache the render runs the passes itself,
// ping-ponging between at most two pooled buffers. Stored as "EfBase", "Ef3D", "EfTURB", then
// "GradMap".
#pragma once

#include <string>

#include "effects/effectoctavenoise.h"

namespace orvo {

class Control;

class EffectTurbulence : public EffectOctaveNoise {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectturbulence.frag";

  EffectTurbulence();
  ~EffectTurbulence() override;

  void setGradientGray(int p_channel, bool p_gray) override;
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  // The projector tools only outside UV projection, then the selection tools.
  void collectTools(std::vector<EffectToolRequest>& r_tools) override;
  EffectType typeTag() const override { return effectTag("TURB"); }
  std::string displayName() const override { return "Turbulence"; }
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  // Exactly the settings that shape the field: not intensity, not the gradients.
  uint64_t mathCacheKey() const override;

  // Every setting to its default, the enabled channels' gradients to black and white, the
  // projector's settings but its mode to a new effect's. A sender (the panel's button) also
  // refreshes the gradient textures and marks the project for redraw.
  void resetDefaults(Control* p_sender);
  // The layer multiplier of a pass count: the table's entry, entry 30 above 30, 0 for none.
  static float layerMultiplier(uint32_t p_passes);
  // The pass count a render runs: noise passes held to 1..100 (files and scripts may hold
  // anything).
  uint32_t passCount() const override;
  // The panel's invert toggle: flips invert and redraws.
  void toggleInvert();

  float legacyScale = 1.0f;
  float frequency = 1.0f;
  float amplitude = 10.0f;
  float macroContrast = 0.8f;
  float microContrast = 0.2f;
  bool invert = false;
  float intensity = 1.0f;
  int32_t scale = 75;
  float macroWarpAmount = 0.0f;
  float macroWarpDetail = 0.5f;
  float microWarpAmount = 0.0f;
  float microWarpDetail = 0.5f;
  bool proportionalWarp = true;
  int32_t seed = 0;
  uint32_t noisePasses = 3;

 private:
  // The values of pass k of n starting from working scale s: scale s x 2^k, warp and contrast
  // blended macro -> micro by k / (n - 1).
  PassValues passValues(uint32_t p_pass, uint32_t p_count, float p_scale) const override;
  float workingScale() const override;
  void setPassUniforms(bool p_write, const PassValues& p_values) override;
};

}  // namespace orvo
