/*
 * Carries three values through hashing, saving, loading and the settings panel, while rendering
 * passes its input on untouched. The hash, the writer and the reader each name the same three
 * fields, so a new field has to be added to all of them.
 */
#include "effects/effectdistort.h"

#include "core/serializer.h"
#include "gui/autowindow.h"
#include "layers/layerhash.h"

namespace orvo {

SmartReference<BufferPool::Buffer> EffectDistort::render(LayerRenderer&, SmartReference<BufferPool::Buffer> p_input,
                                                         int, const LayerBlendStage&) {
  return p_input;
}

uint64_t EffectDistort::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  hash = layerHashU32(hash, pad);
  hash = layerHashBytes(hash, &freq, 4);
  return layerHashBytes(hash, &ampl, 4);
}

bool EffectDistort::serialize(Serializer& r_serializer) const {
  const bool ok = Effect::serialize(r_serializer);
  Serializer::WriteBlock block("EfDIST", r_serializer);
  block.addU32("pad", pad);
  block.addFloat("freq", freq);
  block.addFloat("ampl", ampl);
  // finish() stands first so that the block is closed even when the base part has already failed.
  return block.finish() && ok;
}

bool EffectDistort::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  const bool rewind = r_serializer.rewindOnMiss;
  // With the flag set, a missing "EfDIST" block puts the reader back where it was, ready for
  // whatever follows. The caller's setting returns right after the lookup; the fields then keep
  // their values and the base's result stands.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("EfDIST", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return found;
  block.readBlockU32("pad", &pad);
  block.readBlockFloat("freq", &freq);
  block.readBlockFloat("ampl", &ampl);
  return found;
}

void EffectDistort::placeGUI(Window* p_parent, void*, uint32_t p_channelMask) {
  auto* outer = dynamic_cast<AutoWindow*>(p_parent);
  if (!outer) return;
  SmartReference<AutoWindow> inner = createSettingsWindow(outer, p_channelMask);
  inner->addSliderField("Frequency", nullptr, &freq, 0.0f, 1.0f, 0.0f, Function<void(Control*)>());
  inner->addSliderField("Amplitude", nullptr, &ampl, 0.0f, 1.0f, 0.0f, Function<void(Control*)>());
  inner->layout();
  outer->layout();
  inner->setItemsEnabled(p_channelMask != 0);
}

}  // namespace orvo
