// The thickness generator ("Thickness", tag gTHK): the project's thickness map (slot 4) through
// the input-map adjustments and the channel gradients. Stored as "EfBase", "gTHK", "GradMap".
#pragma once

#include "effects/effectgenerator.h"

namespace orvo {

class EffectThickness : public EffectGenerator {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectthickness.frag";

  EffectThickness();
  ~EffectThickness() override;

  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("gTHK"); }
  std::string displayName() const override { return "Thickness"; }
  uint64_t settingsHash(int p_channel) const override;
  const char* blockName() const override { return "gTHK"; }

  // The processor's and projection's defaults, black-to-white gradients; a sender refreshes the
  // previews and marks the project dirty.
  void resetDefaults(Control* p_sender);
};

}  // namespace orvo
