/*
 * Sets up a generator whose adjustments live in the inherited processor: the constructor exposes
 * them as parameters, the hash folds them in, and the panel's reset leads back to resetDefaults.
 */
#include "effects/effectocclusion.h"

#include "gui/button.h"
#include "layers/inputmap.h"

namespace orvo {

EffectOcclusion::EffectOcclusion() : EffectGenerator(0, "AO", kVertexShader, kFragmentShader) {
  // Clears bit 1 before the gradients and defaults are set up, so that both start from the reduced
  // mask; 0b1111 would become 0b1101.
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
  resetDefaults(nullptr);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &processor.intensity);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &processor.invert);
  registerParameter("contrast", EffectParameterKind::Float, typeid(float), &processor.contrast);
  registerParameter("contrast center", EffectParameterKind::Float, typeid(float), &processor.contrastCenter);
  registerParameter("sharpness", EffectParameterKind::Float, typeid(float), &processor.sharpen);
}

EffectOcclusion::~EffectOcclusion() = default;

void EffectOcclusion::resetDefaults(Control* p_sender) { resetGeneratorDefaults(p_sender); }

uint64_t EffectOcclusion::settingsHash(int p_channel) const {
  return processorHash(EffectSimple::settingsHash(p_channel));
}

void EffectOcclusion::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  EffectOcclusion* self = this;
  // The callback captures the effect by raw pointer, so the effect has to outlive the panel.
  placeGeneratorGUI(p_parent, p_channelMask, "painteffect_occlusion", {},
                    Function<void(Control*)>([self](Control* p_sender) { self->resetDefaults(p_sender); }));
}

}  // namespace orvo
