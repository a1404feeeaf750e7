// The painting target of the layer painter: the paint effect strokes go into (none when the
// selection has no paint layer) and the channel they paint. The Layers window sets it every time
// the selection changes.
//
// STAND-IN for the layer painter's own target (#157): until the painter lands, the target is
// this one shared record, which the painter takes over (flushing the previous target first).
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
