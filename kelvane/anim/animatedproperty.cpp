/*
 * Moves values between a bound variable and its keys, as doubles. Playback evaluates the keys,
 * stores the result through set() and reads it back as lastValue; keying compares get() with
 * lastValue to decide whether the variable was edited. Changes to existing keys alter a copy and
 * hand it back through overwriteKeyFrame. The rest packs, serialises and copies the property's
 * state and converts doubles to and from the bound types.
 */
#include "anim/animatedproperty.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/serializer.h"

namespace orvo {

double AnimatedProperty::valueAt(float p_frame) {
  double value = 0.0;
  if (keys.evaluate(p_frame, value)) return value;
  return get();
}

bool AnimatedProperty::applyAtFrame(float p_frame) {
  const bool hasKeys = keys.getKeyFrameCount() != 0;
  const double value = hasKeys ? valueAt(p_frame) : get();
  set(value);
  // Read back rather than taken from value, because set() may round: an int variable given 2.7
  // holds 2, and a lastValue of 2.7 would make the next keyIfChanged see an edit of 0.7.
  lastValue = get();
  return hasKeys;
}

bool AnimatedProperty::keyIfChanged(uint32_t p_frame, bool p_force) {
  if (locked) return false;
  const double current = get();
  if (std::fabs(current - lastValue) > tolerance || p_force) return keys.setKeyFrame(current, p_frame, defaultKeyMode);
  return false;
}

bool AnimatedProperty::updateKeyAtFrame(uint32_t p_frame) {
  const double current = get();
  if (std::fabs(current - lastValue) < tolerance) return false;
  if (locked) return false;
  // Refreshed before the search, so even without a key at this frame a later keyIfChanged measures
  // from this value.
  lastValue = current;
  for (uint32_t i = 0; i < keys.getKeyFrameCount(); ++i) {
    KeyFrame key = keys.keys()[i];
    if (key.frame == p_frame) {
      key.value = current;
      return keys.overwriteKeyFrame(i, key);
    }
  }
  return false;
}

void AnimatedProperty::scaleKeyValues(float p_factor) {
  for (uint32_t i = 0; i < keys.getKeyFrameCount(); ++i) {
    KeyFrame key = keys.keys()[i];
    key.value *= double(p_factor);
    keys.overwriteKeyFrame(i, key);  // a NaN product is refused and the key stays
  }
  lastValue = get();
}

bool AnimatedProperty::setKeyMode(uint32_t p_index, int32_t p_mode) {
  const uint32_t count = keys.getKeyFrameCount();
  if (p_index >= count || p_mode < KEYFRAME_LINEAR || p_mode > KEYFRAME_SPLINE_BREAK) return false;
  KeyFrame key = keys.keys()[p_index];
  if (key.lerptype == p_mode) return false;
  if (p_mode == KEYFRAME_LINEAR || p_mode == KEYFRAME_SPLINE) {
    key.weighIn = key.weighOut = 1.0;
  } else if (p_mode == KEYFRAME_SPLINE_BREAK) {
    const float f = float(key.frame);
    // Central difference in value per frame, taken while the sequence still holds the old mode.
    // Each weight is this slope times the distance to the neighbour: with keys at 10, 20 and 40
    // and a slope of 0.5 at 20, weighIn is 5 and weighOut is 10. An end key takes the bare slope,
    // as if its missing neighbour were one frame away.
    const double slope = (valueAt(f + 0.01f) - valueAt(f - 0.01f)) / 0.02;
    key.weighIn = p_index > 0 ? (double(key.frame) - double(keys.keys()[p_index - 1].frame)) * slope : slope;
    key.weighOut = p_index + 1 < count ? (double(keys.keys()[p_index + 1].frame) - double(key.frame)) * slope : slope;
  }
  key.lerptype = p_mode;
  return keys.overwriteKeyFrame(p_index, key);
}

bool AnimatedProperty::packData(uint8_t* r_buffer, uint64_t p_expectedSize) const {
  uint64_t offset = 0;
  if (p_expectedSize >= 1) {
    r_buffer[0] = m_selected ? 1 : 0;
    offset = 1;
    const uint64_t keyBytes = keys.getPackedSize();
    // Only an exact size succeeds. With 40 key bytes, 41 passes, 42 writes everything and still
    // fails below, and 20 writes just the selected byte; a size of 0 writes nothing and returns
    // true.
    if (p_expectedSize >= 1 + keyBytes) {
      if (!keys.packData(r_buffer + 1, keyBytes)) return false;
      offset += keyBytes;
    }
  }
  if (offset != p_expectedSize) {
    logWarning("AnimatedProperty::packData - offset %llu expectedSize %llu", (unsigned long long)offset,
               (unsigned long long)p_expectedSize);
    return false;
  }
  return true;
}

bool AnimatedProperty::unPackData(const uint8_t* p_buffer, uint64_t p_maxSize) {
  noteAnimationEdit();
  if (p_maxSize >= 1) m_selected = p_buffer[0];
  const uint64_t rest = p_maxSize >= 1 ? p_maxSize - 1 : 0;
  if (!keys.unPackData(p_buffer + (p_maxSize >= 1 ? 1 : 0), rest)) return false;
  // The size is known only once the keys are unpacked, so a false here comes after the selection
  // has changed. Unlike packData, this check accepts spare bytes at the end.
  const uint64_t used = (p_maxSize >= 1 ? 1 : 0) + keys.getPackedSize();
  if (used > p_maxSize) {
    logWarning("AnimatedProperty::unPackData - offset %llu > maxSize %llu", (unsigned long long)used,
               (unsigned long long)p_maxSize);
    return false;
  }
  return true;
}

bool AnimatedProperty::write(Serializer& p_serializer) const {
  Serializer::WriteBlock block("APData", p_serializer);
  block.addBool("UIsel", m_selected != 0);
  bool ok = block.finish();
  // keys.write stands first so that the keys are written even when the APData block failed.
  return keys.write(p_serializer) && ok;
}

void AnimatedProperty::read(Serializer& p_serializer) {
  noteAnimationEdit();
  {
    Serializer::ReadBlock block("APData", p_serializer);
    if (block.found()) {
      bool flag = false;
      if (block.readBlockBool("UIsel", &flag)) m_selected = flag ? 1 : 0;
    }
  }
  keys.read(p_serializer);
}

void AnimatedProperty::copySettings(AnimatedProperty& r_destination, const AnimatedProperty& p_source) {
  noteAnimationEdit();
  r_destination.name = p_source.name;
  r_destination.displayName = p_source.displayName;
  r_destination.lastValue = p_source.lastValue;
  r_destination.tolerance = p_source.tolerance;
  r_destination.locked = p_source.locked;
  r_destination.m_selected = p_source.m_selected;
  r_destination.hidden = p_source.hidden;
  r_destination.minimum = p_source.minimum;
  r_destination.maximum = p_source.maximum;
  r_destination.step = p_source.step;
  r_destination.defaultKeyMode = p_source.defaultKeyMode;
}

namespace {

// Truncation toward zero that saturates at [p_low, p_high] and maps NaN to 0, so that no
// double converts outside the target type.
template <class T>
T saturatingTruncate(double p_value, double p_low, double p_high) {
  // Tested first because NaN fails both comparisons below and would reach the cast. Otherwise 2.9
  // gives 2, -2.9 gives -2 for int32_t but 0 for uint32_t, and 3e9 saturates int32_t at
  // 2147483647.
  if (std::isnan(p_value)) return 0;
  const double t = std::trunc(p_value);
  if (t <= p_low) return T(p_low);
  if (t >= p_high) return T(p_high);
  return T(t);
}

}  // namespace

void animatedScalarSet(bool* r_variable, double p_value) {
  // Written as a byte so that a stored bool is always 0 or 1.
  const uint8_t byte = p_value != 0.0 ? 1 : 0;
  std::memcpy(r_variable, &byte, 1);
}
double animatedScalarGet(const bool* p_variable) {
  uint8_t byte = 0;
  std::memcpy(&byte, p_variable, 1);
  return double(byte);
}
void animatedScalarSet(int32_t* r_variable, double p_value) {
  *r_variable = saturatingTruncate<int32_t>(p_value, -2147483648.0, 2147483647.0);
}
double animatedScalarGet(const int32_t* p_variable) { return double(*p_variable); }
void animatedScalarSet(uint32_t* r_variable, double p_value) {
  *r_variable = saturatingTruncate<uint32_t>(p_value, 0.0, 4294967295.0);
}
double animatedScalarGet(const uint32_t* p_variable) { return double(*p_variable); }
void animatedScalarSet(float* r_variable, double p_value) { *r_variable = float(p_value); }
double animatedScalarGet(const float* p_variable) { return double(*p_variable); }

}  // namespace orvo
