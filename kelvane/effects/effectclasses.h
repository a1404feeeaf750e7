// The effect classes of this area, registered with the layer model's factory. Programs call
// registerEffectClasses once at start-up, before any effect is read or made.
#pragma once

namespace orvo {

class ChannelGradientEditor;
class Effect;

void registerEffectClasses();
// The per-channel colour and alpha gradients of an effect that has them; null otherwise.
ChannelGradientEditor* channelGradientEditorOf(Effect* p_effect);

}  // namespace orvo
