// How one channel of a texture project links into a material: the subroutine the channel needs,
// the slot it goes into, the texture field that receives the channel's map (with further fields
// tried in order when the subroutine has no such field) and values for the subroutine's other
// fields. The material linking code fills one per channel and drops it after use; the maps are
// applied floats, bools, colours, choices, each in key order (byte-wise).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvo {

class ProjectMapLink {
 public:
  // The slot value that links into no subroutine slot.
  static constexpr int32_t kNoSlot = 16;

  ProjectMapLink() = default;

  // A link is applied to a material only when it names a slot (0 to 15).
  bool hasSlot() const { return slot != kNoSlot; }

  std::string subroutine;
  std::string textureField;
  std::vector<std::string> fallbackFields;
  int32_t slot = kNoSlot;
  std::map<std::string, float> floatValues;
  std::map<std::string, std::array<float, 4>> colorValues;
  std::map<std::string, bool> boolValues;
  std::map<std::string, int32_t> choiceValues;
};

}  // namespace orvo
