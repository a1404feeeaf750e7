// The height generator ("Height", tag gHEI): the project's height map (slot 13) through
// the input-map adjustments and the channel gradients. Stored as "EfBase", "gHEI", "GradMap".
#pragma once

#include "effects/effectgenerator.h"

namespace orvo {

class EffectHeight : public EffectGenerator {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectheight.frag";

  EffectHeight();
  ~EffectHeight() override;

  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("gHEI"); }
  std::string displayName() const override { return "Height"; }
  uint64_t settingsHash(int p_channel) const override;
  const char* blockName() const override { return "gHEI"; }

  // The processor's and projection's defaults, black-to-white gradients; a sender refreshes the
  // previews and marks the project dirty.
  void resetDefaults(Control* p_sender);
};

}  // namespace orvo
