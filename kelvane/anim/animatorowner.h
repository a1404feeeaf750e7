// AnimatorOwner: what a SceneObjectAnimator needs of the scene object that owns it.
//
// The animation library does not know the scene library: the scene object implements this
// narrow interface and hands itself to its animator. Everything here is asked at the time of
// use, never cached, so the answers follow the scene as it changes.
#pragma once

#include <cstdint>

namespace orvo {

class SceneObjectAnimator;

class AnimatorOwner {
 public:
  // The object's four-character type code ("MSHO", "CAMO", "TTBL", "SKYO", "EXTO", ...).
  virtual uint32_t animatorTypeCode() const = 0;
  // The object's name, for messages.
  virtual const char* animatorOwnerName() const = 0;
  // The animator of the object's parent; null for the root or an object without a parent.
  virtual SceneObjectAnimator* parentAnimator() const = 0;
  // The object's effective hidden flag.
  virtual bool isHiddenForAnimation() const = 0;
  // The scene timeline's frames per second (30 by default).
  virtual float animationFrameRate() const = 0;
  // The timeline's selected frame range, both ends inclusive.
  virtual void selectedFrameRange(uint32_t& r_first, uint32_t& r_last) const = 0;

 protected:
  ~AnimatorOwner() = default;
};

// Packs a four-character code, first character in the lowest byte.
constexpr uint32_t animatorTypeCode(const char (&p_code)[5]) {
  return uint32_t(uint8_t(p_code[0])) | uint32_t(uint8_t(p_code[1])) << 8 | uint32_t(uint8_t(p_code[2])) << 16 |
         uint32_t(uint8_t(p_code[3])) << 24;
}

}  // namespace orvo
