/*
 * Draws an effect's fragment shader over its input buffer into a newly acquired one, and answers
 * how the project stores a channel's map. renderAdjustment settles the source texture, then the
 * shader, then the target, and draws once all three are there. On success the input goes back to
 * the renderer's pool and the caller gets the output; the fallbacks return the input or the base
 * render's result.
 */
#include "effects/adjustmentpass.h"

#include "cpr/render.h"
#include "effects/effectpassshader.h"
#include "effects/effectpasslog.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layershaderlibrary.h"
#include "layers/projectchannels.h"

namespace orvo {

bool adjustmentStoresSrgb(const Effect& p_effect, int p_channel) {
  const LayerProject* project = p_effect.getProject();
  if (!project || p_channel < 0 || p_channel >= kEffectChannels) return false;
  return channelBufferFormat(project->mapOptions.formats[p_channel], 0).sRGB;
}

bool adjustmentEncodesPass(const Effect& p_effect, int p_channel, const ChannelFormat& p_pass) {
  const LayerProject* project = p_effect.getProject();
  if (!project || p_channel < 0 || p_channel >= kEffectChannels) return false;
  const int32_t code = project->mapOptions.formats[p_channel];
  // An even code within the range counts as sRGB, so 4 passes and 5 does not. The range is tested
  // too because a negative code such as -2 also has its lowest bit clear.
  const bool storedSrgb = code >= 0 && code < kProjectFormatCodes && (code & 1) == 0;
  return storedSrgb && !p_pass.manualSRGB && p_pass.channelCount >= 3;
}

bool adjustmentMapIsDeep(const Effect& p_effect, int p_channel) {
  const LayerProject* project = p_effect.getProject();
  if (!project || p_channel < 0 || p_channel >= kEffectChannels) return false;
  const ChannelFormat map = channelBufferFormat(project->mapOptions.formats[p_channel], 0);
  return map.bitsPerChannel > 8 || map.isFloat;
}

SmartReference<BufferPool::Buffer> renderAdjustment(Effect& r_effect, LayerRenderer& r_renderer,
                                                    SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                    const LayerBlendStage& p_stage, LayerShaderLibrary& r_shaders,
                                                    const char* p_fragment, const AdjustmentBinder& p_bind,
                                                    const std::vector<std::string>& p_defines) {
  // The channel's range is tested before it is used to ask the effect. The qualified call runs the
  // base class's render even where the effect overrides it, so an override that calls this
  // function does not come back here.
  if (p_channel < 0 || p_channel >= kEffectChannels || !r_effect.isChannelEnabled(p_channel))
    return r_effect.Effect::render(r_renderer, p_input, p_channel, p_stage);
  if (!p_input) return nullptr;
  if (!r_effect.owner || !r_effect.getProject()) return p_input;
  const ChannelFormat format = r_renderer.channelFormat(p_channel);
  // A constant input is drawn out to a texture first: the shader reads texels.
  SmartReference<BufferPool::Buffer> source = p_input;
  bool madeSource = false;
  if (!source->hasGpuTexture()) {
    source = r_renderer.acquireBuffer(format);
    if (!source || !source->hasGpuTexture()) return p_input;
    r_renderer.fillBuffer(*source, p_input->constantColor);
    madeSource = true;
  }
  LayerRenderPass pass(p_channel, format);
  // The stage has to be in the pass before the shader is chosen, since the pass is what selects
  // the permutation.
  pass.blendStage = p_stage;
  cpr::Shader* shader = effectPassShader(r_shaders, pass, p_defines);
  if (!shader) {
    if (madeSource) r_renderer.recycleBuffer(source);
    return r_effect.Effect::render(r_renderer, p_input, p_channel, p_stage);
  }
  r_effect.beginProfileZone("");
  SmartReference<BufferPool::Buffer> output = r_renderer.acquireBuffer(format);
  // The shader reads the source while it draws, so the result needs a buffer of its own. A failure
  // here gives back what was acquired and closes the profile zone before the input is returned.
  if (!output || !output->hasGpuTexture() || !r_renderer.bindTarget(*output, LayerRenderer::targetMode(pass))) {
    if (output) r_renderer.recycleBuffer(output);
    if (madeSource) r_renderer.recycleBuffer(source);
    r_effect.endProfileZone();
    return p_input;
  }
  cpr::Render::setShader(shader);
  std::vector<std::string> defines = {"EFFECT_QUAD"};
  defines.insert(defines.end(), p_defines.begin(), p_defines.end());
  effectPassBegin(&r_effect, p_fragment, LayerShaderLibrary::Permutation(pass, 0), defines);
  // Runs with the shader set, and gets the source instead of p_input, which has no texture when it
  // is a constant.
  p_bind(*source);
  if (pass.blendStage.hasBacking()) effectTextureNote("tLayerBacking", "backing");
  if (pass.blendStage.hasMask()) effectTextureNote("tLayerMask", "mask");
  r_renderer.drawPass(pass);
  cpr::Render::setShader(nullptr);
  // Without a temporary, source and p_input are the same buffer, and the flag keeps it from being
  // recycled twice. Both are released after the draw that reads them.
  if (madeSource) r_renderer.recycleBuffer(source);
  r_renderer.recycleBuffer(p_input);
  r_effect.endProfileZone();
  return output;
}

}  // namespace orvo
