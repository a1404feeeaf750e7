// The curvature generator ("Curvature", tag gCUR): the project's curvature map (slot 1) split
// into convex edges and concave cavities, each with its own intensity and thickness, then the
// input-map adjustments and the channel gradients. Stored as "EfBase", "gDIR" (the processor's
// fields, then the four floats), "GradMap".
#pragma once

#include "effects/effectgenerator.h"

namespace orvo {

class EffectCurvature : public EffectGenerator {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectcurvature.frag";

  EffectCurvature();
  ~EffectCurvature() override;

  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("gCUR"); }
  std::string displayName() const override { return "Curvature"; }
  uint64_t settingsHash(int p_channel) const override;
  const char* blockName() const override { return "gDIR"; }
  void writeExtra(Serializer::WriteBlock& r_block) const override;
  void readExtra(Serializer::ReadBlock& r_block) override;
  // Processor, curvature uniforms, then the gradient.
  void bindUniforms(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, int p_channel) override;

  // "uEdgeIntensity", "uEdgeThickness", "uCavityIntensity", "uCavityThickness" and
  // "uCurveClamp" (the project's curvature remap) on the current shader.
  void bindCurvatureUniforms() const;
  // The curvature pass may run as a compute pass.
  bool supportsCompute() const override { return true; }
  void resetDefaults(Control* p_sender);

  float edgeIntensity = 1.0f;
  float edgeThickness = 0.0f;
  float cavityIntensity = 1.0f;
  float cavityThickness = 0.0f;
};

}  // namespace orvo
