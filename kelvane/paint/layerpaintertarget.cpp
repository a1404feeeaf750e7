/*
 * Holds the one painting target of the program and passes each setting of it on to the layer
 * painter, counting repeats of the same target too.
 */
#include "paint/layerpaintertarget.h"

#include "layers/effect.h"
#include "paint/layerpainter.h"

namespace orvo {

LayerPainterTarget& layerPainterTarget() {
  static LayerPainterTarget target;
  return target;
}

void setPainterActiveEffect(Effect* p_effect, int p_channel) {
  LayerPainterTarget& target = layerPainterTarget();
  target.effect = SmartReference<Effect>(p_effect);
  target.channel = p_channel;
  ++target.changes;
  LayerPainter::setActiveEffect(p_effect, p_channel);
}

}  // namespace orvo
