/*
 * Remaps channel values through black, gamma and white input points and an output range. Each
 * channel holds a row of level records: entry 0 is applied first and feeds entries 1 to 3, while
 * entry 4 works on the raw input. The same formula exists in two forms, evaluated here for lookup
 * values and packed as shader uniforms, and the two must stay in step. Panel widgets are bound
 * directly to the selected record; their handlers correct it, report the change and bind again.
 * Loading fills the records and then rebuilds the tables.
 */
#include "effects/effectlevels.h"

#include <algorithm>
#include <cmath>

#include "core/serializer.h"
#include "cpr/render.h"
#include "gui/autoframe.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/multislider.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layerhash.h"

namespace orvo {

EffectLevels::EffectLevels() {
  channelBits &= ~2u;
  registerParameter("level", EffectParameterKind::Levels, typeid(LevelData[kEffectChannels][kEntries]), levels);
  // The tables are built in this constructor body because virtual calls made from the base
  // constructor would not yet reach this class.
  buildAllLUTs();
}

float EffectLevels::levelValue(const LevelData& p_level, float p_value) {
  const float lo = std::min(p_level.black, p_level.white);
  // Taking the smaller point as the low end makes swapped points act like ordered ones. The
  // minimum span avoids a division by zero: with both points at 0.5 the result is a steep step
  // from 0.5 to 0.501.
  const float span = std::max(std::max(p_level.black, p_level.white) - lo, 0.001f);
  const float t = std::clamp((p_value - lo) / span, 0.0f, 1.0f);
  const float e = std::pow(t, 1.0f / std::max(p_level.gamma, 0.01f));
  return (1.0f - e) * p_level.outBlack + e * p_level.outWhite;
}

// Two straight pieces meet at gamma 1 in the middle: handle 0 gives 10, 0.25 gives 5.5, 0.5 gives
// 1, 0.75 gives 0.505 and 1 gives 0.01. Moving the handle towards black therefore raises gamma.
float EffectLevels::gammaFromHandle(float p_gammaT) {
  if (p_gammaT < 0.5f) return (1.0f - 2.0f * p_gammaT) * 10.0f + 2.0f * p_gammaT;
  const float u = 2.0f * p_gammaT - 1.0f;
  return 0.01f * u + (1.0f - u);
}

// The inverse of gammaFromHandle: 5.5 gives (1 - 4.5 / 9) * 0.5 = 0.25, and 0.505 gives 0.75.
// Gamma is limited first, so 20 counts as 10 and lands at 0, and a value that is not finite lands
// at 0.5.
float EffectLevels::handleFromGamma(float p_gamma) {
  const float gamma = std::clamp(std::isfinite(p_gamma) ? p_gamma : 1.0f, 0.01f, 10.0f);
  if (gamma >= 1.0f) return (1.0f - (gamma - 1.0f) / 9.0f) * 0.5f;
  return (1.0f - (gamma - 0.01f) / 0.99f) * 0.5f + 0.5f;
}

std::array<float, 4> EffectLevels::lutValue(int p_channel, float p_x) const {
  // A channel out of range passes the input through unchanged.
  if (p_channel < 0 || p_channel >= kEffectChannels) return {p_x, p_x, p_x, p_x};
  const LevelData* l = levels[p_channel];
  const float m = levelValue(l[0], p_x);
  // The first three components are chained after entry 0, but the fourth skips it. If entry 0
  // halves its output and the rest map straight through, an input of 1 gives 0.5, 0.5, 0.5 and 1.
  return {levelValue(l[1], m), levelValue(l[2], m), levelValue(l[3], m), levelValue(l[4], p_x)};
}

// Uploads the channel's records as two vec4 arrays, with the divisions done once here. Black 0.2,
// white 0.8 and gamma 2 pack as 0.2, 1.667, 0.5 and 0. The clamp of t to 0..1 is not part of the
// data, so the code reading it has to apply it. For a channel out of range nothing is set.
void EffectLevels::bindBetweenEntries(int p_channel) const {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  float input[kEntries * 4], output[kEntries * 4];
  for (int k = 0; k < kEntries; ++k) {
    const LevelData& l = levels[p_channel][k];
    // As levelValue: low point, span, exponent and output range.
    const float lo = std::min(l.black, l.white);
    const float span = std::max(std::max(l.black, l.white) - lo, 0.001f);
    input[k * 4 + 0] = lo;
    input[k * 4 + 1] = 1.0f / span;
    input[k * 4 + 2] = 1.0f / std::max(l.gamma, 0.01f);
    input[k * 4 + 3] = 0.0f;
    output[k * 4 + 0] = l.outBlack;
    // Stored as a difference: outBlack + e * difference equals the blend at the end of levelValue.
    output[k * 4 + 1] = l.outWhite - l.outBlack;
    output[k * 4 + 2] = output[k * 4 + 3] = 0.0f;
  }
  cpr::Render::setVec4Array("uLevelsInput", input, kEntries);
  cpr::Render::setVec4Array("uLevelsOutput", output, kEntries);
}

AutoWindow* EffectLevels::placeChannelSettings(AutoWindow* p_parent, int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return nullptr;
  Controls& set = controls[p_channel];
  SmartReference<MultiSlider> input(new MultiSlider("Input Range"));
  SmartReference<MultiSlider> output(new MultiSlider("Output Range"));
  set.input = input.get();
  set.output = output.get();
  AutoWindow* window = EffectColorLUT::placeChannelSettings(p_parent, p_channel);
  if (!window) return nullptr;
  if (AutoFrame* frame = panels[p_channel].histogramFrame) {
    frame->aspect = 0.5f;
    frame->minHeight = frame->maxHeight = 64.0f;
    frame->marginLeft = frame->marginRight = 8.0f;
  }
  input->confineInner = true;
  input->addKnob("black", 0.0f);
  // The middle position stands for gamma 1 in gammaFromHandle.
  input->addKnob("gamma", 0.5f);
  input->addKnob("white", 1.0f);
  input->setRange(0.0f, 1.0f);
  window->add(SmartReference<Control>(input.get()));
  window->add(nullptr);
  // Addresses of the Controls members, so that the loop can record each new box where
  // bindLevelControls looks for it.
  TextBox** boxes[] = {&set.black, &set.gamma, &set.white};
  for (TextBox** box : boxes) {
    SmartReference<TextBox> made(new TextBox);
    *box = made.get();
    window->add(SmartReference<Control>(made.get()));
    window->addStretchSpace();
  }
  window->add(nullptr);
  // The strip between the two sliders: the value ramp the ranges map.
  SmartReference<AutoFrame> strip(new AutoFrame);
  strip->minWidth = 8.0f;
  strip->minHeight = strip->maxHeight = 8.0f;
  strip->stretchX = true;
  strip->fillX = strip->fillY = true;
  strip->marginLeft = strip->marginRight = 8.0f;
  SmartReference<ImageBox> ramp(new ImageBox);
  ramp->setDrawFrame(false);
  cpr::TextureDesc rampDesc;
  rampDesc.sRGB = 1;
  rampDesc.sampler.wrap[0] = rampDesc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  // If the image cannot be loaded, the strip is still placed, only without a texture.
  if (SmartReference<TextureResource> image = loadControlImage("levelsgradient.tga", rampDesc))
    ramp->setTexture(std::move(image));
  strip->addChild(SmartReference<Control>(ramp.get()));
  window->add(SmartReference<Control>(strip.get()));
  window->add(nullptr);
  output->addKnob("black", 0.0f);
  output->addKnob("white", 1.0f);
  output->setRange(0.0f, 1.0f);
  window->add(SmartReference<Control>(output.get()));
  window->add(nullptr);
  SmartReference<TextBox> outBlack(new TextBox), outWhite(new TextBox);
  set.outBlack = outBlack.get();
  set.outWhite = outWhite.get();
  window->add(SmartReference<Control>(outBlack.get()));
  window->addStretchSpace();
  window->add(SmartReference<Control>(outWhite.get()));
  window->add(nullptr);
  window->requestLayout();
  // Binding comes last because it needs the knobs added and the boxes recorded.
  bindLevelControls(selectedEntry(p_channel), p_channel);
  return window;
}

void EffectLevels::bindLevelControls(int p_entry, int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  // An entry out of range falls back to entry 0.
  const int k = p_entry >= 0 && p_entry < kEntries ? p_entry : 0;
  const int c = p_channel;
  LevelData& L = levels[c][k];
  Controls& set = controls[c];
  EffectLevels* self = this;
  // Builds a widget's change handler. The rule corrects the record first, so settingsChanged works
  // on valid values; binding again then refreshes the other widgets, since one edit can alter a
  // field shown elsewhere. Channel and entry are captured by value, so the handler stays with the
  // record it was made for.
  auto after = [self, c](void (*p_rule)(LevelData&), int p_k) {
    return Function<void(Control*)>([self, c, p_rule, p_k](Control*) {
      p_rule(self->levels[c][p_k]);
      self->settingsChanged(c);
      self->bindLevelControls(p_k, c);
    });
  };
  // The point being moved gives way, never its partner: with white at 0.8, a black of 0.9 is
  // stored as 0.8. The white and output rules work the same way.
  void (*blackRule)(LevelData&) = [](LevelData& l) { l.black = std::min(l.black, l.white); };
  void (*whiteRule)(LevelData&) = [](LevelData& l) { l.white = std::max(l.white, l.black); };
  // Gamma is kept twice, as the value and as the handle position. The knob edits gammaT and
  // derives gamma; the box edits gamma and derives gammaT. A typed 20 becomes gamma 10 and handle
  // 0.
  void (*knobRule)(LevelData&) = [](LevelData& l) { l.gamma = gammaFromHandle(l.gammaT); };
  void (*boxRule)(LevelData&) = [](LevelData& l) {
    l.gamma = std::clamp(std::isfinite(l.gamma) ? l.gamma : 1.0f, 0.01f, 10.0f);
    l.gammaT = handleFromGamma(l.gamma);
  };
  void (*outBlackRule)(LevelData&) = [](LevelData& l) { l.outBlack = std::min(l.outBlack, l.outWhite); };
  void (*outWhiteRule)(LevelData&) = [](LevelData& l) { l.outWhite = std::max(l.outWhite, l.outBlack); };
  struct Knob {
    MultiSlider* slider;
    const char* label;
    float* value;
    const char* tooltip;
    void (*rule)(LevelData&);
  };
  const Knob knobs[] = {{set.input, "black", &L.black, "painteffect_levels_color_black", blackRule},
                        {set.input, "gamma", &L.gammaT, "painteffect_levels_color_gamma", knobRule},
                        {set.input, "white", &L.white, "painteffect_levels_color_white", whiteRule},
                        {set.output, "black", &L.outBlack, "painteffect_levels_output_black", outBlackRule},
                        {set.output, "white", &L.outWhite, "painteffect_levels_output_white", outWhiteRule}};
  for (const Knob& knob : knobs) {
    // Controls that have not been placed are null and are skipped, here and for the boxes below.
    if (!knob.slider) continue;
    knob.slider->bindKnob(knob.label, knob.value);
    knob.slider->setKnobTooltip(knob.label, knob.tooltip);
    if (Slider* s = knob.slider->findKnob(knob.label)) {
      s->onChange = after(knob.rule, k);
      s->refreshFromValue();
    }
  }
  if (set.input) set.input->layoutKnobs();
  if (set.output) set.output->layoutKnobs();
  struct Box {
    TextBox* box;
    float* value;
    const char* tooltip;
    void (*rule)(LevelData&);
  };
  const Box boxes[] = {{set.black, &L.black, "painteffect_levels_color_black", blackRule},
                       {set.gamma, &L.gamma, "painteffect_levels_color_gamma", boxRule},
                       {set.white, &L.white, "painteffect_levels_color_white", whiteRule},
                       {set.outBlack, &L.outBlack, "painteffect_levels_output_black", outBlackRule},
                       {set.outWhite, &L.outWhite, "painteffect_levels_output_white", outWhiteRule}};
  for (const Box& box : boxes) {
    if (!box.box) continue;
    box.box->bindFloat(box.value);
    box.box->setTooltip(box.tooltip, false);
    box.box->onChange = after(box.rule, k);
    box.box->refreshFromValue();
  }
}

void EffectLevels::selectLUTChannel(int p_entry, int p_channel) {
  EffectColorLUT::selectLUTChannel(p_entry, p_channel);
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  // The entry is read back from the base after its own selection has run, so the controls follow
  // what it settled on and not the raw argument.
  bindLevelControls(selectedEntry(p_channel), p_channel);
  LUTPanel& panel = panels[p_channel];
  if (panel.resetButton) panel.resetButton->setTooltip("painteffect_levels_reset", false);
  if (panel.resetAllButton) panel.resetAllButton->setTooltip("painteffect_levels_reset_all", false);
}

// Binding again shows the default values in the widgets. An invalid entry or channel changes
// nothing, and settingsChanged is not called here.
void EffectLevels::resetLUTChannel(int p_entry, int p_channel) {
  if (p_channel < 0 || p_channel >= kEffectChannels || p_entry < 0 || p_entry >= kEntries) return;
  levels[p_channel][p_entry] = LevelData();
  bindLevelControls(p_entry, p_channel);
}

uint64_t EffectLevels::settingsHash(int p_channel) const {
  uint64_t hash = EffectColorLUT::settingsHash(p_channel);
  if (p_channel < 0 || p_channel >= kEffectChannels) return hash;
  for (const LevelData& level : levels[p_channel]) {
    // The fields are copied into a plain array so that only these six floats enter the hash,
    // whatever the layout of the record.
    const float fields[6] = {level.black, level.gamma, level.gammaT, level.white, level.outBlack, level.outWhite};
    hash = layerHashBytes(hash, fields, sizeof fields);
  }
  return hash;
}

bool EffectLevels::serialize(Serializer& r_serializer) const {
  bool ok = EffectColorLUT::serialize(r_serializer);
  {
    Serializer::WriteBlock block("EfLevels", r_serializer);
    // One bit per channel tells the reader which channels have records, so the mask must cover the
    // channels written below.
    block.addU32("channels", 0xFFFFFFu);
    ok = block.finish() && ok;
  }
  // The records carry no channel or entry number. Their position alone identifies them, so this
  // nesting must match the reader's.
  for (int c = 0; c < kEffectChannels; ++c)
    for (int k = 0; k < kEntries; ++k) {
      const LevelData& l = levels[c][k];
      Serializer::WriteBlock block("EfLevEd", r_serializer);
      block.addFloat("iblack", l.black);
      block.addFloat("igamma", l.gamma);
      block.addFloat("igammaT", l.gammaT);
      block.addFloat("iwhite", l.white);
      block.addFloat("oblack", l.outBlack);
      block.addFloat("owhite", l.outWhite);
      ok = block.finish() && ok;
    }
  return ok;
}

bool EffectLevels::deserialize(Serializer& r_serializer) {
  const bool found = EffectColorLUT::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock head("EfLevels", r_serializer);
  if (head.found()) {
    uint32_t channels = 0;
    head.readBlockU32("channels", &channels);
    // If the field cannot be read the mask stays 0, and no records are taken.
    channels &= 0xFFFFFFu;
    for (int c = 0; c < kEffectChannels; ++c) {
      // A cleared bit consumes no records: a mask of 5 means the records of channel 0 are followed
      // directly by those of channel 2. Channels left out keep their values.
      if (!((channels >> c) & 1u)) continue;
      for (int k = 0; k < kEntries; ++k) {
        Serializer::ReadBlock block("EfLevEd", r_serializer);
        if (!block.found()) continue;
        LevelData& l = levels[c][k];
        // A value that is no finite number is damage: the record keeps what it held, as for an
        // absent field, so that the table never holds NaN.
        auto readFinite = [&block](const char* p_name, float& r_value) {
          float value = r_value;
          if (block.readBlockFloat(p_name, &value) && std::isfinite(value)) r_value = value;
        };
        readFinite("iblack", l.black);
        readFinite("igamma", l.gamma);
        readFinite("igammaT", l.gammaT);
        readFinite("iwhite", l.white);
        readFinite("oblack", l.outBlack);
        readFinite("owhite", l.outWhite);
      }
    }
  }
  // Rewinding stays on for the whole run of records, so a missing one does not move the reader,
  // and is restored here on every path.
  r_serializer.rewindOnMiss = rewind;
  // The tables derive from the records and must be rebuilt after loading. The result reports only
  // what the base part found.
  buildAllLUTs();
  return found;
}

}  // namespace orvo
