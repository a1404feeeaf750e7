/*
 * Holds one RGB colour per channel and returns it from render as a solid buffer, without drawing
 * anything. The colour table is the only state: the panel binds its controls straight to the Mask
 * entry, while the hash and the "EfBsClr" block take the table as one flat run of floats. Reading
 * trusts neither the stored count nor the stored values, and keeps the present colour wherever the
 * data gives no usable one.
 */
#include "effects/effectbasecolor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"
#include "gui/autowindow.h"
#include "gui/colorpicker.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/projectchannels.h"

namespace orvo {

EffectBaseColor::EffectBaseColor() { resetColors(); }

void EffectBaseColor::resetColors() {
  for (int c = 0; c < kEffectChannels; ++c) {
    float value[4];
    defaultChannelValue(c, false, value);
    // The default has four components, but the size is that of the three-float destination, so
    // alpha is left out.
    std::memcpy(colors[c], value, sizeof(colors[c]));
  }
}

void EffectBaseColor::setColor(int p_channel, float p_r, float p_g, float p_b) {
  if (p_channel < 0 || p_channel >= kEffectChannels) return;
  colors[p_channel][0] = p_r;
  colors[p_channel][1] = p_g;
  colors[p_channel][2] = p_b;
}

SmartReference<BufferPool::Buffer> EffectBaseColor::render(LayerRenderer& r_renderer,
                                                           SmartReference<BufferPool::Buffer> p_input, int p_channel,
                                                           const LayerBlendStage&) {
  // The input is given back before the channel is checked, so the caller has lost it even when the
  // result is null.
  if (p_input) r_renderer.recycleBuffer(p_input);
  if (p_channel < 0 || p_channel >= kEffectChannels) return nullptr;
  const float* color = colors[p_channel];
  return LayerRenderer::makeSolidBuffer(r_renderer.channelFormat(p_channel), color[0], color[1], color[2], 1.0f);
}

uint64_t EffectBaseColor::settingsHash(int p_channel) const {
  // The whole table is hashed whatever the channel, so a new Mask colour also changes the hash of
  // the other channels.
  return layerHashBytes(Effect::settingsHash(p_channel), colors, sizeof(colors));
}

bool EffectBaseColor::serialize(Serializer& r_serializer) const {
  const bool ok = Effect::serialize(r_serializer);
  Serializer::WriteBlock block("EfBsClr", r_serializer);
  block.addU32("ccount", uint32_t(kColorFloats));
  block.addFloats("colors", &colors[0][0], uint32_t(kColorFloats));
  // finish() stands on the left of &&, so the block is closed even when the base part failed.
  return block.finish() && ok;
}

bool EffectBaseColor::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfBsClr", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return found;
  // Starts at 0, so if the read stores nothing, no colours are taken.
  uint32_t count = 0;
  block.readBlockU32("ccount", &count);
  const Serializer::FieldHeader* field = block.findField("colors");
  if (!field) return found;
  // Computed in 64 bits because a damaged count could wrap in 32: 0x40000000 * 4 would come out as
  // 0.
  const uint64_t expected = uint64_t(count) * 4;
  if (expected != field->size)
    logError("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, and "
             "that types are not mis-matched.",
             "colors", unsigned(expected > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(expected)), unsigned(field->size));
  // Only the values that are there can be taken, and no more than the colours hold.
  const uint64_t values = std::min<uint64_t>({uint64_t(count), uint64_t(field->size / 4), uint64_t(kColorFloats)});
  // A value that is no finite number keeps the colour it would replace.
  float stored[kColorFloats];
  // The values go through a temporary array so that each can be tested before it replaces a
  // colour. With a count of 72 but only 100 bytes stored, 25 floats are copied.
  std::memcpy(stored, block.fieldData(*field), size_t(values) * 4);
  // The flat index runs through the channels in threes: value 4 is the green of channel 1.
  for (uint64_t i = 0; i < values; ++i)
    if (std::isfinite(stored[i])) (&colors[0][0])[i] = stored[i];
  return found;
}

void EffectBaseColor::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  SmartReference<AutoWindow> inner = createSettingsWindow(outer, p_channelMask);
  // An effect without a project of its own takes the current one, and with neither, the channel's
  // default type flags decide which control is shown.
  const LayerProject* project = getProject() ? getProject() : currentProject();
  const int code = project ? project->mapOptions.formats[0] : channelTypeFlags(0);
  EffectBaseColor* self = this;
  if (channelBufferFormat(code, 0).channelCount > 2) {
    SmartReference<ColorPicker> picker(new ColorPicker("Mask"));
    picker->bindColor(colors[0]);
    picker->changeCallback = Function<void(Control*)>([self](Control*) { self->markProjectDirty(); });
    inner->add(SmartReference<Control>(picker.get()));
  } else {
    // The Mask value is gray: red carries it, green and blue stay 1.
    auto changed = Function<void(Control*)>([self](Control*) {
      // The control has already written red through its binding, so only the other two components
      // are set here.
      self->colors[0][1] = self->colors[0][2] = 1.0f;
      self->markProjectDirty();
    });
    SmartReference<Slider> slider(new Slider("Mask"));
    // The slider and the number box are bound to the same float, so both edit one value.
    slider->bindFloat(&colors[0][0]);
    slider->setRange(0.0f, 1.0f);
    slider->onChange = changed;
    inner->add(SmartReference<Control>(slider.get()));
    SmartReference<TextBox> box(new TextBox);
    box->bindFloat(&colors[0][0]);
    box->onChange = changed;
    inner->add(SmartReference<Control>(box.get()));
  }
  inner->add(nullptr);
  inner->requestLayout();
  outer->requestLayout();
}

}  // namespace orvo
