/*
 * Shifts the hue and scales the saturation, value and contrast of the layer content below, with
 * separate settings per channel. Four per-channel arrays are the shared state: panel widgets write
 * straight into them, and file reading and setting by name fill them too. These paths then hold
 * the stored numbers to the same ranges, and rendering applies those limits again as it passes
 * them to a single shader pass. A panel edit ends in a handler that holds the channel, bumps its
 * revision and marks the project dirty.
 */
#include "effects/effecthsvfilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "cpr/render.h"
#include "effects/adjustmentpass.h"
#include "layers/layerrenderer.h"
#include "effects/effectpasslog.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layerhash.h"
#include "layers/projectchannels.h"

namespace orvo {

namespace {

// The channels whose drawer offers hue and saturation.
bool offersHue(int p_channel) {
  // The answer shapes the panel only. Rendering sends all four settings whatever the channel, so a
  // hue set by name on an unlisted channel still reaches the shader.
  switch (p_channel) {
    case 2: case 3: case 11: case 13: case 14: case 16: case 17: case 18: case 20: case 21: return true;
    default: return false;
  }
}

// A stored value held to the panel's range; not-a-number or infinite values give the default.
float heldValue(float p_value, float p_maximum, float p_default) {
  // The finite test has to come first: std::clamp would hand a NaN straight back and would turn
  // infinity into the maximum. With a maximum of 4, 7 becomes 4 and -1 becomes 0.
  if (!std::isfinite(p_value)) return p_default;
  return std::clamp(p_value, 0.0f, p_maximum);
}

// Hue is in turns: values outside 0..1 wrap.
float heldHue(float p_value) {
  if (!std::isfinite(p_value)) return 0.0f;
  // Both ends are kept as they are, so a slider pushed to its right end stays at 1 and does not
  // jump to 0.
  if (p_value >= 0.0f && p_value <= 1.0f) return p_value;
  // Subtracting the floor wraps in both directions: 1.25 gives 0.25, and -0.25 gives -0.25 + 1 =
  // 0.75.
  const float wrapped = p_value - std::floor(p_value);
  // A tiny negative such as -1e-9 becomes exactly 1.0 in float after the subtraction; it is folded
  // to 0 so that a wrapped hue stays below 1.
  return wrapped >= 1.0f ? 0.0f : wrapped;
}

// Slider and box are bound to the same float and share one handler, so either writes directly into
// the effect's array. The float must outlive both widgets.
void addSliderRow(AutoWindow& r_window, const char* p_label, const char* p_tooltip, float* p_value, float p_maximum,
                  float p_exponent, const Function<void(Control*)>& p_onChange) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->bindFloat(p_value);
  slider->setRange(0.0f, p_maximum);
  slider->setExponent(p_exponent);
  slider->onChange = p_onChange;
  slider->setTooltip(p_tooltip, false);
  r_window.add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  box->bindFloat(p_value);
  // A typed value past the slider's range is held by the change handler as reading the project
  // back would hold it.
  box->onChange = p_onChange;
  box->setTooltip(p_tooltip, false);
  r_window.add(SmartReference<Control>(box.get()));
  r_window.add(nullptr);
}

}  // namespace

EffectHSVFilter::EffectHSVFilter()
    : m_shaders(kVertexShader, kFragmentShader), m_encodedShaders(kVertexShader, kFragmentShader) {
  // Clears bit 1, the bit of channel 1, and leaves the others as the base constructor set them.
  channelBits &= ~2u;
  std::fill(std::begin(drawerOpen), std::end(drawerOpen), true);
  // The four arrays have no initialisers in the class, so they are filled here before they are
  // registered or read.
  resetDefaults();
  // The registered names must match those tested in parameterChanged; a name left out there would
  // be stored without being held to its range.
  registerParameter("hue", EffectParameterKind::ChannelFloats, typeid(float[kEffectChannels]), hue);
  registerParameter("saturation", EffectParameterKind::ChannelFloats, typeid(float[kEffectChannels]), saturation);
  registerParameter("value", EffectParameterKind::ChannelFloats, typeid(float[kEffectChannels]), value);
  registerParameter("contrast", EffectParameterKind::ChannelFloats, typeid(float[kEffectChannels]), contrast);
}

EffectHSVFilter::~EffectHSVFilter() {
  m_shaders.clear();
  m_encodedShaders.clear();
}

// Writes the neutral settings, a zero shift and factors of 1. The index is not checked, and
// neither the revision nor the dirty mark is touched; onResetChannel follows up with changed for
// that.
void EffectHSVFilter::resetChannel(int p_channel) {
  hue[p_channel] = 0.0f;
  saturation[p_channel] = 1.0f;
  value[p_channel] = 1.0f;
  contrast[p_channel] = 1.0f;
}

void EffectHSVFilter::resetDefaults() {
  for (int c = 0; c < kEffectChannels; ++c) resetChannel(c);
}

// Holding twice gives the same result as holding once, so callers may repeat it freely. The index
// must be in range.
void EffectHSVFilter::holdChannel(int p_channel) {
  hue[p_channel] = heldHue(hue[p_channel]);
  saturation[p_channel] = heldValue(saturation[p_channel], kMaxSaturation, 1.0f);
  value[p_channel] = heldValue(value[p_channel], kMaxValue, 1.0f);
  contrast[p_channel] = heldValue(contrast[p_channel], kMaxContrast, 1.0f);
}

// The name identifies an array but not the element that was written, so every channel is held
// again.
void EffectHSVFilter::parameterChanged(const std::string& p_name) {
  if (p_name != "hue" && p_name != "saturation" && p_name != "value" && p_name != "contrast") return;
  for (int c = 0; c < kEffectChannels; ++c) holdChannel(c);
}

// Holding comes before the revision bump, so that whatever reacts to the new revision finds values
// already in range. A negative channel only marks the project dirty.
void EffectHSVFilter::changed(int p_channel) {
  if (p_channel >= 0 && p_channel < kEffectChannels) holdChannel(p_channel);
  if (p_channel >= 0) bumpRevision(p_channel);
  markProjectDirty();
}

SmartReference<BufferPool::Buffer> EffectHSVFilter::render(LayerRenderer& r_renderer,
                                                           SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                           const LayerBlendStage& p_stage) {
  const int c = p_channel;
  // One flag picks both the shader library and the ADJUST_ENCODE define passed further down. The
  // two choices must agree, or a library would be asked for the variant that belongs to the other
  // one.
  const bool encode = adjustmentEncodesPass(*this, c, r_renderer.channelFormat(c));
  return renderAdjustment(*this, r_renderer, p_input, p_channel, p_stage, encode ? m_encodedShaders : m_shaders,
                          kFragmentShader,
                          [this, c](const BufferPool::Buffer& p_source) {
                            cpr::Render::setTexture("tHSVFilter", p_source.gpuTexture());
                            effectTextureNote("tHSVFilter", "input");
                            // Values a script set past the panel's ranges render as the saved
                            // project reopens them.
                            effectUniformFloat("uHueCycle", heldHue(hue[c]));
                            effectUniformFloat("uSaturation", heldValue(saturation[c], kMaxSaturation, 1.0f));
                            effectUniformFloat("uValue", heldValue(value[c], kMaxValue, 1.0f));
                            effectUniformFloat("uContrast", heldValue(contrast[c], kMaxContrast, 1.0f));
                            effectUniformFloat("uContrastCenter", 0.5f);
                            effectUniformInt("uSRGBInput", adjustmentStoresSrgb(*this, c) ? 1 : 0);
                          },
                          encode ? std::vector<std::string>{"ADJUST_ENCODE"} : std::vector<std::string>{});
}

uint64_t EffectHSVFilter::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  // Every channel's settings, whichever channel is asked.
  for (int c = 0; c < kEffectChannels; ++c) {
    // The raw bytes of the stored float are hashed, not the held value, so a stored 5 and a stored
    // 4 hash differently even where rendering limits both to 4.
    hash = layerHashBytes(hash, &hue[c], 4);
    hash = layerHashBytes(hash, &saturation[c], 4);
    hash = layerHashBytes(hash, &value[c], 4);
    hash = layerHashBytes(hash, &contrast[c], 4);
  }
  return hash;
}

bool EffectHSVFilter::serialize(Serializer& r_serializer) const {
  const bool ok = Effect::serialize(r_serializer);
  Serializer::WriteBlock block("EfHSVF", r_serializer);
  // The reader checks the size of each array against this count, so it must equal the number of
  // elements written below.
  block.addI32("chanmax", kEffectChannels);
  block.addFloats("huecycle", hue, kEffectChannels);
  block.addFloats("saturate", saturation, kEffectChannels);
  block.addFloats("value", value, kEffectChannels);
  block.addFloats("contrast", contrast, kEffectChannels);
  block.addBools("openui", drawerOpen, kEffectChannels);
  // finish() stands first so that the block is closed even when the base part has failed.
  return block.finish() && ok;
}

bool EffectHSVFilter::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // Rewinding is switched on just for this lookup and then put back. Projects without the block
  // keep the current settings, and the result still reports only whether the base part was found.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfHSVF", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return found;
  int32_t stored = 0;
  block.readBlockI32("chanmax", &stored);
  // The clamp keeps a damaged count from going negative or overflowing the size computed below. A
  // stored 300 becomes 256, so fields of 1200 bytes fail against the expected 1024 and are
  // skipped.
  const int32_t chanmax = std::clamp(stored, 0, 256);
  const int count = std::min(chanmax, kEffectChannels);
  struct Array {
    const char* field;
    float* values;
  };
  const Array arrays[] = {{"huecycle", hue}, {"saturate", saturation}, {"value", value}, {"contrast", contrast}};
  for (const Array& array : arrays) {
    const Serializer::FieldHeader* field = block.findField(array.field);
    if (!field) continue;
    // The size is checked against the file's channel count, while the copy uses the smaller of
    // that and this program's. With chanmax 8, 32 bytes are expected and channels 0 to 7 are
    // filled; later channels keep their values.
    const uint32_t expected = uint32_t(chanmax) * 4;
    if (field->size != expected) {
      // A field of another size than chanmax values is reported and leaves the array as it is.
      logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, and "
               "that types are not mis-matched.",
               array.field, expected, unsigned(field->size));
      continue;
    }
    std::memcpy(array.values, block.fieldData(*field), size_t(count) * 4);
  }
  // The copied bytes may hold NaN or values out of range, so the channels just read are held
  // before use.
  for (int c = 0; c < count; ++c) holdChannel(c);
  if (const Serializer::FieldHeader* field = block.findField("openui")) {
    // The flags take one byte per channel, so the expected size is chanmax itself and not four
    // times it.
    if (field->size != uint32_t(chanmax)) {
      logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, and "
               "that types are not mis-matched.",
               "openui", unsigned(chanmax), unsigned(field->size));
    } else {
      const char* data = block.fieldData(*field);
      for (int c = 0; c < count; ++c) drawerOpen[c] = data[c] != 0;
    }
  }
  return found;
}

void EffectHSVFilter::addChannelSettings(Window* p_parent, int p_channel) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer || p_channel < 0 || p_channel >= kEffectChannels) return;
  const int c = p_channel;
  EffectHSVFilter* self = this;
  char title[160];
  std::snprintf(title, sizeof title, "%s Settings - %s", displayName().c_str(), projectChannelName(c));
  SmartReference<AutoWindow> content(new AutoWindow);
  SmartReference<Drawer> drawer(new Drawer(title));
  drawer->setContent(SmartReference<AutoWindow>(content.get()));
  drawer->setOpen(drawerOpen[c]);
  Drawer* drawerRef = drawer.get();
  // The callback lives inside the drawer and so captures a plain pointer; a counted reference
  // would make the drawer keep itself alive. The effect is captured plainly too and must outlive
  // the panel. Toggling stores the flag without marking the project dirty.
  drawer->onToggle = Function<void()>([self, c, drawerRef]() { self->drawerOpen[c] = drawerRef->isOpen(); });
  outer->add(SmartReference<Control>(drawer.get()));
  outer->add(nullptr);

  const Function<void(Control*)> onChange([self, c](Control*) { self->changed(c); });
  // Channel 1 takes contrast alone. Others get value and contrast, with hue and saturation ahead
  // of them where offersHue agrees.
  if (c == 1) {
    addSliderRow(*content, "Contrast", "painteffect_hsvfilter_contrast", &contrast[c], kMaxContrast, 2.0f, onChange);
  } else {
    if (offersHue(c)) {
      addSliderRow(*content, "Hue", "painteffect_hsvfilter_hue", &hue[c], 1.0f, 1.0f, onChange);
      addSliderRow(*content, "Saturation", "painteffect_hsvfilter_saturation", &saturation[c], kMaxSaturation, 2.0f,
                   onChange);
    }
    addSliderRow(*content, "Value", "painteffect_hsvfilter_value", &value[c], kMaxValue, 2.0f, onChange);
    addSliderRow(*content, "Contrast", "painteffect_hsvfilter_contrast", &contrast[c], kMaxContrast, 2.0f, onChange);
  }
  SmartReference<Button> reset(new Button("Reset Defaults"));
  reset->setTooltip("painteffect_hsvfilter_reset_defaults", false);
  reset->setCompact(true);
  reset->clickCallback = Function<void(Button*)>([self](Button* p_button) { self->onResetChannel(p_button); });
  // The reset handler finds its channel by comparing the sender with this pointer, so the button
  // must be recorded here.
  resetButtons[c] = reset.get();
  content->add(SmartReference<Control>(reset.get()));
  content->add(nullptr);
  content->requestLayout();
  outer->requestLayout();
}

void EffectHSVFilter::onResetChannel(Control* p_sender) {
  for (int c = 0; c < kEffectChannels; ++c) {
    // Without the null test, a null sender would match the first channel that has no button in the
    // current panel and reset it.
    if (!p_sender || resetButtons[c] != p_sender) continue;
    resetChannel(c);
    changed(c);
    return;
  }
  logWarning("EffectHSVFilter::onResetChannel - bad UI state");
}

void EffectHSVFilter::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  // Buttons recorded for an earlier panel are forgotten first, so channels outside this mask hold
  // null and cannot match a sender.
  std::fill(std::begin(resetButtons), std::end(resetButtons), nullptr);
  // In the project's channel display order.
  for (int c = firstEnabledChannel(p_channelMask); c >= 0 && c < kEffectChannels;
       c = nextActiveChannel(p_channelMask, c))
    addChannelSettings(outer, c);
  EffectHSVFilter* self = this;
  SmartReference<Button> all(new Button("Reset All"));
  all->setTooltip("painteffect_hsvfilter_reset_defaults_all", false);
  all->setCompact(true);
  all->clickCallback = Function<void(Button*)>([self](Button*) {
    // Every channel, in the mask or not; the changed hash redraws, the project stays clean.
    self->resetDefaults();
    for (int c = 0; c < kEffectChannels; ++c) self->bumpRevision(c);
  });
  outer->add(SmartReference<Control>(all.get()));
  outer->add(nullptr);
  outer->requestLayout();
}

}  // namespace orvo
