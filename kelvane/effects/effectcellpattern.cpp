/*
 * Draws a cell-noise pattern with a shader pass that serves two callers: renderMathCache writes
 * the uncoloured pattern into a two-channel buffer, and render produces a channel's finished
 * image, from a cache when it has one and from scratch otherwise. Both go through drawPass, which
 * turns the settings into uniforms. mathCacheKey covers what shapes the pattern and settingsHash
 * the finished look, so a brightness change alters the second and not the first. Subclasses supply
 * the shader, block name and defaults through virtual methods. A new setting has to join the
 * uniforms, hashes, stored block and reset together.
 */
#include "effects/effectcellpattern.h"

#include <algorithm>

#include "core/serializer.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "effects/effectmeshpass.h"
#include "effects/effectpasslog.h"
#include "effects/materialproperties.h"
#include "effects/mappedeffectrender.h"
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

namespace orvo {

namespace {

// Hashes the four raw bytes, not the numeric value: 0.0 and -0.0 compare equal but give the hash
// different bytes.
uint64_t hashCellFloat(uint64_t p_hash, float p_value) { return layerHashBytes(p_hash, &p_value, 4); }

// Tells the surface modes in which an uncached draw sends the seed through uRandomSeedValue and
// not through uCellularSeed.
bool cellPositionalMode(int32_t p_mode) { return p_mode == 2 || p_mode == 4 || p_mode == 16; }

}  // namespace

EffectCellPattern::EffectCellPattern(const char* p_fragmentShader) : EffectMapped(p_fragmentShader) {}

EffectCellPattern::~EffectCellPattern() = default;

// Asks virtual methods for the smoothing and proportional-warp defaults, so construction has to
// run it from the subclass's constructor, where the overrides are in place; in the base
// constructor they would still be pure virtual.
void EffectCellPattern::resetDefaults(Control* p_sender) {
  invert = false;
  brightness = 1.0f;
  intensity = 1.0f;
  scale = 75;
  legacyScale = 1.0f;
  jitter = 1.0f;
  smoothing = defaultSmoothing();
  phase = 0.0f;
  warpAmount = 0.0f;
  warpDetail = 0.5f;
  proportionalWarp = defaultProportionalWarp();
  seed = 0;
  startValue = 2.0f;
  endValue = 1.0f;
  resetChannelGradients(gradients, p_sender != nullptr, channelBits);
  projector.resetKeepingMode();
  if (p_sender) {
    settingsChanged();
  }
}

// Flips whatever is current, so a caller that holds a button state has to compare it first, as the
// panel's callback does.
void EffectCellPattern::toggleInvert() {
  invert = !invert;
  settingsChanged();
}

// Sets up and runs the pass for both callers. With p_read set, p_cache must not be null, because
// its texture is fetched without a check. A p_channel below zero leaves the gradient unbound,
// which is how the cache pass stores the pattern before colouring. If the shader is missing or the
// target can't be bound it returns false before any uniform is set, and the caller picks the
// fallback. Unsetting the shader afterwards is also left to the caller.
bool EffectCellPattern::drawPass(LayerRenderer& r_renderer, const LayerRenderPass& p_pass, BufferPool::Buffer& r_target,
                                 bool p_read, bool p_write, const SmartReference<BufferPool::Buffer>& p_cache,
                                 int p_channel) {
  const int slot = cacheSlot(r_renderer);
  cpr::Shader* shader = getCacheShader(p_pass, p_read, p_write, slot);
  if (!shader || !r_renderer.bindTarget(r_target, LayerRenderer::targetMode(p_pass))) return false;
  cpr::Render::setShader(shader);
  const SmartReference<BufferPool::Buffer>& slotBuffer = cacheBuffer(slot);
  // Tested on the slot's buffer, and relevant just for reading: a BC5 cache is block-compressed
  // and gets its own permutation bit and define.
  const bool blocks = p_read && slotBuffer && slotBuffer->description.format.toTextureFormat() == cpr::BC5;
  std::vector<std::string> extra = {effectStageDefine(drawsOverMeshes(p_pass))};
  if (p_read) extra.push_back("CACHE_READ");
  if (p_write) extra.push_back("CACHE_WRITE");
  if (blocks) extra.push_back("BCKEN_CACHE");
  // These bits mirror the defines pushed above and must stay in step with them: reading a BC5
  // cache gives 4 | 1 = 5, reading an uncompressed one gives 1, and writing the cache gives 2.
  const uint8_t bits = uint8_t((blocks ? 4 : 0) | (p_write ? 2 : 0) | (p_read ? 1 : 0));
  effectPassBegin(this, fragmentShader(), LayerShaderLibrary::Permutation(p_pass, bits), extra);
  // A scale below one (set by a script) would divide the warp by zero; one past the slider is
  // drawn as a save keeps it.
  const float s = noiseWorkingScale(clampNoiseScale(scale), projector.surfaceMode);
  // Neighbouring seeds are sent a hundred apart: seed 3 becomes 300.
  const float seedValue = float(seed) * 100.0f;
  const bool positional = cellPositionalMode(projector.surfaceMode);
  // Both seed uniforms are set on either path, so no value from an earlier pass lingers in the one
  // that isn't used. For seed 3 drawn without a cache, surface mode 4 sends uRandomSeedValue 300
  // and uCellularSeed 0, and a mode outside the positional ones sends them the other way round.
  // With a cache the mode no longer matters and uCellularSeed gets the 300.
  if (p_read) {
    bindNoiseTexture("tCache", p_cache->gpuTexture(), "cache");
    effectUniformFloat("uRandomSeedValue", 0.0f);
    effectUniformFloat("uCellularSeed", seedValue);
  } else {
    effectUniformFloat("uRandomSeedValue", positional ? seedValue : 0.0f);
    effectUniformFloat("uCellularSeed", positional ? 0.0f : seedValue);
  }
  effectUniformInt("uInvertEffect", invert ? 1 : 0);
  effectUniformFloat("uBrightness", brightness);
  effectUniformFloat("uContrast", intensity);
  effectUniformFloat("uScale", s);
  effectUniformFloat("uJitter", jitter);
  effectUniformFloat("uSmoothing", smoothing);
  effectUniformFloat("uPhase", phase);
  if (hasEndValues()) {
    effectUniformFloat("uStartValue", startValue);
    effectUniformFloat("uEndValue", endValue);
  }
  effectUniformFloat("uWarpAmplitude", warpAmount);
  // The panel's 0 to 1 becomes a frequency of 0 to 10; the default 0.5 sends 5.
  effectUniformFloat("uWarpFrequency", warpDetail * 10.0f);
  // The reciprocal ties the warp to the cell scale and is the reason s must not be zero: a working
  // scale of 50 sends 0.02, while the proportional flag sends 1.
  effectUniformFloat("uWarpScale", proportionalWarp ? 1.0f : 1.0f / s);
  effectUniformVec3("uNoiseWrap", s, s, s);
  effectUniformVec2("uPerlinUVWrap", s, s);
  effectUniformInt("uWrapPerlinUVs", 0);
  if (p_channel >= 0) {
    bindChannelGradient(gradients, p_channel);
    effectTextureNote("tTextureGradient", "gradient:" + std::to_string(p_channel));
  }
  runPass(r_renderer, p_pass);
  return true;
}

// Draws one channel's finished image. The range test stands before isChannelEnabled, so an index
// outside the channels never reaches it. MappedEffectRender prepares the pass and target, and its
// read flag tells drawPass whether to sample the cache.
SmartReference<BufferPool::Buffer> EffectCellPattern::render(LayerRenderer& r_renderer,
                                                             SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                             const LayerBlendStage& p_stage) {
  if (p_channel < 0 || p_channel >= kEffectChannels || !isChannelEnabled(p_channel))
    return Effect::render(r_renderer, p_input, p_channel, p_stage);
  MappedEffectRender frame(*this, r_renderer, p_input, p_channel, p_stage);
  SmartReference<BufferPool::Buffer>& target = frame.target;
  // The order matters: drawPass receives the dereferenced target, so the null and texture tests
  // have to come first. Any of the three failures ends in the frame's passThrough.
  if (!target || !target->hasGpuTexture() ||
      !drawPass(r_renderer, frame.pass, *target, frame.read, false, frame.cache, p_channel))
    return frame.passThrough();
  cpr::Render::setShader(nullptr);
  // Handed back after the pass has run, since the draw may still read the backing until then.
  recycleSpentBacking(r_renderer, frame.backing, target);
  endProfileZone();
  return target;
}

// Returns the caller's own buffer once the pattern is drawn into it, or null if the buffer is
// missing, has no GPU texture or the draw fails. After a failed draw the buffer has already been
// cleared, so its former content is gone.
SmartReference<BufferPool::Buffer> EffectCellPattern::renderMathCache(LayerRenderer& r_renderer,
                                                                      SmartReference<BufferPool::Buffer> p_target) {
  ChannelFormat format;
  format.setFromTextureFormat(cpr::RG16);
  LayerRenderPass pass = mathCachePass(*this, format, LayerRenderSwitches::get(6) && supportsCompute());
  beginProfileZone("Cache Gen");
  SmartReference<BufferPool::Buffer> result;
  if (p_target && p_target->hasGpuTexture()) {
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Gives texels that the pass doesn't cover a known value, whatever the buffer held before.
    r_renderer.fillBuffer(*p_target, transparent);
    if (drawPass(r_renderer, pass, *p_target, false, true, nullptr, -1)) result = p_target;
  }
  // Reached on failure too, so neither the shader nor the cache buffer stays bound as output when
  // the caller goes on.
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
  endProfileZone();
  if (result && r_renderer.traceImages) r_renderer.trace.addImage("Render Math Cache", captureTraceImage(result));
  return result;
}

void EffectCellPattern::setGradientGray(int p_channel, bool p_gray) {
  setChannelGradientGray(gradients, p_channel, p_gray);
}

void EffectCellPattern::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, projector.surfaceMode == PROJECTOR_UV ? nullptr : &projector, false);
}

// Identifies one channel's finished image. The values are chained, so their order is part of the
// result. Start and end values take part just for an effect that has them, and scale enters as
// set, before the clamp that drawPass applies.
uint64_t EffectCellPattern::settingsHash(int p_channel) const {
  uint64_t hash = Effect3D::settingsHash(p_channel);
  hash = hashCellFloat(hash, brightness);
  hash = layerHashByte(hash, invert ? 1 : 0);
  hash = hashCellFloat(hash, intensity);
  hash = layerHashU32(hash, uint32_t(scale));
  hash = hashCellFloat(hash, legacyScale);
  hash = hashCellFloat(hash, jitter);
  hash = hashCellFloat(hash, smoothing);
  if (hasEndValues()) {
    hash = hashCellFloat(hash, startValue);
    hash = hashCellFloat(hash, endValue);
  }
  hash = hashCellFloat(hash, phase);
  hash = hashCellFloat(hash, warpAmount);
  hash = hashCellFloat(hash, warpDetail);
  hash = layerHashByte(hash, proportionalWarp ? 1 : 0);
  hash = layerHashU32(hash, uint32_t(seed));
  // Without a valid channel there is no gradient to look up, so the hash ends with the settings
  // that the channels share.
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  return channelGradientHash(gradients, p_channel, hash);
}

// One key serves all channels: the base hash is taken with kEffectNoChannel and no gradient is
// added. Whatever shapes the pattern in drawPass has to be hashed here, or a cache drawn with the
// old value would still match after a change.
uint64_t EffectCellPattern::mathCacheKey() const {
  uint64_t hash = Effect3D::settingsHash(kEffectNoChannel);
  hash = layerHashU32(hash, uint32_t(scale));
  hash = hashCellFloat(hash, legacyScale);
  hash = hashCellFloat(hash, jitter);
  hash = hashCellFloat(hash, smoothing);
  if (hasEndValues()) {
    hash = hashCellFloat(hash, startValue);
    hash = hashCellFloat(hash, endValue);
  }
  hash = hashCellFloat(hash, phase);
  hash = hashCellFloat(hash, warpAmount);
  hash = hashCellFloat(hash, warpDetail);
  hash = layerHashByte(hash, proportionalWarp ? 1 : 0);
  hash = layerHashU32(hash, uint32_t(seed));
  // A pattern built from positional data depends on the mesh, so a change to the linked meshes has
  // to give a new key. Other projections keep theirs through such a change.
  if (usesPositionalData() && getProject()) hash = layerHashMix(hash, getProject()->linkedMeshesHash);
  return hash;
}

// Writes the base part, this effect's block and then the gradients, the order in which deserialize
// reads them. Field names belong to the stored format and don't always match the members:
// "unitcnt" holds scale, while "scale" holds legacyScale.
bool EffectCellPattern::serialize(Serializer& r_serializer) const {
  const bool ok = Effect3D::serialize(r_serializer);
  Serializer::WriteBlock block(blockName(), r_serializer);
  block.addFloat("brite", brightness);
  block.addBool("briteinv", invert);
  block.addFloat("contrast", intensity);
  block.addI32("unitcnt", scale);
  block.addFloat("scale", legacyScale);
  block.addFloat("jitter", jitter);
  block.addFloat("smooth", smoothing);
  block.addFloat("phase", phase);
  if (hasEndValues()) {
    block.addFloat("startv", startValue);
    block.addFloat("endv", endValue);
  }
  block.addFloat("warpamp", warpAmount);
  block.addFloat("warpfreq", warpDetail);
  block.addBool("propwarp", proportionalWarp);
  block.addI32("seed", seed);
  const bool written = block.finish();
  // The gradient call stands first so that && can't skip it after an earlier failure; the result
  // still needs all three parts to succeed.
  return writeChannelGradients(gradients, r_serializer, channelBits) && written && ok;
}

// Returns whether the base part was found. If this effect's own block is missing, the result stays
// the same and the settings and gradients keep their current values.
bool EffectCellPattern::deserialize(Serializer& r_serializer) {
  const bool found = Effect3D::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Raised just for the block lookup and restored before the early return, so the caller's setting
  // survives on both paths.
  r_serializer.rewindOnMiss = true;
  {
    // The inner scope destroys the block before the gradients are read, because they follow it in
    // the stream.
    Serializer::ReadBlock block(blockName(), r_serializer);
    r_serializer.rewindOnMiss = rewind;
    if (!block.found()) return found;
    block.readBlockFloat("brite", &brightness);
    block.readBlockBool("briteinv", &invert);
    block.readBlockFloat("contrast", &intensity);
    block.readBlockI32("unitcnt", &scale);
    block.readBlockFloat("scale", &legacyScale);
    block.readBlockFloat("jitter", &jitter);
    block.readBlockFloat("smooth", &smoothing);
    block.readBlockFloat("phase", &phase);
    if (hasEndValues()) {
      block.readBlockFloat("startv", &startValue);
      block.readBlockFloat("endv", &endValue);
    }
    block.readBlockFloat("warpamp", &warpAmount);
    block.readBlockFloat("warpfreq", &warpDetail);
    block.readBlockBool("propwarp", &proportionalWarp);
    block.readBlockI32("seed", &seed);
  }
  // Scales below 1 divide by zero and huge ones only alias; a float that is not finite would
  // poison every texel.
  scale = clampNoiseScale(scale);
  // The fallbacks equal the values set by resetDefaults. Finite numbers beyond the sliders pass
  // unchanged: a stored jitter of 3 stays 3, while a NaN becomes 1.
  brightness = finiteOr(brightness, 1.0f);
  intensity = finiteOr(intensity, 1.0f);
  legacyScale = finiteOr(legacyScale, 1.0f);
  jitter = finiteOr(jitter, 1.0f);
  smoothing = finiteOr(smoothing, defaultSmoothing());
  phase = finiteOr(phase, 0.0f);
  startValue = finiteOr(startValue, 2.0f);
  endValue = finiteOr(endValue, 1.0f);
  warpAmount = finiteOr(warpAmount, 0.0f);
  warpDetail = finiteOr(warpDetail, 0.5f);
  readChannelGradients(gradients, r_serializer);
  // The stored flag is read but doesn't survive: the subclass's default replaces it, so a cellular
  // effect loads false whatever the file says.
  proportionalWarp = defaultProportionalWarp();
  return found;
}

// Builds the panel from top to bottom, or nothing if the parent is no AutoWindow. An empty channel
// mask still creates the settings controls, but disabled. Sliders get the members' addresses and
// the callbacks a plain pointer to the effect, so the effect has to outlive the controls.
void EffectCellPattern::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  const bool enabled = p_channelMask != 0;
  EffectCellPattern* self = this;
  const Function<void(Control*)> changed = panelChangedCallback(this);
  const std::string prefix = tooltipPrefix();
  auto key = [&prefix](const char* p_name) { return prefix + p_name; };

  // 1. The projection drawer: 3D, UV and Tri-Planar.
  addEnabledProjectionDrawer(*this, *outer, 7, enabled);

  // 2. "Material Properties": the per-channel gradients.
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, p_channelMask, changed);

  // 3. "<name> Settings".
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  addExponentSlider(*settings, "Intensity", key("intensity").c_str(), &intensity, 0.0f, 16.0f, 4.0f, changed);
  // Acts when button and effect disagree, so a callback that repeats the current state doesn't
  // flip it back.
  addInvertToggle(*settings, key("invert").c_str(), invert, Function<void(Button*)>([self](Button* p_button) {
    if (static_cast<ToggleButton*>(p_button)->isOn() != self->invert) self->toggleInvert();
  }));
  settings->add(nullptr);
  // A scale typed past the slider's ends is held to them, as the layer draws and stores it.
  settings->addIntSliderField("Scale", key("scale").c_str(), &scale, 1, kNoiseMaxScale, 6.659f,
                              Function<void(Control*)>([self, changed](Control* p_control) {
                                // Clamped before changed runs, so whatever that callback sets off
                                // already sees the held value.
                                self->scale = clampNoiseScale(self->scale);
                                changed(p_control);
                              }));
  addExponentSliderRow(*settings, "Jitter", key("jitter").c_str(), &jitter, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Smoothing", key("smoothing").c_str(), &smoothing, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Phase", key("phase").c_str(), &phase, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Warp Amount", key("warp_amount").c_str(), &warpAmount, 0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Warp Detail", key("warp_detail").c_str(), &warpDetail, 0.0f, 1.0f, 1.0f, changed);
  settings->addIntSliderField("Random Seed", "painteffect_seed_value", &seed, 0, 100, 1.0f, changed);
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip(key("reset_defaults").c_str(), false);
  // The button goes along as the sender; with null the values would change without
  // settingsChanged.
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->resetDefaults(p_button); });
  settings->add(SmartReference<Control>(reset.get()));
  settings->add(nullptr);

  // 4. Enabled exactly when channels are shown.
  for (const SmartReference<Control>& item : settings->items)
    if (item) item->setEnabled(enabled);
  if (properties) properties->setEnabled(enabled);
  settings->setEnabled(enabled);
  settings->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
