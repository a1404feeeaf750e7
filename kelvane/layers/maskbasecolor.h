// MaskBaseColor: what the layer model reads and sets of the base effect of a layer's mask stack
// (tag BASE, made by the factory) without knowing its class, which lives above the layer model:
// the Mask channel's value and the colour of one channel. Main thread only.
#pragma once

#include "layers/effect.h"

namespace orvo {

class MaskBaseColor {
 public:
  virtual ~MaskBaseColor() = default;
  // The red value of the Mask channel's colour (1 for a new base).
  virtual float maskValue() const = 0;
  // One channel's colour, red, green and blue; channels outside 0..23 are ignored.
  virtual void setColor(int p_channel, float p_r, float p_g, float p_b) = 0;
  // Every channel back to its default colour.
  virtual void resetColors() = 0;
};

// The mask-base side of an effect; null for an effect that has none.
inline MaskBaseColor* maskBaseColorOf(Effect* p_effect) { return dynamic_cast<MaskBaseColor*>(p_effect); }
inline const MaskBaseColor* maskBaseColorOf(const Effect* p_effect) {
  return dynamic_cast<const MaskBaseColor*>(p_effect);
}

}  // namespace orvo
