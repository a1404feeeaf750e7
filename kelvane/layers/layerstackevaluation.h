// Layer-stack evaluation: a texture project's layer tree turned into one buffer for one channel.
// Every layer's effect blends itself over the buffer below it through a blend stage (backing,
// mask, opacity, blend mode); groups composite their children and blend the result; masks are
// evaluated on the Mask channel and cached per layer by their content hash.
//
// Every function consumes the backing reference it is given and answers a new reference (null:
// nothing was drawn). Main thread only.
#pragma once

#include "core/smartreference.h"
#include "layers/bufferpool.h"

namespace orvo {

class Effect;
class Layer;
class LayerBlendStage;
class LayerRenderer;

using LayerBuffer = SmartReference<BufferPool::Buffer>;

// The dither seed of an effect render: djb2 of the channel and the effect id's low 32 bits.
uint32_t effectDitherSeed(int p_channel, uint64_t p_effectId);

LayerBuffer renderLayerEffect(LayerRenderer& r_renderer, LayerBuffer p_backing, Effect& r_effect, int p_channel,
                              const LayerBlendStage& p_stage);
LayerBuffer renderLayerStack(LayerRenderer& r_renderer, Layer& r_root, int p_channel, bool p_skipInputMaps);
LayerBuffer compositeLayer(LayerRenderer& r_renderer, LayerBuffer p_backing, Layer& r_layer, int p_channel,
                           bool p_skipMasks);
// One layer alone for a channel, over nothing: its content effect with a default blend stage;
// a group composites its children in order.
LayerBuffer renderSingleLayer(LayerRenderer& r_renderer, Layer& r_layer, int p_channel);
// The children of the group holding a layer (the layer itself when it is a group, else the
// nearest group above it), each composited over the previous result; the whole stack from the
// root when there is no such group.
LayerBuffer renderEnclosingGroup(LayerRenderer& r_renderer, Layer& r_layer, int p_channel);
LayerBuffer evaluateLayerMask(LayerRenderer& r_renderer, Layer& r_layer, bool p_updatePreview);
// Channels with a base input map start from the project's map of that type.
LayerBuffer compositeBaseInputMap(LayerRenderer& r_renderer, LayerBuffer p_backing, int p_channel);
// Normal, Ambient Occlusion and Cavity blend their input map over the finished stack.
LayerBuffer compositeFinalInputMap(LayerRenderer& r_renderer, LayerBuffer p_backing, int p_channel);
// The input-map slot a channel starts from; -1 for none.
int baseInputMapSlot(int p_channel, bool p_thicknessAsScatter);

}  // namespace orvo
