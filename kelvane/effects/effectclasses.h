// The effect classes of this area, registered with the layer model's factory. Programs call
// registerEffectClasses once at start-up, before any effect is read or made.
#pragma once

namespace orvo {

void registerEffectClasses();

}  // namespace orvo
