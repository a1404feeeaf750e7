// The occlusion generator ("Occlusion", tag gOCC): the project's occlusion map (slot 0) through
// the input-map adjustments and the channel gradients. Stored as "EfBase", "gDIR", "GradMap".
#pragma once

#include "effects/effectgenerator.h"

namespace orvo {

class EffectOcclusion : public EffectGenerator {
 public:
  static constexpr const char* kFragmentShader = "data/shader/paint/layer/effectocclusion.frag";

  EffectOcclusion();
  ~EffectOcclusion() override;

  void placeGUI(Window* p_parent, void* p_unused, uint32_t p_channelMask) override;
  EffectType typeTag() const override { return effectTag("gOCC"); }
  std::string displayName() const override { return "Occlusion"; }
  uint64_t settingsHash(int p_channel) const override;
  const char* blockName() const override { return "gDIR"; }

  // The processor's and projection's defaults, black-to-white gradients; a sender refreshes the
  // previews and marks the project dirty.
  void resetDefaults(Control* p_sender);
};

}  // namespace orvo
