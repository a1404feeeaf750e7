/*
 * Draws a multi-pass noise field in three ways: reading a finished cache in one pass, running all
 * passes during a render, or running them to fill the cache. Each way ends in drawPass, which
 * picks the shader variant from its read and write flags. The derived effect supplies the scale,
 * the pass count, the values of a pass and its uniforms.
 */
#include "effects/effectoctavenoise.h"

#include <vector>

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpasslog.h"
#include "effects/mappedeffectrender.h"
#include "effects/noiseeffectsupport.h"
#include "layers/compositetrace.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/layershaderpermutation.h"

namespace orvo {

// Both strings are kept as bare pointers, so they have to outlive the effect, as string literals
// do.
EffectOctaveNoise::EffectOctaveNoise(const char* p_fragmentShader, const char* p_cacheZone)
    : EffectMapped(p_fragmentShader), m_fragmentShader(p_fragmentShader), m_cacheZone(p_cacheZone) {}

EffectOctaveNoise::~EffectOctaveNoise() = default;

// Returns false before anything is drawn if the shader or target is unavailable. Uniforms and
// textures are set only after the shader is current and the pass has begun, and runPass comes
// last.
bool EffectOctaveNoise::drawPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_target,
                                 bool p_read, bool p_write, const PassValues& p_values, const cpr::Texture* p_input,
                                 const std::string& p_inputName, int p_channel) {
  const int slot = cacheSlot(r_renderer);
  cpr::Shader* shader = getCacheShader(p_pass, p_read, p_write, slot);
  if (!shader || !r_renderer.bindTarget(r_target, LayerRenderer::targetMode(p_pass))) return false;
  cpr::Render::setShader(shader);
  // The permutation bits and defines as getCacheShader chose them.
  const SmartReference<BufferPool::Buffer>& cache = cacheBuffer(slot);
  const bool blocks = p_read && cache && cache->description.format.toTextureFormat() == cpr::BC5;
  // Has to agree with the variant getCacheShader returned. Reading a BC5 cache gives 4 + 1 = 5,
  // writing the cache gives 2, and a plain render gives 0.
  const uint8_t bits = uint8_t((blocks ? 4 : 0) | (p_write ? 2 : 0) | (p_read ? 1 : 0));
  std::vector<std::string> extra = {effectStageDefine(drawsOverMeshes(p_pass))};
  if (p_read) extra.push_back("CACHE_READ");
  if (p_write) extra.push_back("CACHE_WRITE");
  if (blocks) extra.push_back("BCKEN_CACHE");
  effectPassBegin(this, m_fragmentShader, LayerShaderLibrary::Permutation(p_pass, bits), extra);
  setPassUniforms(p_write, p_values);
  // Cache passes come with channel -1 and bind no gradient, since the field is not coloured yet.
  if (p_channel >= 0) {
    bindChannelGradient(gradients, p_channel);
    effectTextureNote("tTextureGradient", "gradient:" + std::to_string(p_channel));
  }
  bindNoiseTexture("tTexture", p_input, p_inputName);
  effectUniformInt("uFinalPass", p_values.final ? 1 : 0);
  runPass(r_renderer, p_pass);
  return true;
}

SmartReference<BufferPool::Buffer> EffectOctaveNoise::render(LayerRenderer& r_renderer,
                                                              SmartReference<BufferPool::Buffer> p_input,
                                                              int p_channel, const LayerBlendStage& p_stage) {
  // A channel that is out of range or disabled is left to the base effect.
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  MappedEffectRender frame(*this, r_renderer, p_input, p_channel, p_stage);
  LayerRenderPass& pass = frame.pass;
  SmartReference<BufferPool::Buffer>& target = frame.target;
  const bool read = frame.read;
  const float s = workingScale();
  if (!frame.cacheShader()) return frame.passThrough();

  bool drawn = true;
  // A cached field already contains all its octaves, so one colouring pass is enough.
  const uint32_t count = read ? 1 : passCount();
  if (read) {
    drawn = drawPass(r_renderer, pass, *target, true, false, passValues(0, 1, s), frame.cache->gpuTexture(), "cache",
                     p_channel);
  } else if (count == 1) {
    drawn = drawPass(r_renderer, pass, *target, false, false, passValues(0, 1, s), rendererWhiteTexture(r_renderer),
                     "data/texture/white.tga", p_channel);
  } else {
    // The intermediate passes keep the field in 16-bit buffers of their own (the channel's
    // format may have too few bits or no alpha); only the last one blends with the stage.
    const ChannelFormat fieldFormat = MappedEffectRender::fieldFormat();
    const LayerRenderPass intermediate = frame.fieldPass(fieldFormat);
    drawn = drawNoisePassChain(
        r_renderer, *target, fieldFormat, count,
        [&](uint32_t k, BufferPool::Buffer& r_destination, const cpr::Texture* p_previous,
            const std::string& p_previousName) {
          // With three passes, k = 0 and 1 write the field through the intermediate pass, and k =
          // 2 draws with the stage's own pass and the colouring uniforms.
          const PassValues values = passValues(k, count, s);
          return drawPass(r_renderer, values.final ? pass : intermediate, r_destination, false, !values.final, values,
                          p_previous, p_previousName, p_channel);
        });
    // Only a completed chain binds the stage's target again; a failed one falls through to
    // passThrough below.
    if (drawn) r_renderer.bindTarget(*target, LayerRenderer::targetMode(pass));
  }
  return drawn ? frame.finish() : frame.passThrough();
}

SmartReference<BufferPool::Buffer> EffectOctaveNoise::renderMathCache(LayerRenderer& r_renderer,
                                                                       SmartReference<BufferPool::Buffer> p_target) {
  ChannelFormat format;
  format.setFromTextureFormat(cpr::RG16);
  LayerRenderPass pass = mathCachePass(*this, format, LayerRenderSwitches::get(6));
  // The zone opened here has to be closed on both ways out, the early return included.
  beginProfileZone(m_cacheZone);
  const float s = workingScale();
  if (!p_target || !p_target->hasGpuTexture() || !getCacheShader(pass, false, true, cacheSlot(r_renderer))) {
    endProfileZone();
    return nullptr;
  }
  const uint32_t count = passCount();
  SmartReference<BufferPool::Buffer> result = drawNoiseCacheChain(
      r_renderer, p_target, format, count,
      [&](uint32_t k, BufferPool::Buffer& r_destination, const cpr::Texture* p_previous,
          const std::string& p_previousName) {
        // Every pass writes the field, the last one too, and none has a channel, so the result
        // holds no channel's colours.
        return drawPass(r_renderer, pass, r_destination, false, true, passValues(k, count, s), p_previous,
                        p_previousName, -1);
      });
  // Output and shader are released whether or not the chain succeeded; a null result then goes
  // back to the caller.
  cpr::Render::setOutput(nullptr);
  cpr::Render::setShader(nullptr);
  endProfileZone();
  if (result && r_renderer.traceImages) r_renderer.trace.addImage("Render Math Cache", captureTraceImage(result));
  return result;
}

}  // namespace orvo
