/*
 * Draws a cloud field in four shader steps, each at half the scale of the one before and fed with
 * its output, and colours the result through a channel's gradient. render runs the four steps
 * through buffers of its own or, when a math cache can be read, draws just the last step from it.
 * renderMathCache fills that cache with the same steps but no channel. Both go through drawStep
 * and take their scale from baseScale, so the two paths agree. mathCacheKey covers what shapes the
 * field, while settingsHash adds intensity and the channel's gradient.
 */
#include "effects/effectclouds.h"

#include <algorithm>
#include <cmath>

#include "core/serializer.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpasslog.h"
#include "effects/mappedeffectrender.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/togglebutton.h"
#include "layers/compositetrace.h"
#include "layers/layer.h"
#include "layers/layerblendstage.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerrenderpass.h"
#include "layers/layerrenderswitches.h"
#include "layers/layershaderpermutation.h"

namespace orvo {

namespace {

// Indexed by step. The values double while the scale halves, so their product stays the same: from
// a base scale of 256 it is 256 x 0.125, 128 x 0.25, 64 x 0.5 and 32 x 1, which is 32 each time.
constexpr float kCloudsGrainMin[EffectClouds::kSteps] = {0.125f, 0.25f, 0.5f, 1.0f};

uint64_t hashCloudsFloat(uint64_t p_hash, float p_value) { return layerHashBytes(p_hash, &p_value, 4); }

// Packs the shader variant into bits: 1 for reading the cache, 2 for writing it, 4 for a cache
// read in BC5 form. Reading a BC5 cache gives 5, a cache write alone gives 2. r_blocks is set in
// either case, and stays false when the slot holds no buffer.
uint8_t cloudsCacheBits(const EffectMapped& p_effect, bool p_read, bool p_write, int p_slot, bool& r_blocks) {
  const SmartReference<BufferPool::Buffer>& cache = p_effect.cacheBuffer(p_slot);
  r_blocks = p_read && cache && cache->description.format.toTextureFormat() == cpr::BC5;
  return uint8_t((r_blocks ? 4 : 0) | (p_write ? 2 : 0) | (p_read ? 1 : 0));
}

}  // namespace

// The mode is set before resetDefaults because that call keeps whatever mode it finds. The
// parameters are registered with the addresses of members, so they show later changes without
// being registered again.
EffectClouds::EffectClouds() : EffectMapped(kFragmentShader) {
  projector.surfaceMode = PROJECTOR_UV;
  resetDefaults(nullptr);
  registerParameter("projection", EffectParameterKind::Projector, typeid(Projector), &projector);
  registerParameter("material properties", EffectParameterKind::GradientMap, typeid(GradientMap), &gradients);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("scale", EffectParameterKind::Float, typeid(float), &legacyScale);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  registerParameter("granularity", EffectParameterKind::Float, typeid(float), &granularity);
  registerParameter("warp amount", EffectParameterKind::Float, typeid(float), &warpAmount);
  registerParameter("warp detail", EffectParameterKind::Float, typeid(float), &warpDetail);
  registerParameter("random seed", EffectParameterKind::Int, typeid(int32_t), &seed);
}

EffectClouds::~EffectClouds() = default;

// The projection mode survives, but invert is switched off. A null sender, as in the constructor,
// sets the values without reporting a change; a button as sender also calls settingsChanged.
void EffectClouds::resetDefaults(Control* p_sender) {
  intensity = 1.0f;
  unitCount = 32;
  legacyScale = 1.0f;
  invert = false;
  granularity = 0.0f;
  warpAmount = 0.0f;
  warpDetail = 0.5f;
  proportionalWarp = true;
  seed = 0;
  resetChannelGradients(gradients, p_sender != nullptr, channelBits);
  projector.resetKeepingMode();
  if (p_sender) {
    settingsChanged();
  }
}

// The scale of the first step. The default count of 32 gives 256 in UV, 128 in Tri-Planar and 64
// in 3D or Planar. The smallest result is 1 x 8 x 0.25 = 2, so dividing by it in drawStep is
// always defined.
float EffectClouds::baseScale() const {
  // A stored count of 0 or less would leave no lattice; larger counts are kept.
  const float s = float(std::max<int32_t>(unitCount, 1)) * 8.0f;
  if (projector.surfaceMode == PROJECTOR_TRIPLANAR) return s * 0.5f;
  if (projector.surfaceMode == PROJECTOR_3D || projector.surfaceMode == PROJECTOR_PLANAR) return s * 0.25f;
  return s;
}

void EffectClouds::toggleInvert() {
  invert = !invert;
  settingsChanged();
}

// Draws one step into r_target and returns false, before any uniform is set, if the shader is
// missing or the target cannot be bound. p_step picks the grain minimum only; the caller supplies
// the matching p_scale. A negative p_channel leaves the gradient unbound, which is how the cache
// is written.
bool EffectClouds::drawStep(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_target,
                            bool p_read, bool p_write, int p_step, bool p_final, float p_scale,
                            const cpr::Texture* p_input, const std::string& p_inputName, int p_channel) {
  // The same slot serves the shader lookup and the bits below, so the noted permutation describes
  // the cache that is really read.
  const int slot = cacheSlot(r_renderer);
  cpr::Shader* shader = getCacheShader(p_pass, p_read, p_write, slot);
  if (!shader || !r_renderer.bindTarget(r_target, LayerRenderer::targetMode(p_pass))) return false;
  cpr::Render::setShader(shader);
  bool blocks = false;
  const uint8_t bits = cloudsCacheBits(*this, p_read, p_write, slot, blocks);
  std::vector<std::string> extra = {effectStageDefine(drawsOverMeshes(p_pass))};
  if (p_read) extra.push_back("CACHE_READ");
  if (p_write) extra.push_back("CACHE_WRITE");
  if (blocks) extra.push_back("BCKEN_CACHE");
  effectPassBegin(this, kFragmentShader, LayerShaderLibrary::Permutation(p_pass, bits), extra);
  // The shared uniforms (uScale is the step's, below); the base scale sets the warp scale of a
  // non-proportional warp.
  const float base = baseScale();
  effectUniformFloat("uContrast", intensity);
  effectUniformFloat("uLayerMultiplier", 2.0f);
  effectUniformFloat("uGranularity", granularity);
  effectUniformInt("uWrapPerlinUVs", projector.surfaceMode == PROJECTOR_UV ? 1 : 0);
  effectUniformFloat("uWarpAmplitude", warpAmount);
  effectUniformFloat("uWarpFrequency", warpDetail * 10.0f);
  // With a base of 256, a warp that is not proportional gets 1/256. The base scale is used here
  // and not p_scale, so the value is the same in the four steps.
  effectUniformFloat("uWarpScale", proportionalWarp ? 1.0f : 1.0f / base);
  effectUniformInt("uInvertEffect", invert ? 1 : 0);
  // The product is formed in 64 bits because it can leave the int range; a seed of 30000000 gives
  // 3000000000, which the cast wraps to -1294967296.
  effectUniformInt("uRandomSeedValue", int32_t(int64_t(seed) * 100));  // stored seeds may be any int
  if (p_channel >= 0) {
    bindChannelGradient(gradients, p_channel);
    effectTextureNote("tTextureGradient", "gradient:" + std::to_string(p_channel));
  }
  bindNoiseTexture("tTexture", p_input, p_inputName);
  effectUniformFloat("uScale", p_scale);
  effectUniformVec2("uPerlinUVWrap", p_scale, p_scale);
  effectUniformFloat("uGrainMin", kCloudsGrainMin[p_step]);
  effectUniformInt("uFinalPass", p_final ? 1 : 0);
  runPass(r_renderer, p_pass);
  cpr::Render::setOutput(nullptr);
  return true;
}

// A channel out of range or switched off goes to Effect::render. The range tests come first, so
// isChannelEnabled sees only valid indices. A missing shader or a step that fails ends in
// passThrough instead of finish.
SmartReference<BufferPool::Buffer> EffectClouds::render(LayerRenderer& r_renderer,
                                                        SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                        const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  MappedEffectRender frame(*this, r_renderer, p_input, p_channel, p_stage);
  LayerRenderPass& pass = frame.pass;
  SmartReference<BufferPool::Buffer>& target = frame.target;
  const bool read = frame.read;
  const float s = baseScale();
  if (!frame.cacheShader()) return frame.passThrough();

  bool drawn = true;
  if (read) {
    // The last step alone, with the cache as its input. Three halvings lead to s / 8, so a base of
    // 256 is drawn at 32, just as step 3 of the uncached path.
    drawn = drawStep(r_renderer, pass, *target, true, false, kSteps - 1, true, s / 8.0f, frame.cache->gpuTexture(),
                     "cache", p_channel);
  } else {
    // The first steps keep the field in 16-bit buffers of their own (the channel's format may
    // have too few bits); only the last one blends with the stage. B is a buffer of its own as
    // well, so that the output keeps what the stage may read until the end.
    const ChannelFormat fieldFormat = MappedEffectRender::fieldFormat();
    const LayerRenderPass intermediate = frame.fieldPass(fieldFormat);
    SmartReference<BufferPool::Buffer> a = r_renderer.acquireBuffer(fieldFormat);
    SmartReference<BufferPool::Buffer> b = r_renderer.acquireBuffer(fieldFormat);
    // A and B take turns so that no step reads the buffer it writes: step 1 reads A into B, step 2
    // reads B into A, and step 3 reads A into the target.
    BufferPool::Buffer* targets[kSteps] = {a.get(), b.get(), a.get(), target.get()};
    const cpr::Texture* source = rendererWhiteTexture(r_renderer);
    std::string sourceName = "data/texture/white.tga";
    float scale = s;
    for (int k = 0; k < kSteps && drawn; ++k) {
      BufferPool::Buffer* destination = targets[k];
      if (!destination || !destination->hasGpuTexture()) {
        drawn = false;
        // Leaves the loop rather than the function, so that the buffers already acquired are still
        // recycled below.
        break;
      }
      const bool final = k == kSteps - 1;
      drawn = drawStep(r_renderer, final ? pass : intermediate, *destination, false, !final, k, final, scale, source,
                       sourceName, p_channel);
      if (drawn && !final && r_renderer.traceImages) {
        // The last character is replaced by the step number counted from 1, giving step 1 to step
        // 3; the final step is not traced here.
        std::string name = "step 0";
        name.back() = char('1' + k);
        r_renderer.trace.addImage(name.c_str(), captureTraceImage(targets[k] == a.get() ? a : b));
      }
      // The buffer just written becomes the input of the next step, at half the scale.
      source = destination->gpuTexture();
      sourceName = k % 2 == 0 ? "buffer:A" : "buffer:B";
      scale *= 0.5f;
    }
    if (a) r_renderer.recycleBuffer(a);
    if (b) r_renderer.recycleBuffer(b);
  }
  return drawn ? frame.finish() : frame.passThrough();
}

// Runs the four steps with cache writing on and returns p_target, or null on failure. No step is
// final and no channel is passed, so the field holds no gradient and can serve any channel. An
// exit has to close the profile zone opened at the start.
SmartReference<BufferPool::Buffer> EffectClouds::renderMathCache(LayerRenderer& r_renderer,
                                                                 SmartReference<BufferPool::Buffer> p_target) {
  ChannelFormat format;
  format.setFromTextureFormat(cpr::RG16);
  LayerRenderPass pass = mathCachePass(*this, format, LayerRenderSwitches::get(6));
  beginProfileZone(" Cache Gen");
  const float s = baseScale();
  if (!p_target || !p_target->hasGpuTexture() || !getCacheShader(pass, false, true, cacheSlot(r_renderer))) {
    endProfileZone();
    return nullptr;
  }
  SmartReference<BufferPool::Buffer> temporary = r_renderer.acquireBuffer(p_target->description);
  // The order ends on p_target, so the finished field lands in the caller's buffer and the
  // temporary one can be recycled. If no temporary buffer was acquired, the first pass of the loop
  // stops the work.
  BufferPool::Buffer* targets[kSteps] = {temporary.get(), p_target.get(), temporary.get(), p_target.get()};
  const cpr::Texture* source = rendererWhiteTexture(r_renderer);
  std::string sourceName = "data/texture/white.tga";
  bool drawn = true;
  float scale = s;
  const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int k = 0; k < kSteps && drawn; ++k) {
    BufferPool::Buffer* destination = targets[k];
    if (!destination || !destination->hasGpuTexture()) {
      drawn = false;
      break;
    }
    if (k == 0) r_renderer.fillBuffer(*destination, transparent);
    drawn = drawStep(r_renderer, pass, *destination, false, true, k, false, scale, source, sourceName, -1);
    source = destination->gpuTexture();
    sourceName = k % 2 == 0 ? "buffer:T" : "cache";
    scale *= 0.5f;
  }
  if (temporary) r_renderer.recycleBuffer(temporary);
  cpr::Render::setOutput(nullptr);
  cpr::Render::setShader(nullptr);
  endProfileZone();
  if (!drawn) return nullptr;
  if (r_renderer.traceImages) r_renderer.trace.addImage("Render Math Cache", captureTraceImage(p_target));
  return p_target;
}

void EffectClouds::setGradientGray(int p_channel, bool p_gray) { setChannelGradientGray(gradients, p_channel, p_gray); }

// In UV mode no projector is handed on, so only the other modes pass one to the tool collection.
void EffectClouds::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, projector.surfaceMode == PROJECTOR_UV ? nullptr : &projector, false);
}

// The part shared by settingsHash and mathCacheKey. A new setting that alters the field belongs
// here, or a cache made with its old value would keep its key.
uint64_t EffectClouds::fieldHash(uint64_t p_hash) const {
  uint64_t hash = layerHashU32(p_hash, uint32_t(unitCount));
  hash = hashCloudsFloat(hash, legacyScale);
  hash = layerHashByte(hash, invert ? 1 : 0);
  hash = hashCloudsFloat(hash, granularity);
  hash = hashCloudsFloat(hash, warpAmount);
  hash = hashCloudsFloat(hash, warpDetail);
  hash = layerHashByte(hash, proportionalWarp ? 1 : 0);
  return layerHashU32(hash, uint32_t(seed));
}

// An index outside the channels yields the hash without a gradient, which also keeps the gradient
// lookup within range.
uint64_t EffectClouds::settingsHash(int p_channel) const {
  uint64_t hash = hashCloudsFloat(Effect3D::settingsHash(p_channel), intensity);
  hash = fieldHash(hash);
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  return channelGradientHash(gradients, p_channel, hash);
}

// Intensity and the gradients are not added, so editing them alone does not call for a new cache.
// The linked meshes count only when positional data is used and a project exists; otherwise a mesh
// change leaves the key as it was.
uint64_t EffectClouds::mathCacheKey() const {
  uint64_t hash = fieldHash(Effect3D::settingsHash(kEffectNoChannel));
  hash = layerHashByte(hash, LayerRenderSwitches::get(3) ? 1 : 0);
  if (usesPositionalData() && getProject()) hash = layerHashMix(hash, getProject()->linkedMeshesHash);
  return hash;
}

// The order is base data, the EfCLDS block, then the gradients, and deserialize relies on it. The
// block is finished before the gradients are written, so they follow it rather than sit inside it.
bool EffectClouds::serialize(Serializer& r_serializer) const {
  const bool ok = Effect3D::serialize(r_serializer);
  Serializer::WriteBlock block("EfCLDS", r_serializer);
  block.addFloat("contrast", intensity);
  block.addI32("unitcnt", unitCount);
  block.addFloat("scale", legacyScale);
  block.addBool("invert", invert);
  block.addFloat("grain", granularity);
  block.addFloat("warpamp", warpAmount);
  block.addFloat("warpfreq", warpDetail);
  block.addBool("propwarp", proportionalWarp);
  block.addI32("seed", seed);
  const bool written = block.finish();
  // The gradient call stands first in the condition so that it runs even when an earlier part
  // failed; the failure still shows in the result.
  return writeChannelGradients(gradients, r_serializer, channelBits) && written && ok;
}

// Returns whether the base data was found, even if the EfCLDS block is missing; in that case the
// gradients are not read either.
bool EffectClouds::deserialize(Serializer& r_serializer) {
  const bool found = Effect3D::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Set only while the block is looked up, and put back before the early return so that the
  // caller's setting survives on both paths.
  r_serializer.rewindOnMiss = true;
  {
    Serializer::ReadBlock block("EfCLDS", r_serializer);
    r_serializer.rewindOnMiss = rewind;
    if (!block.found()) return found;
    block.readBlockFloat("contrast", &intensity);
    block.readBlockI32("unitcnt", &unitCount);
    block.readBlockFloat("scale", &legacyScale);
    block.readBlockBool("invert", &invert);
    block.readBlockFloat("grain", &granularity);
    block.readBlockFloat("warpamp", &warpAmount);
    block.readBlockFloat("warpfreq", &warpDetail);
    block.readBlockBool("propwarp", &proportionalWarp);
    block.readBlockI32("seed", &seed);
  }
  // Floats that are not finite would poison every texel; the unit count is held at render.
  intensity = finiteOr(intensity, 1.0f);
  legacyScale = finiteOr(legacyScale, 1.0f);
  granularity = finiteOr(granularity, 0.0f);
  warpAmount = finiteOr(warpAmount, 0.0f);
  warpDetail = finiteOr(warpDetail, 0.5f);
  readChannelGradients(gradients, r_serializer);
  // Replaces whatever propwarp held, so an effect read with its block is drawn with a uWarpScale
  // of 1.
  proportionalWarp = true;
  return found;
}

// Places nothing if the parent is not an AutoWindow. The controls are bound to the addresses of
// members and the callbacks hold a plain pointer to this effect, so they may be used only while it
// lives.
void EffectClouds::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  const bool enabled = p_channelMask != 0;
  EffectClouds* self = this;
  const Function<void(Control*)> changed = panelChangedCallback(this);
  addEnabledProjectionDrawer(*this, *outer, 1 | 2 | 4, enabled);
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, p_channelMask, changed);
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  addExponentSlider(*settings, "Intensity", "painteffect_clouds_intensity", &intensity, 0.0f, 16.0f, 4.0f, changed);
  addInvertToggle(*settings, "painteffect_clouds_invert", invert, Function<void(Button*)>([self](Button* p_button) {
    // Flips only if the button and the setting differ, so a callback that arrives when both are
    // already on does not switch invert off again.
    if (static_cast<ToggleButton*>(p_button)->isOn() != self->invert) self->toggleInvert();
  }));
  settings->add(nullptr);
  // The slider limits apply to the panel only; a stored count may lie outside them, and baseScale
  // raises those below 1.
  settings->addIntSliderField("Scale", "painteffect_clouds_scale", &unitCount, 1, 10000, 6.659f, changed);
  addExponentSliderRow(*settings, "Granularity", "painteffect_clouds_granularity", &granularity, 0.0f, 1.0f, 1.0f,
                       changed);
  addExponentSliderRow(*settings, "Warp Amount", "painteffect_clouds_warp_amount", &warpAmount, 0.0f, 1.0f, 1.0f,
                       changed);
  addExponentSliderRow(*settings, "Warp Detail", "painteffect_clouds_warp_detail", &warpDetail, 0.0f, 1.0f, 1.0f,
                       changed);
  settings->addIntSliderField("Random Seed", "painteffect_seed_value", &seed, 0, 100, 1.0f, changed);
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip("painteffect_clouds_reset_defaults", false);
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->resetDefaults(p_button); });
  settings->add(SmartReference<Control>(reset.get()));
  settings->add(nullptr);
  // Runs after the last add, since a control added later would miss its enabled state. The null
  // test skips empty entries.
  for (const SmartReference<Control>& item : settings->items)
    if (item) item->setEnabled(enabled);
  if (properties) properties->setEnabled(enabled);
  settings->setEnabled(enabled);
  settings->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
