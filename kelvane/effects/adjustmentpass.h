// The render sequence the adjustment effects share (invert, hue/saturation, gradient map): the
// layer content below, handed in as the input buffer, is read by the effect's fragment shader
// and the result blended over the backing through the layer's stage into a new buffer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "image/channelformat.h"
#include "layers/bufferpool.h"

namespace orvo {

class Effect;
class LayerBlendStage;
class LayerRenderer;
class LayerShaderLibrary;

// Sets the effect's uniforms for the pass; the input buffer has its texture.
using AdjustmentBinder = std::function<void(const BufferPool::Buffer& p_input)>;

// Whether the channel's map in the effect's project is stored as 8-bit sRGB (the shaders'
// uSRGBInput, which picks the gradient map's ramps).
bool adjustmentStoresSrgb(const Effect& p_effect, int p_channel);

// Whether a pass of that format holds linear values of a map the effect's project stores
// sRGB-encoded (of any depth): its 8-bit components decoded by the texture unit, or components
// holding the decoding. The adjustments work on the encoding of such a map, as its layers blend,
// and on the stored values of a map stored linear; such a pass takes the shader variant that
// encodes first and decodes after (ADJUST_ENCODE, effectstored.h).
bool adjustmentEncodesPass(const Effect& p_effect, int p_channel, const ChannelFormat& p_pass);
// Whether the channel's map in the effect's project is stored with more than 8 bits.
bool adjustmentMapIsDeep(const Effect& p_effect, int p_channel);

// The pass's shader is the permutation from the library given, compiled with the defines given
// (one library per variant). A disabled channel passes through (the base render); no input gives
// no buffer; an effect without layer or project returns the input unchanged, as does a shader
// that does not compile. The input is consumed.
SmartReference<BufferPool::Buffer> renderAdjustment(Effect& r_effect, LayerRenderer& r_renderer,
                                                    SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                    const LayerBlendStage& p_stage, LayerShaderLibrary& r_shaders,
                                                    const char* p_fragment, const AdjustmentBinder& p_bind,
                                                    const std::vector<std::string>& p_defines = {});

}  // namespace orvo
