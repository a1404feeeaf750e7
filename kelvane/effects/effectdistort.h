// The distort effect ("Distort", tag DIST): a frequency and an amplitude the user edits and the
// project stores. Its render hands the input back unchanged: nothing in the system gives the
// distortion a meaning yet, so the effect contributes no pixels of its own. Its settings hash
// covers both values (and the project's geometry, as a positional effect), so an edit
// recomposites the layer. Stored as "EfBase", then "EfDIST" ("pad", "freq", "ampl").
#pragma once

#include "layers/effect.h"

namespace orvo {

class EffectDistort : public Effect {
 public:
  EffectDistort() = default;

  // The input itself (null for none).
  SmartReference<BufferPool::Buffer> render(LayerRenderer& r_renderer, SmartReference<BufferPool::Buffer> p_input,
                                            int p_channel, const LayerBlendStage& p_stage) override;
  bool usesPositionalData() const override { return true; }
  // "Distort Settings" with the Frequency and Amplitude rows (0 to 1), enabled when the mask
  // holds a channel.
  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("DIST"); }
  std::string displayName() const override { return "Distort"; }
  // The base hash, then the twelve bytes of pad, freq and ampl.
  uint64_t settingsHash(int p_channel) const override;
  bool deserialize(Serializer& r_serializer) override;
  bool serialize(Serializer& r_serializer) const override;

  uint32_t pad = 0;    // stored and hashed, not shown, not used by rendering
  float freq = 0.0f;   // "Frequency"
  float ampl = 0.0f;   // "Amplitude"
};

}  // namespace orvo
