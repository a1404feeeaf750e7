/*
 * Turns the Perlin settings into per-pass numbers and shader uniforms, which the octave base asks
 * for while it draws. baseScale and passCount set up a render, then passValues and setPassUniforms
 * serve each pass. The public fields are shared by the panel, the registered parameters, the
 * hashes and the stored block, so a new setting has to be considered in all four. Two hashes
 * divide them: mathCacheKey covers what shapes the noise field, while settingsHash also takes in
 * what colours it.
 */
#include "effects/effectnoise.h"

#include <algorithm>
#include <cmath>

#include "core/serializer.h"
#include "effects/effectpasslog.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/textbox.h"
#include "gui/togglebutton.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderswitches.h"

namespace orvo {

namespace {

// Indexed by pass count minus one: one pass gives 1.0 and four give 2.0. The length is tied to the
// limit of 30 in layerMultiplier, so the two have to change together.
constexpr float kPerlinMultipliers[30] = {1.0f,   1.1f,   1.5f,   2.0f,   2.75f,  3.7f,   5.0f,   6.8f,   9.0f,   12.0f,
                                    16.0f,  21.0f,  27.5f,  38.0f,  52.0f,  70.0f,  95.0f,  125.0f, 170.0f, 220.0f,
                                    290.0f, 360.0f, 450.0f, 580.0f, 680.0f, 780.0f, 890.0f, 980.0f, 1080.0f, 1200.0f};

// Hashes the four raw bytes of the float, so values that compare equal but differ in bits, such as
// 0.0 and -0.0, give different hashes.
uint64_t hashNoiseFloat(uint64_t p_hash, float p_value) { return layerHashBytes(p_hash, &p_value, 4); }


}  // namespace

// The surface mode is set before resetDefaults, which resets the projector through
// resetKeepingMode and does not choose a mode itself. The null sender keeps settingsChanged from
// running during construction. Parameters are registered by address, so each kind and typeid has
// to match the type of its field.
EffectNoise::EffectNoise() : EffectOctaveNoise(kFragmentShader, " Cache Gen") {
  projector.surfaceMode = PROJECTOR_UV;
  resetDefaults(nullptr);
  registerParameter("projection", EffectParameterKind::Projector, typeid(Projector), &projector);
  registerParameter("gradient", EffectParameterKind::GradientMap, typeid(GradientMap), &gradients);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("unit count", EffectParameterKind::Int, typeid(int32_t), &unitCount);
  registerParameter("scale", EffectParameterKind::Float, typeid(float), &legacyScale);
  registerParameter("sampling", EffectParameterKind::Int, typeid(int32_t), &sampling);
  registerParameter("macro contrast", EffectParameterKind::Float, typeid(float), &macroContrast);
  registerParameter("micro contrast", EffectParameterKind::Float, typeid(float), &microContrast);
  registerParameter("macro warp amount", EffectParameterKind::Float, typeid(float), &macroWarpAmount);
  registerParameter("macro warp detail", EffectParameterKind::Float, typeid(float), &macroWarpDetail);
  registerParameter("micro warp amount", EffectParameterKind::Float, typeid(float), &microWarpAmount);
  registerParameter("micro warp detail", EffectParameterKind::Float, typeid(float), &microWarpDetail);
  registerParameter("seed", EffectParameterKind::Int, typeid(int32_t), &seed);
  registerParameter("noise passes", EffectParameterKind::Unsigned, typeid(uint32_t), &noisePasses);
}

EffectNoise::~EffectNoise() = default;

// The sender decides whether this is a quiet reset or a user's action: null, as in the
// constructor, only assigns the values, while a control also triggers settingsChanged, once
// everything is in place. The numbers for the float settings are repeated as fallbacks in
// deserialize.
void EffectNoise::resetDefaults(Control* p_sender) {
  invert = false;
  intensity = 1.0f;
  unitCount = 75;
  legacyScale = 1.0f;
  sampling = 0;
  macroContrast = 0.8f;
  microContrast = 0.2f;
  macroWarpAmount = 0.0f;
  macroWarpDetail = 0.5f;
  microWarpAmount = 0.0f;
  microWarpDetail = 0.5f;
  proportionalWarp = true;
  noisePasses = 1;
  seed = 0;
  resetChannelGradients(gradients, p_sender != nullptr, channelBits);
  projector.resetKeepingMode();
  if (p_sender) {
    settingsChanged();
  }
}

float EffectNoise::layerMultiplier(uint32_t p_passes) {
  // Zero has to leave before the lookup, because the unsigned 0 - 1 would index far outside the
  // table. A count of 45 is held to 30 and reads the last entry, 1200.
  if (p_passes == 0) return 0.0f;
  return kPerlinMultipliers[std::min<uint32_t>(p_passes, 30) - 1];
}

// Clamps a copy and leaves noisePasses alone, so a stored count of 250 renders as 100 passes and
// is still saved as 250.
uint32_t EffectNoise::passCount() const { return std::clamp<uint32_t>(noisePasses, 1, kMaxPasses); }

// Unlike passCount, this writes the held value back into the setting, so it is the clamped count
// that gets hashed and saved after an edit in the panel.
void EffectNoise::onNoisePassesChanged() { noisePasses = std::clamp<uint32_t>(noisePasses, 1, kMaxPasses); }

float EffectNoise::baseScale() const {
  // A stored count of 0 or less would leave no lattice; larger counts are kept.
  const float s = float(std::max<int32_t>(unitCount, 1));
  // The default count of 75 gives 37.5 here, 18.75 in 3D and Planar, and 75 in UV. A count of -4
  // is first raised to 1, which gives 0.5 here.
  if (projector.surfaceMode == PROJECTOR_TRIPLANAR) return s * 0.5f;
  if (projector.surfaceMode == PROJECTOR_3D || projector.surfaceMode == PROJECTOR_PLANAR) return s * 0.25f;
  return s;
}

void EffectNoise::toggleInvert() {
  invert = !invert;
  settingsChanged();
}

// Blends linearly from macro to micro, with t running from 0 on the first pass to 1 on the last.
// In pass 2 of 5, t is 0.5, so the default contrasts of 0.8 and 0.2 give 0.5, and a base scale of
// 75 becomes 300.
EffectNoise::PassValues EffectNoise::passValues(uint32_t p_pass, uint32_t p_count, float p_scale) const {
  PassValues v;
  // A single pass would divide by zero, so t stays 0 and only the macro settings count.
  const float t = p_count > 1 ? float(p_pass) / float(p_count - 1) : 0.0f;
  // Multiplies by two to the power of the pass index. At the panel's largest scale, 10000, pass 99
  // reaches about 6e33, which a float still holds.
  v.scale = std::ldexp(p_scale, int(p_pass));
  v.warpAmplitude = (1.0f - t) * macroWarpAmount * 10.0f + t * microWarpAmount * 10.0f;
  v.warpFrequency = (1.0f - t) * macroWarpDetail + t * microWarpDetail;
  v.contrast = (1.0f - t) * macroContrast + t * microContrast;
  v.final = p_pass + 1 == p_count;
  return v;
}

// Called by drawPass for each pass, after the pass has begun. The colouring uniforms are left out
// when writing the field, in line with mathCacheKey, which leaves out intensity and invert.
void EffectNoise::setPassUniforms(bool p_write, const PassValues& p_values) {
  const float s = p_values.scale;
  if (!p_write) {
    effectUniformFloat("uIntensity", intensity);
    effectUniformInt("uInvertEffect", invert ? 1 : 0);
    // Uses the effect's full pass count, not the count given to passValues. When a cached field is
    // read, passValues gets a count of 1 although the field may hold many octaves, and the
    // multiplier still has to match those.
    effectUniformFloat("uLayerMultiplier", layerMultiplier(passCount()));
  }
  effectUniformFloat("uScale", s);
  effectUniformInt("uSampling", sampling);
  // The wrap follows the scale of this pass on both axes, so it doubles along with the octave; the
  // next uniform turns wrapping on in UV projection only.
  effectUniformVec2("uPerlinUVWrap", s, s);
  effectUniformInt("uWrapPerlinUVs", projector.surfaceMode == PROJECTOR_UV ? 1 : 0);
  // Neighbouring seeds end up 100 apart: seed 3 is sent as 300.
  effectUniformFloat("uRandomSeedValue", float(seed) * 100.0f);
  effectUniformFloat("uWarpAmplitude", p_values.warpAmplitude);
  effectUniformFloat("uWarpFrequency", p_values.warpFrequency);
  effectUniformFloat("uWarpScale", 1.0f);
  effectUniformFloat("uNoiseContrast", p_values.contrast);
}

void EffectNoise::setGradientGray(int p_channel, bool p_gray) {
  setChannelGradientGray(gradients, p_channel, p_gray);
}

void EffectNoise::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, projector.surfaceMode == PROJECTOR_UV ? nullptr : &projector, false);
}

// A channel outside the valid range gets a hash without any gradient from this effect. A valid one
// adds only its own gradient here, after the settings that all channels share.
uint64_t EffectNoise::settingsHash(int p_channel) const {
  uint64_t hash = Effect3D::settingsHash(p_channel);
  hash = layerHashByte(hash, invert ? 1 : 0);
  hash = hashNoiseFloat(hash, intensity);
  hash = fieldHash(hash);
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  return channelGradientHash(gradients, p_channel, hash);
}

// Shared by settingsHash and mathCacheKey. A setting that alters the noise but is missing here
// would leave the cache key unchanged, and an old field could be taken for the current one. The
// raw noisePasses is hashed, so 100 and 250 give different keys although both render 100 passes.
uint64_t EffectNoise::fieldHash(uint64_t p_hash) const {
  uint64_t hash = p_hash;
  hash = hashNoiseFloat(hash, macroContrast);
  hash = hashNoiseFloat(hash, microContrast);
  hash = layerHashU32(hash, uint32_t(unitCount));
  hash = hashNoiseFloat(hash, legacyScale);
  hash = layerHashU32(hash, uint32_t(sampling));
  for (float value : {macroWarpAmount, macroWarpDetail, microWarpAmount, microWarpDetail})
    hash = hashNoiseFloat(hash, value);
  hash = layerHashByte(hash, proportionalWarp ? 1 : 0);
  hash = layerHashU32(hash, noisePasses);
  hash = layerHashU32(hash, uint32_t(seed));
  return hash;
}

uint64_t EffectNoise::mathCacheKey() const {
  // Starts from the hash for no channel, so the key does not depend on which channel is being
  // rendered.
  uint64_t hash = fieldHash(Effect3D::settingsHash(kEffectNoChannel));
  hash = layerHashByte(hash, LayerRenderSwitches::get(3) ? 1 : 0);
  // With positional data the field also depends on the linked meshes, so a change in their hash
  // has to change the key. Without a project there is nothing to add.
  if (usesPositionalData() && getProject()) hash = layerHashMix(hash, getProject()->linkedMeshesHash);
  return hash;
}

bool EffectNoise::serialize(Serializer& r_serializer) const {
  const bool ok = Effect3D::serialize(r_serializer);
  Serializer::WriteBlock block("EfPRLN", r_serializer);
  block.addBool("invert", invert);
  // The key "contrast" holds the intensity; the two noise contrasts are stored as "cntrastA" and
  // "cntrastB". Renaming a key here means renaming it in deserialize too.
  block.addFloat("contrast", intensity);
  block.addFloat("cntrastA", macroContrast);
  block.addFloat("cntrastB", microContrast);
  block.addI32("unitcnt", unitCount);
  block.addFloat("scale", legacyScale);
  block.addI32("sampling", sampling);
  block.addFloat("wrpampA", macroWarpAmount);
  block.addFloat("wrpfreqA", macroWarpDetail);
  block.addFloat("wrpampB", microWarpAmount);
  block.addFloat("wrpfreqB", microWarpDetail);
  block.addBool("propwarp", proportionalWarp);
  block.addU32("passes", noisePasses);
  block.addI32("seed", seed);
  const bool written = block.finish();
  // The gradients come first in the expression so that they are written even if an earlier block
  // failed; the result is true only if all three parts succeeded.
  return writeChannelGradients(gradients, r_serializer, channelBits) && written && ok;
}

bool EffectNoise::deserialize(Serializer& r_serializer) {
  const bool found = Effect3D::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Switched on just for the block lookup and restored before the result is tested, so the
  // caller's setting survives on both paths.
  r_serializer.rewindOnMiss = true;
  {
    Serializer::ReadBlock block("EfPRLN", r_serializer);
    r_serializer.rewindOnMiss = rewind;
    // Without the block the noise settings and gradients are left unread, and the base's result is
    // passed on.
    if (!block.found()) return found;
    block.readBlockBool("invert", &invert);
    block.readBlockFloat("contrast", &intensity);
    block.readBlockFloat("cntrastA", &macroContrast);
    block.readBlockFloat("cntrastB", &microContrast);
    block.readBlockI32("unitcnt", &unitCount);
    block.readBlockFloat("scale", &legacyScale);
    block.readBlockI32("sampling", &sampling);
    block.readBlockFloat("wrpampA", &macroWarpAmount);
    block.readBlockFloat("wrpfreqA", &macroWarpDetail);
    block.readBlockFloat("wrpampB", &microWarpAmount);
    block.readBlockFloat("wrpfreqB", &microWarpDetail);
    block.readBlockBool("propwarp", &proportionalWarp);
    block.readBlockU32("passes", &noisePasses);
    block.readBlockI32("seed", &seed);
  }
  // The stored pass count and unit count are kept; the render holds them to what it can draw.
  // Floats that are not finite would poison every texel.
  intensity = finiteOr(intensity, 1.0f);
  // These fallbacks equal the values in resetDefaults, so a damaged number loads as its default.
  legacyScale = finiteOr(legacyScale, 1.0f);
  macroContrast = finiteOr(macroContrast, 0.8f);
  microContrast = finiteOr(microContrast, 0.2f);
  macroWarpAmount = finiteOr(macroWarpAmount, 0.0f);
  macroWarpDetail = finiteOr(macroWarpDetail, 0.5f);
  microWarpAmount = finiteOr(microWarpAmount, 0.0f);
  microWarpDetail = finiteOr(microWarpDetail, 0.5f);
  // Read once the block above has gone out of scope, in the order serialize wrote them.
  readChannelGradients(gradients, r_serializer);
  // Overrides whatever "propwarp" held, so the hash and the next save see true after a load.
  proportionalWarp = true;
  return found;
}

// Does nothing unless the parent is an AutoWindow. The controls hold pointers to this effect's
// fields and their callbacks capture the effect itself, so it has to outlive the panel.
void EffectNoise::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  const bool enabled = p_channelMask != 0;
  EffectNoise* self = this;
  const Function<void(Control*)> changed = panelChangedCallback(this);

  // 1. The projection drawer: UV, Tri-Planar and 3D.
  addEnabledProjectionDrawer(*this, *outer, 1 | 2 | 4, enabled);

  // 2. "Material Properties": the per-channel gradients.
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, p_channelMask, changed);

  // 3. "Perlin Settings".
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  addExponentSlider(*settings, "Intensity", "painteffect_perlin_intensity", &intensity, 0.0f, 16.0f, 4.0f, changed);
  // Toggles only when the button and the field disagree, so a click that finds them already equal
  // changes nothing.
  addInvertToggle(*settings, "painteffect_perlin_invert", invert, Function<void(Button*)>([self](Button* p_button) {
    if (static_cast<ToggleButton*>(p_button)->isOn() != self->invert) self->toggleInvert();
  }));
  settings->add(nullptr);
  settings->addIntSliderField("Scale", "painteffect_perlin_scale", &unitCount, 1, 10000, 6.659f, changed);
  addExponentSliderRow(*settings, "Macro Contrast", "painteffect_perlin_macro_contrast", &macroContrast, 0.0f, 4.0f,
                       1.0f, changed);
  addExponentSliderRow(*settings, "Micro Contrast", "painteffect_perlin_micro_contrast", &microContrast, 0.0f, 4.0f,
                       1.0f, changed);
  addExponentSliderRow(*settings, "Macro Warp Amount", "painteffect_perlin_macro_warp_amount", &macroWarpAmount, 0.0f,
                       1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Macro Warp Detail", "painteffect_perlin_macro_warp_detail", &macroWarpDetail, 0.0f,
                       1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Micro Warp Amount", "painteffect_perlin_micro_warp_amount", &microWarpAmount, 0.0f,
                       1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Micro Warp Detail", "painteffect_perlin_micro_warp_detail", &microWarpDetail, 0.0f,
                       1.0f, 1.0f, changed);
  SmartReference<ListBox> samplingList(new ListBox);
  samplingList->addLabel("Smooth");
  samplingList->addLabel("Hard");
  // The list is bound straight to the stored number that also goes to uSampling, so the order of
  // the labels matters.
  samplingList->bindInt(&sampling);
  samplingList->setTooltip("painteffect_perlin_sampling", false);
  samplingList->onChange = changed;
  settings->add(SmartReference<Control>(samplingList.get()));
  settings->addStretchSpace();
  // Noise passes: 0 becomes 1 and counts above 100 become 100, whichever control set them.
  auto passesChanged = Function<void(Control*)>([self, changed](Control* p_control) {
    // Clamping goes first, so the shared callback already finds the count in range.
    self->onNoisePassesChanged();
    changed(p_control);
  });
  SmartReference<Spinner> spinner(new Spinner("Noise Passes"));
  spinner->bindUnsigned(&noisePasses);
  spinner->setStep(1.0f);
  spinner->changeCallback = passesChanged;
  spinner->setTooltip("painteffect_perlin_noisepasses", false);
  settings->add(SmartReference<Control>(spinner.get()));
  SmartReference<TextBox> passesBox(new TextBox);
  passesBox->bindUnsigned(&noisePasses);
  passesBox->onChange = passesChanged;
  passesBox->setTooltip("painteffect_perlin_noisepasses", false);
  settings->add(SmartReference<Control>(passesBox.get()));
  settings->add(nullptr);
  settings->addIntSliderField("Random Seed", "painteffect_seed_value", &seed, 0, 100, 1.0f, changed);
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip("painteffect_perlin_reset_defaults", false);
  // Passing the button on makes the sender non-null, so this reset also announces the change.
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
