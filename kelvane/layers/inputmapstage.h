// The input maps a layer pass reads: 30 slots indexed by input-map type, each with a texture
// (not owned), a scale and bias that unpack its values, and its pixel format.
#pragma once

#include <cstdint>

#include "layers/shaderstage.h"

namespace cpr {
class Texture;
}

namespace orvo {

// One project input map as a pass takes it.
struct LayerInputMap {
  bool enabled = false;
  const cpr::Texture* texture = nullptr;
  uint8_t pixelFormat = 26;
  bool flipX = false;
  bool flipY = false;
  bool flipZ = false;
  bool leftHanded = false;
};

// The shader macro name of each input-map slot (entries 0-31: up to "INPUT_MAP_MAX_ENUM"), as the
// layer shaders test it ("USE_" + name); inputMapTypeName gives the names shown to the user.
const char* inputMapSlotMacro(uint32_t p_slot);

class InputMapStage : public ShaderStage {
 public:
  static constexpr uint32_t kSlots = 30;

  InputMapStage() { reset(); }
  bool isActive() const override { return true; }
  // tInputMap*, uInputScale*, uInputBias* and uInputMapFormat* of every filled slot.
  void bind() const override;

  void reset();
  void clearSlot(uint32_t p_slot);
  // Fills the slot from an enabled map with a texture (normal slots 2 and 3 get the 2v - 1
  // unpacking with the flips); otherwise clears it and returns false.
  bool setInputMap(uint32_t p_slot, const LayerInputMap& p_map);
  uint32_t inputMask() const;

  const cpr::Texture* textures[kSlots];
  float scales[kSlots][4];
  float biases[kSlots][4];
  uint8_t formats[kSlots];
};

}  // namespace orvo
