/*
 * Sets up a channel effect whose drawing, panel and defaults come from the shared generator code.
 * The constructor settles the channel mask and gradients, then exposes five values of the
 * processor by name.
 */
#include "effects/effectthickness.h"

#include "gui/button.h"
#include "layers/inputmap.h"

namespace orvo {

EffectThickness::EffectThickness() : EffectGenerator(4, "THICC", kVertexShader, kFragmentShader) {
  // Channel 1 is taken out before the gradients are initialised, because initChannelGradients is
  // handed this mask.
  channelBits &= ~2u;
  initChannelGradients(gradients, channelBits);
  resetDefaults(nullptr);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &processor.intensity);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &processor.invert);
  registerParameter("contrast", EffectParameterKind::Float, typeid(float), &processor.contrast);
  registerParameter("contrast center", EffectParameterKind::Float, typeid(float), &processor.contrastCenter);
  registerParameter("sharpness", EffectParameterKind::Float, typeid(float), &processor.sharpen);
}

EffectThickness::~EffectThickness() = default;

void EffectThickness::resetDefaults(Control* p_sender) { resetGeneratorDefaults(p_sender); }

uint64_t EffectThickness::settingsHash(int p_channel) const {
  // The EffectSimple hash, which covers the gradient and projector, is the starting value that the
  // processor's settings are mixed into.
  return processorHash(EffectSimple::settingsHash(p_channel));
}

void EffectThickness::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  EffectThickness* self = this;
  placeGeneratorGUI(p_parent, p_channelMask, "painteffect_thickness", {},
                    Function<void(Control*)>([self](Control* p_sender) { self->resetDefaults(p_sender); }));
}

}  // namespace orvo
