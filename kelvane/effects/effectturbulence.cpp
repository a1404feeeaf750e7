/*
 * Keeps the turbulence settings and turns them into the uniforms of a run of noise passes. The
 * settings fields are the shared state: resetDefaults, deserialize and the panel's controls write
 * them, while the hashes, serialize and the pass methods read them. For one pass, passCount and
 * workingScale give the count and starting scale, passValues derives that pass's scale, warp and
 * contrast, and setPassUniforms uploads the result. A new setting has to be added to
 * resetDefaults, settingsHash, serialize and deserialize together, and to mathCacheKey as well if
 * it shapes the field.
 */
#include "effects/effectturbulence.h"

#include <algorithm>
#include <cmath>

#include "core/serializer.h"
#include "effects/effectpasslog.h"
#include "effects/materialproperties.h"
#include "effects/noiseeffectsupport.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/textbox.h"
#include "gui/togglebutton.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderswitches.h"

namespace orvo {

namespace {

// Indexed by pass count minus one. layerMultiplier holds its index with the literal 30, so the
// table and that literal must change together.
constexpr float kMultipliers[30] = {1.0f,  1.05f, 1.1f,  1.2f,  1.35f, 1.7f,  2.1f,   2.6f,   3.4f,   4.4f,
                                    5.6f,  7.0f,  8.6f,  10.0f, 12.0f, 14.0f, 17.0f,  21.0f,  25.0f,  35.0f,
                                    45.0f, 55.0f, 65.0f, 75.0f, 90.0f, 120.0f, 150.0f, 200.0f, 300.0f, 500.0f};

// Feeds the float's four bytes to the hash, not its numeric value, so 0.0 and -0.0 count as
// different settings.
uint64_t hashTurbulenceFloat(uint64_t p_hash, float p_value) { return layerHashBytes(p_hash, &p_value, 4); }


}  // namespace

// The registrations pair a name with the field's address and its type, so changing a field's type
// means changing the kind and typeid on the same line. legacyScale and proportionalWarp are hashed
// and stored but not registered.
EffectTurbulence::EffectTurbulence() : EffectOctaveNoise(kFragmentShader, "Cache Gen") {
  // resetDefaults ends with resetKeepingMode, which leaves the mode alone, so the 3D default has
  // to be set here.
  projector.surfaceMode = PROJECTOR_3D;
  resetDefaults(nullptr);
  registerParameter("projection", EffectParameterKind::Projector, typeid(Projector), &projector);
  registerParameter("material properties", EffectParameterKind::GradientMap, typeid(GradientMap), &gradients);
  registerParameter("invert", EffectParameterKind::Bool, typeid(bool), &invert);
  registerParameter("intensity", EffectParameterKind::Float, typeid(float), &intensity);
  registerParameter("scale", EffectParameterKind::Int, typeid(int32_t), &scale);
  registerParameter("frequency", EffectParameterKind::Float, typeid(float), &frequency);
  registerParameter("amplitude", EffectParameterKind::Float, typeid(float), &amplitude);
  registerParameter("macro contrast", EffectParameterKind::Float, typeid(float), &macroContrast);
  registerParameter("micro contrast", EffectParameterKind::Float, typeid(float), &microContrast);
  registerParameter("macro warp amount", EffectParameterKind::Float, typeid(float), &macroWarpAmount);
  registerParameter("macro warp detail", EffectParameterKind::Float, typeid(float), &macroWarpDetail);
  registerParameter("micro warp amount", EffectParameterKind::Float, typeid(float), &microWarpAmount);
  registerParameter("micro warp detail", EffectParameterKind::Float, typeid(float), &microWarpDetail);
  registerParameter("noise passes", EffectParameterKind::Unsigned, typeid(uint32_t), &noisePasses);
  registerParameter("seed", EffectParameterKind::Int, typeid(int32_t), &seed);
}

EffectTurbulence::~EffectTurbulence() = default;

// The constructor passes null, which skips both the preview refresh and the change notification,
// as no panel exists yet. The fallbacks in deserialize repeat several of these numbers and should
// be kept equal to them.
void EffectTurbulence::resetDefaults(Control* p_sender) {
  legacyScale = 1.0f;
  frequency = 1.0f;
  amplitude = 10.0f;
  macroContrast = 0.8f;
  microContrast = 0.2f;
  invert = false;
  intensity = 1.0f;
  scale = 75;
  macroWarpAmount = 0.0f;
  macroWarpDetail = 0.5f;
  microWarpAmount = 0.0f;
  microWarpDetail = 0.5f;
  proportionalWarp = true;
  seed = 0;
  noisePasses = 3;
  resetChannelGradients(gradients, p_sender != nullptr, channelBits);
  projector.resetKeepingMode();
  if (p_sender) {
    settingsChanged();
  }
}

// Three passes read entry 2 and give 1.1, 30 passes give 500, and 45 passes also give 500. Zero is
// answered first because the index would otherwise wrap around below zero.
float EffectTurbulence::layerMultiplier(uint32_t p_passes) {
  if (p_passes == 0) return 0.0f;
  return kMultipliers[std::min<uint32_t>(p_passes, 30) - 1];
}

uint32_t EffectTurbulence::passCount() const { return std::clamp<uint32_t>(noisePasses, 1, kMaxPasses); }

void EffectTurbulence::toggleInvert() {
  invert = !invert;
  settingsChanged();
}

// With three passes from scale 75, t is 0, 0.5 and 1, and the scales are 75, 150 and 300. The
// default contrasts 0.8 and 0.2 then give 0.8, 0.5 and 0.2.
EffectTurbulence::PassValues EffectTurbulence::passValues(uint32_t p_pass, uint32_t p_count, float p_scale) const {
  PassValues v;
  // A single pass takes t as 0, which avoids dividing by zero and means that only the macro
  // settings have an effect.
  const float t = p_count > 1 ? float(p_pass) / float(p_count - 1) : 0.0f;
  // ldexp multiplies by a power of two directly, so even pass 99 needs no integer shift that would
  // overflow.
  v.scale = std::ldexp(p_scale, int(p_pass));
  v.warpAmplitude = (1.0f - t) * macroWarpAmount + t * microWarpAmount;
  // The detail settings are multiplied by 10 on their way to the shader: the default 0.5 becomes a
  // frequency of 5.
  v.warpFrequency = (1.0f - t) * macroWarpDetail * 10.0f + t * microWarpDetail * 10.0f;
  v.contrast = (1.0f - t) * macroContrast + t * microContrast;
  v.final = p_pass + 1 == p_count;
  return v;
}

// The scale is clamped on each read, because code that writes the public field directly does not
// pass through the clamps in the panel or in deserialize.
float EffectTurbulence::workingScale() const {
  return noiseWorkingScale(clampNoiseScale(scale), projector.surfaceMode);
}

void EffectTurbulence::setPassUniforms(bool p_write, const PassValues& p_values) {
  const float s = p_values.scale;
  effectUniformInt("uInvertEffect", invert ? 1 : 0);
  effectUniformFloat(p_write ? "uContrast" : "uIntensity", intensity);
  effectUniformFloat("uScale", s);
  effectUniformVec2("uPerlinUVWrap", s, s);
  effectUniformInt("uWrapPerlinUVs", 0);
  // Uses the clamped passCount, not the raw field, so the multiplier matches the number of passes
  // run: a noisePasses of 250 counts as 100 and gives 500.
  effectUniformFloat("uLayerMultiplier", layerMultiplier(passCount()));
  // Neighbouring seeds end up 100 apart in the shader: seed 7 is sent as 700.
  effectUniformFloat("uRandomSeedValue", float(seed) * 100.0f);
  effectUniformFloat("uWarpAmplitude", p_values.warpAmplitude);
  effectUniformFloat("uWarpFrequency", p_values.warpFrequency);
  // Without proportional warp the factor shrinks as the pass scale grows, for example 1/150 at
  // scale 150. With it the factor stays 1 on every pass.
  effectUniformFloat("uWarpScale", proportionalWarp ? 1.0f : 1.0f / s);
  effectUniformFloat("uNoiseFrequency", frequency);
  effectUniformFloat("uNoiseAmplitude", amplitude);
  effectUniformFloat("uNoiseContrast", p_values.contrast);
}

void EffectTurbulence::setGradientGray(int p_channel, bool p_gray) {
  setChannelGradientGray(gradients, p_channel, p_gray);
}

void EffectTurbulence::collectTools(std::vector<EffectToolRequest>& r_tools) {
  collectToolsFor(r_tools, projector.surfaceMode == PROJECTOR_UV ? nullptr : &projector, false);
}

// Covers the settings for one channel, with intensity and the channel's gradient included. The
// values are chained, so their order is part of the result, and reordering them changes the hash
// of unchanged settings.
uint64_t EffectTurbulence::settingsHash(int p_channel) const {
  uint64_t hash = Effect3D::settingsHash(p_channel);
  hash = layerHashByte(hash, invert ? 1 : 0);
  hash = hashTurbulenceFloat(hash, intensity);
  hash = hashTurbulenceFloat(hash, legacyScale);
  hash = layerHashU32(hash, uint32_t(scale));
  hash = layerHashU32(hash, noisePasses);
  for (float value : {frequency, amplitude, macroContrast, microContrast, macroWarpAmount, macroWarpDetail,
                      microWarpAmount, microWarpDetail})
    hash = hashTurbulenceFloat(hash, value);
  hash = layerHashByte(hash, proportionalWarp ? 1 : 0);
  hash = layerHashU32(hash, uint32_t(seed));
  // A channel outside the range, such as kEffectNoChannel if it lies there, has no gradient to
  // add, so the hash then covers the shared settings alone.
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  return channelGradientHash(gradients, p_channel, hash);
}

// Passes kEffectNoChannel to the base hash so that the key does not depend on a channel and one
// cached field can serve them all. A setting that alters the field but is left out here would let
// an outdated cache be reused.
uint64_t EffectTurbulence::mathCacheKey() const {
  uint64_t hash = Effect3D::settingsHash(kEffectNoChannel);
  hash = layerHashByte(hash, invert ? 1 : 0);
  hash = hashTurbulenceFloat(hash, legacyScale);
  hash = layerHashU32(hash, uint32_t(scale));
  hash = layerHashU32(hash, noisePasses);
  for (float value : {frequency, amplitude, macroContrast, microContrast, macroWarpAmount, macroWarpDetail,
                      microWarpAmount, microWarpDetail})
    hash = hashTurbulenceFloat(hash, value);
  hash = layerHashByte(hash, proportionalWarp ? 1 : 0);
  hash = layerHashU32(hash, uint32_t(seed));
  // A positional projection samples the meshes, so a change in the linked meshes has to change the
  // key even when no setting did.
  if (usesPositionalData() && getProject()) hash = layerHashMix(hash, getProject()->linkedMeshesHash);
  return hash;
}

// The labels differ from the field names: "contrast" holds intensity, "scale" holds legacyScale
// and "unitcnt" holds scale. deserialize must use the same labels, and renaming one would lose
// that value in existing files.
bool EffectTurbulence::serialize(Serializer& r_serializer) const {
  const bool ok = Effect3D::serialize(r_serializer);
  Serializer::WriteBlock block("EfTURB", r_serializer);
  block.addBool("briteinv", invert);
  block.addFloat("contrast", intensity);
  block.addFloat("scale", legacyScale);
  block.addI32("unitcnt", scale);
  block.addU32("passes", noisePasses);
  block.addFloat("tfreq", frequency);
  block.addFloat("tampl", amplitude);
  block.addFloat("tcntA", macroContrast);
  block.addFloat("tcntB", microContrast);
  block.addFloat("wrpampA", macroWarpAmount);
  block.addFloat("wrpfreqA", macroWarpDetail);
  block.addFloat("wrpampB", microWarpAmount);
  block.addFloat("wrpfreqB", microWarpDetail);
  block.addBool("propwarp", proportionalWarp);
  block.addI32("seed", seed);
  const bool written = block.finish();
  // The gradients are written first in this expression, so an earlier failure does not skip them
  // and is still reported in the result.
  return writeChannelGradients(gradients, r_serializer, channelBits) && written && ok;
}

// Returns whether the base data was found; a missing "EfTURB" block does not change that result.
// In that case the method leaves before the clamps and the gradients, and the turbulence settings
// keep their present values.
bool EffectTurbulence::deserialize(Serializer& r_serializer) {
  const bool found = Effect3D::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Rewinding on a miss is switched on only while the block is looked up, so a file without it
  // leaves the read position for whatever comes next. The caller's own setting is put back at
  // once, before the early return can skip it.
  r_serializer.rewindOnMiss = true;
  {
    Serializer::ReadBlock block("EfTURB", r_serializer);
    r_serializer.rewindOnMiss = rewind;
    if (!block.found()) return found;
    block.readBlockBool("briteinv", &invert);
    block.readBlockFloat("contrast", &intensity);
    block.readBlockFloat("scale", &legacyScale);
    block.readBlockI32("unitcnt", &scale);
    block.readBlockU32("passes", &noisePasses);
    block.readBlockFloat("tfreq", &frequency);
    block.readBlockFloat("tampl", &amplitude);
    block.readBlockFloat("tcntA", &macroContrast);
    block.readBlockFloat("tcntB", &microContrast);
    block.readBlockFloat("wrpampA", &macroWarpAmount);
    block.readBlockFloat("wrpfreqA", &macroWarpDetail);
    block.readBlockFloat("wrpampB", &microWarpAmount);
    block.readBlockFloat("wrpfreqB", &microWarpDetail);
    block.readBlockBool("propwarp", &proportionalWarp);
    block.readBlockI32("seed", &seed);
  }
  // What a file holds beyond the panel's ranges would divide by zero, loop without bound or
  // poison every texel.
  noisePasses = std::clamp<uint32_t>(noisePasses, 1, kMaxPasses);
  scale = clampNoiseScale(scale);
  // Only values that are not finite are replaced here, each with its default. A finite value
  // beyond the slider's range is kept, so an intensity of 20 survives loading although the slider
  // ends at 16.
  intensity = finiteOr(intensity, 1.0f);
  legacyScale = finiteOr(legacyScale, 1.0f);
  frequency = finiteOr(frequency, 1.0f);
  amplitude = finiteOr(amplitude, 10.0f);
  macroContrast = finiteOr(macroContrast, 0.8f);
  microContrast = finiteOr(microContrast, 0.2f);
  macroWarpAmount = finiteOr(macroWarpAmount, 0.0f);
  macroWarpDetail = finiteOr(macroWarpDetail, 0.5f);
  microWarpAmount = finiteOr(microWarpAmount, 0.0f);
  microWarpDetail = finiteOr(microWarpDetail, 0.5f);
  // Must follow the scope above, which ends the "EfTURB" block before "GradMap" is opened, in the
  // order serialize wrote them.
  readChannelGradients(gradients, r_serializer);
  // Overrides the "propwarp" value just read, so a loaded effect warps proportionally and
  // uWarpScale is 1.
  proportionalWarp = true;
  return found;
}

// A null parent or one that is not an AutoWindow adds nothing. The controls bind to this effect's
// fields and their callbacks hold a plain pointer to it, so the effect must outlive them.
void EffectTurbulence::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  const bool enabled = p_channelMask != 0;
  EffectTurbulence* self = this;
  const Function<void(Control*)> changed = panelChangedCallback(this);

  // 1. The projection drawer: 3D only.
  addEnabledProjectionDrawer(*this, *outer, 4, enabled);

  // 2. "Material Properties": the per-channel gradients.
  SmartReference<AutoWindow> properties = placeMaterialProperties(gradients, outer, p_channelMask, changed);

  // 3. "Turbulence Settings".
  SmartReference<AutoWindow> settings = createSettingsWindow(outer, p_channelMask);
  addExponentSlider(*settings, "Intensity", "painteffect_turbulence_intensity", &intensity, 0.0f, 16.0f, 4.0f, changed);
  addInvertToggle(*settings, "painteffect_turbulence_invert", invert, Function<void(Button*)>([self](Button* p_button) {
    // Toggles only when the button and the field disagree, so a callback that arrives with both
    // already equal neither flips the setting back nor causes a redraw.
    if (static_cast<ToggleButton*>(p_button)->isOn() != self->invert) self->toggleInvert();
  }));
  settings->add(nullptr);
  // A scale typed past the slider's ends is held to them, as the layer draws and stores it.
  settings->addIntSliderField("Scale", "painteffect_turbulence_scale", &scale, 1, kNoiseMaxScale, 6.659f,
                              Function<void(Control*)>([self, changed](Control* p_control) {
                                // Clamped before changed runs, so whatever reacts to the change
                                // sees the value that will be drawn.
                                self->scale = clampNoiseScale(self->scale);
                                changed(p_control);
                              }));
  addExponentSliderRow(*settings, "Frequency", "painteffect_turbulence_frequency", &frequency, 0.0f, 4.0f, 2.0f,
                       changed);
  addExponentSliderRow(*settings, "Amplitude", "painteffect_turbulence_amplitude", &amplitude, 0.0f, 50.0f, 1.0f,
                       changed);
  addExponentSliderRow(*settings, "Macro Contrast", "painteffect_turbulence_macro_contrast", &macroContrast, 0.0f, 4.0f,
                       1.0f, changed);
  addExponentSliderRow(*settings, "Micro Contrast", "painteffect_turbulence_micro_contrast", &microContrast, 0.0f, 4.0f,
                       1.0f, changed);
  addExponentSliderRow(*settings, "Macro Warp Amount", "painteffect_turbulence_macro_warp_amount", &macroWarpAmount,
                       0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Macro Warp Detail", "painteffect_turbulence_macro_warp_detail", &macroWarpDetail,
                       0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Micro Warp Amount", "painteffect_turbulence_micro_warp_amount", &microWarpAmount,
                       0.0f, 1.0f, 1.0f, changed);
  addExponentSliderRow(*settings, "Micro Warp Detail", "painteffect_turbulence_micro_warp_detail", &microWarpDetail,
                       0.0f, 1.0f, 1.0f, changed);
  // Noise passes: 0 becomes 1 and counts above 100 become 100, whichever control set them.
  auto passesChanged = Function<void(Control*)>([self, changed](Control* p_control) {
    // The spinner and the text box edit the same field and share this callback. The clamp comes
    // before the notification, so no redraw starts with zero passes.
    self->noisePasses = std::clamp<uint32_t>(self->noisePasses, 1, kMaxPasses);
    changed(p_control);
  });
  SmartReference<Spinner> spinner(new Spinner("Noise Passes"));
  spinner->bindUnsigned(&noisePasses);
  spinner->setStep(1.0f);
  spinner->changeCallback = passesChanged;
  spinner->setTooltip("painteffect_turbulence_noise_passes", false);
  settings->add(SmartReference<Control>(spinner.get()));
  SmartReference<TextBox> passesBox(new TextBox);
  passesBox->bindUnsigned(&noisePasses);
  passesBox->onChange = passesChanged;
  passesBox->setTooltip("painteffect_turbulence_noise_passes", false);
  settings->add(SmartReference<Control>(passesBox.get()));
  settings->add(nullptr);
  settings->addIntSliderField("Random Seed", "painteffect_seed_value", &seed, 0, 100, 1.0f, changed);
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip("painteffect_turbulence_reset_defaults", false);
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->resetDefaults(p_button); });
  settings->add(SmartReference<Control>(reset.get()));
  settings->add(nullptr);

  // 4. Enabled exactly when channels are shown.
  for (const SmartReference<Control>& item : settings->items)
    if (item) item->setEnabled(enabled);
  // The properties window can be null, unlike the settings window, which has already been used
  // above without a test.
  if (properties) properties->setEnabled(enabled);
  settings->setEnabled(enabled);
  settings->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
