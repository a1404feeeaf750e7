// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXAnimCurve: one FBX animation curve (an AnimationCurve object) and its evaluation.
//
// Keys come from KeyTime (FBX ticks), KeyValueFloat and the attribute runs of KeyAttrFlags,
// KeyAttrDataFloat and KeyAttrRefCount: each attribute holds the interpolation of the keys it
// covers (constant, linear or cubic) and, for cubic keys, the right slope of the key and the
// left slope of the next one. Between two keys the curve follows the first key's interpolation;
// cubic segments are Hermite curves through the two slopes; before the first key and after the
// last it holds their values.
//
// Outside data is checked: key times that are not finite or go backwards, value or attribute
// arrays shorter than the keys, and slopes that are not finite make the curve hold its keys
// linearly instead; a curve without keys evaluates to the default handed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo {

class FBXScene;

class FBXAnimCurve {
 public:
  enum Interpolation : uint8_t { Constant, Linear, Cubic };
  struct Key {
    double time = 0.0;  // seconds
    double value = 0.0;
    double rightSlope = 0.0;     // per second, cubic keys
    double nextLeftSlope = 0.0;  // per second, cubic keys
    Interpolation interpolation = Linear;
    bool holdNext = false;  // a constant segment holding the next key's value
  };

  // Reads the curve object p_object of the scene; false (no keys) when it holds none.
  bool load(const FBXScene& p_scene, uint32_t p_object);
  size_t keyCount() const { return m_keys.size(); }
  const Key& key(size_t p_index) const { return m_keys[p_index]; }
  double evaluate(double p_seconds, double p_default) const;

 private:
  std::vector<Key> m_keys;
};

}  // namespace orvo
