// The painting target as the Layers window last set it: the paint effect strokes go into (none
// when the selection has no paint layer) and the channel they paint. Setting it hands the target
// to the layer painter (LayerPainter::setActiveEffect), which keeps its own copy.
// Main thread only.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class Effect;

struct LayerPainterTarget {
  SmartReference<Effect> effect;
  int channel = 2;  // Albedo
  int changes = 0;  // how many times the target changed
};

LayerPainterTarget& layerPainterTarget();
// Makes the effect (null: none) the painting target for the channel.
void setPainterActiveEffect(Effect* p_effect, int p_channel);

}  // namespace orvo
