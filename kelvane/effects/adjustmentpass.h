// The render sequence the adjustment effects share (invert, hue/saturation, gradient map): the
// layer content below, handed in as the input buffer, is read by the effect's fragment shader
// and the result blended over the backing through the layer's stage into a new buffer.
#pragma once

#include <functional>

#include "core/smartreference.h"
#include "layers/bufferpool.h"

namespace orvo {

class Effect;
class LayerBlendStage;
class LayerRenderer;
class LayerShaderLibrary;

// Sets the effect's uniforms for the pass; the input buffer has its texture.
using AdjustmentBinder = std::function<void(const BufferPool::Buffer& p_input)>;

// Whether the channel's map in the effect's project is stored as 8-bit sRGB (the shaders'
// uSRGBInput: the adjustments work on the stored values).
bool adjustmentStoresSrgb(const Effect& p_effect, int p_channel);

// A disabled channel passes through (the base render); no input gives no buffer; an effect
// without layer or project returns the input unchanged, as does a shader that does not
// compile. The input is consumed.
SmartReference<BufferPool::Buffer> renderAdjustment(Effect& r_effect, LayerRenderer& r_renderer,
                                                    SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                    const LayerBlendStage& p_stage, LayerShaderLibrary& r_shaders,
                                                    const char* p_fragment, const AdjustmentBinder& p_bind);

}  // namespace orvo
