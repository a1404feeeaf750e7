// EffectGenerator: the base of the layer effects that turn one baked input map of the texture
// project (occlusion, curvature, thickness, height) into layer content. The map is read from
// the project's slot of the processor (its override texture when one is held), adjusted by the
// InputMapProcessor (intensity, invert, contrast about a centre, blur as a prepass or sharpen)
// and coloured per channel through the gradients. Without a map the generator draws opaque
// black. Generators store "EfBase", their own block and "GradMap" (never "EfSimp"), so their
// projection stays UV.
#pragma once

#include "core/function.h"
#include "core/smartreference.h"
#include "effects/effectsimple.h"
#include "layers/inputmapprocessor.h"

namespace orvo {

class AutoWindow;
class Button;
class Control;

class EffectGenerator : public EffectSimple {
 public:
  static constexpr const char* kVertexShader = "data/shader/paint/layer/genbase.vert";

  EffectGenerator(int32_t p_inputMap, const char* p_suffix, const char* p_vertexShader, const char* p_fragmentShader);
  ~EffectGenerator() override;

  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;
  bool supportsCompute() const override { return false; }

  // None when the pass holds no texture in the generator's slot.
  cpr::Shader* getShader(const LayerRenderPass& p_pass) override;
  // The channel's gradient, then the processor's uniforms (neutral without a map).
  void bindUniforms(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, int p_channel) override;
  // The projection first (a default one, 3D or UV), then the generator's own slot.
  void preparePass(LayerRenderPass& r_pass) override;
  void applyProjection(LayerRenderPass& r_pass) override;
  // Opaque black, through the pass when there is an input, else as a clear.
  SmartReference<BufferPool::Buffer> renderWithoutShader(LayerRenderer& r_renderer,
                                                         SmartReference<BufferPool::Buffer> p_target,
                                                         SmartReference<BufferPool::Buffer> p_input,
                                                         LayerRenderPass& r_pass) override;

  // The hash of the processor (its settings and the project's map in its slot) over a seed.
  uint64_t processorHash(uint64_t p_seed) const;
  // The processor's and projection's defaults (the mode is kept) and black-to-white gradients;
  // a sender refreshes the previews and marks the project dirty.
  void resetGeneratorDefaults(Control* p_sender);
  // The settings drawer shared by the generators: the gradients, "NAME Settings" with the
  // processor rows under the tooltip prefix (e.g. "painteffect_occlusion"), the rows a subclass
  // adds through p_extra, then Reset Defaults.
  void placeGeneratorGUI(Window* p_parent, uint32_t p_channelMask, const char* p_tooltipPrefix,
                         const Function<void(AutoWindow&, const Function<void(Control*)>&)>& p_extra,
                         const Function<void(Control*)>& p_reset);
  // The block name the subclass stores its settings under.
  virtual const char* blockName() const = 0;
  // Extra fields of the subclass's block.
  virtual void writeExtra(Serializer::WriteBlock&) const {}
  virtual void readExtra(Serializer::ReadBlock&) {}

  InputMapProcessor processor;
};

// A "Reset Defaults" button on its own row of the window.
void addResetDefaultsButton(AutoWindow& r_window, const char* p_tooltipKey, const Function<void(Button*)>& p_onClick);

}  // namespace orvo
