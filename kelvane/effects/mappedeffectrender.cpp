/*
 * Sets up what a mapped effect needs to draw one channel, then ends the render in one of two ways.
 * The constructor opens a profiling zone and leaves it open, so an object needs exactly one call
 * of passThrough() or finish(), which close it. The effect, the renderer and the stage are held by
 * reference and must outlive the object.
 */
#include "effects/mappedeffectrender.h"

#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "effects/effectmapped.h"
#include "effects/noiseeffectsupport.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerrenderer.h"

namespace orvo {

MappedEffectRender::MappedEffectRender(EffectMapped& r_effect, LayerRenderer& r_renderer,
                                       SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                       const LayerBlendStage& p_stage)
    : pass(p_channel, r_renderer.channelFormat(p_channel)),
      backing(p_input),
      m_effect(r_effect),
      m_renderer(r_renderer),
      m_channel(p_channel),
      m_stage(p_stage) {
  pass.blendStage = p_stage;
  applyPassProjection(pass, r_effect.projector);
  r_effect.bindPassInputs(pass);
  cache = r_effect.acquireMathCache(r_renderer);
  r_effect.beginProfileZone("");
  if (r_effect.owner) pass.coverage = r_effect.owner->getSparseCoverage();
  float clear[4];
  channelClearColor(p_channel, clear);
  target = r_effect.prepareTarget(r_renderer, p_input, p_channel, pass, clear);
  read = cache && cache->hasGpuTexture();
}

cpr::Shader* MappedEffectRender::cacheShader() const {
  if (!target || !target->hasGpuTexture()) return nullptr;
  return m_effect.getCacheShader(pass, read, false, EffectMapped::cacheSlot(m_renderer));
}

ChannelFormat MappedEffectRender::fieldFormat() {
  ChannelFormat format;
  format.setFromTextureFormat(cpr::RG16);
  return format;
}

// Starts from a fresh pass on channel 0, so neither the caller's stage nor the sparse coverage of
// the main pass carries over.
LayerRenderPass MappedEffectRender::fieldPass(const ChannelFormat& p_format) const {
  LayerRenderPass field(0, p_format);
  field.blendStage.blendMode = 4;
  field.generateGeometry = pass.generateGeometry;
  applyPassProjection(field, m_effect.projector);
  m_effect.bindPassInputs(field);
  return field;
}

SmartReference<BufferPool::Buffer> MappedEffectRender::passThrough() {
  cpr::Render::setShader(nullptr);
  // The target can be the input itself; recycling it then would give away the buffer that the base
  // render below still takes.
  if (target && target != backing) m_renderer.recycleBuffer(target);
  cache = nullptr;
  m_effect.endProfileZone();
  // The qualified name skips virtual dispatch, so an override that calls passThrough() is not
  // entered again.
  return m_effect.Effect::render(m_renderer, backing, m_channel, m_stage);
}

SmartReference<BufferPool::Buffer> MappedEffectRender::finish() {
  cpr::Render::setShader(nullptr);
  m_effect.endProfileZone();
  recycleSpentBacking(m_renderer, backing, target);
  return target;
}

}  // namespace orvo
