/*
 * Supplies the common render path for effects that draw one shader pass per channel through a
 * projector and colour it with that channel's gradient. Render sets up a pass, lets the virtual
 * hooks adjust it, obtains a target, and then draws or hands over to renderWithoutShader. The
 * hooks run in a fixed order: preparePass, applyProjection, the target, getShader, bindUniforms.
 * The projector and the gradients are shared by drawing, hashing and storage, so a setting added
 * to one of them has to reach all three.
 */
#include "effects/effectsimple.h"

#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/effect3d.h"
#include "effects/effectpasslog.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "resource/shaderdefines.h"

namespace orvo {

EffectSimple::EffectSimple(const char* p_vertexShader, const char* p_fragmentShader)
    : m_shaders(p_vertexShader, p_fragmentShader) {
  projector.surfaceMode = PROJECTOR_UV;
  initChannelGradients(gradients, channelBits);
  registerParameter("material properties", EffectParameterKind::GradientMap, typeid(GradientMap), &gradients);
}

EffectSimple::~EffectSimple() {
  // The projector's callbacks are replaced with empty ones, so that nothing bound to this effect
  // can be called while the members are torn down.
  m_shaders.clear();
  projector.onChange = Function<void()>();
  projector.onMethodChange = Function<void()>();
}

SmartReference<BufferPool::Buffer> EffectSimple::render(LayerRenderer& r_renderer,
                                                        SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                        const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  beginProfileZone("");
  LayerRenderPass pass(p_channel, r_renderer.channelFormat(p_channel));
  pass.blendStage = p_stage;
  pass.compute = LayerRenderSwitches::get(6) && supportsCompute();
  // The compute flag is already set at this point, so an override can still change it. The
  // projection comes second and sees whatever preparePass did.
  preparePass(pass);
  applyProjection(pass);
  bindPassInputs(pass);
  if (owner) pass.coverage = owner->getSparseCoverage();
  float clear[4];
  channelClearColor(p_channel, clear);
  // A second reference to the input is kept so that it can be compared with the target and
  // recycled after the draw.
  const SmartReference<BufferPool::Buffer> input = p_input;
  SmartReference<BufferPool::Buffer> target = prepareTarget(r_renderer, input, p_channel, pass, clear);
  if (!target) {
    endProfileZone();
    // The fallback receives the pass's blend stage, not p_stage, so changes made to it during
    // setup carry over.
    return Effect::render(r_renderer, input, p_channel, pass.blendStage);
  }
  cpr::Shader* shader = target->hasGpuTexture() ? getShader(pass) : nullptr;
  // Compute takes precedence over in-place raster, and only the latter looks at the projector. An
  // in-place raster pass gives 3 with a positional projector and 2 with any other; everything else
  // stays at 0.
  int mode = 0;
  if (pass.compute)
    mode = 1;
  else if (pass.rasterInPlace)
    mode = pass.projector.positional() ? 3 : 2;
  // The target is bound only if a shader is there. Either failure leads to renderWithoutShader,
  // which also decides what is returned.
  if (shader && r_renderer.bindTarget(*target, mode)) {
    cpr::Render::setShader(shader);
    effectPassBegin(this, m_shaders.fragmentPath(), LayerShaderLibrary::Permutation(pass, 0), {"EFFECT_QUAD"});
    r_renderer.bindQuadUniforms();
    bindLayerSampler();
    pass.bindUniforms();
    bindUniforms(r_renderer, pass, p_channel);
    r_renderer.renderPass(pass);
    cpr::Render::setShader(nullptr);
  } else {
    target = renderWithoutShader(r_renderer, target, input, pass);
  }
  // The target can be the input itself, and then it must not be recycled, because it is the
  // result. The extra reference is needed since `input` is const.
  if (target != input && input) {
    SmartReference<BufferPool::Buffer> spent = input;
    r_renderer.recycleBuffer(spent);
  }
  endProfileZone();
  return target;
}

cpr::Shader* EffectSimple::getShader(const LayerRenderPass& p_pass) {
  const LayerShaderLibrary::Permutation permutation(p_pass, 0);
  // Each permutation is compiled on first use and found in the library afterwards. If compiling
  // adds no entry, the result is null and the next call tries again. The define is also named in
  // render's effectPassBegin call, so the two should change together.
  if (m_shaders.find(permutation) == m_shaders.end()) {
    ShaderDefines defines;
    defines.addDefine(ShaderDefine{"EFFECT_QUAD", "", ""});
    m_shaders.compile(permutation, defines);
  }
  if (m_shaders.find(permutation) == m_shaders.end()) return nullptr;
  return m_shaders.readyShader(permutation);
}

void EffectSimple::bindUniforms(LayerRenderer&, const LayerRenderPass&, int p_channel) {
  bindChannelGradient(gradients, p_channel);
  effectTextureNote("tTextureGradient", "gradient " + std::to_string(p_channel));
  // The log entry exists only while a pass log is active and has a pass open. The invert flag is
  // recorded as 1.0 or 0.0.
  if (EffectPassLog* log = effectPassLog())
    if (!log->passes.empty())
      log->passes.back().uniforms.push_back({"uInvertGradient", {gradients.invert[p_channel] ? 1.0f : 0.0f}});
}

// An empty hook for subclasses; it runs before the projection and the target are chosen.
void EffectSimple::preparePass(LayerRenderPass&) {}
void EffectSimple::applyProjection(LayerRenderPass& r_pass) { applyPassProjection(r_pass, projector); }

SmartReference<BufferPool::Buffer> EffectSimple::renderWithoutShader(LayerRenderer&,
                                                                     SmartReference<BufferPool::Buffer> p_target,
                                                                     SmartReference<BufferPool::Buffer>,
                                                                     LayerRenderPass&) {
  // By default the target is handed back as prepareTarget left it. A subclass that can produce its
  // result without a shader overrides this.
  return p_target;
}

void EffectSimple::setGradientGray(int p_channel, bool p_gray) { setChannelGradientGray(gradients, p_channel, p_gray); }

bool EffectSimple::usesPositionalData() const {
  return projector.surfaceMode == 2 || projector.surfaceMode == 4 || projector.surfaceMode == 16;
}

uint64_t EffectSimple::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  hash = projector.hash(hash);
  // Gradients are indexed by channel, so a channel out of range gets a hash of the base settings
  // and the projector only.
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  // The gradient's hash followed by the byte step of its invert flag.
  return channelGradientHash(gradients, p_channel, hash);
}

bool EffectSimple::serialize(Serializer& r_serializer) const {
  bool ok = Effect::serialize(r_serializer);
  Serializer::WriteBlock block("EfSimp", r_serializer);
  projector.write(block);
  // finish() and the gradient writer are each called before `ok` is tested, so an earlier failure
  // does not leave later data unwritten. Deserialize reads in the same order: base, "EfSimp",
  // gradients.
  ok = block.finish() && ok;
  return writeChannelGradients(gradients, r_serializer, channelBits) && ok;
}

bool EffectSimple::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  {
    // The inner scope ends the block before the rewind setting is restored and the gradients are
    // read. Without the block the projector keeps its current settings, and the gradients are read
    // all the same.
    Serializer::ReadBlock block("EfSimp", r_serializer);
    if (block.found()) projector.read(block);
  }
  r_serializer.rewindOnMiss = rewind;
  readChannelGradients(gradients, r_serializer);
  return found;
}

}  // namespace orvo
