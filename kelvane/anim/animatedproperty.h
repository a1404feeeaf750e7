// AnimatedProperty: one plain member variable of an owner made animatable.
//
// The owner keeps its variable; the property holds a pointer to it, reads and writes it as a
// double through get() and set(), and owns the variable's KeyFrameSequence. Playback writes
// the evaluated value into the variable (applyAtFrame); keying reads the variable and stores
// it as a key (keyIfChanged, updateKeyAtFrame). The last value is what the program itself
// last wrote: a difference beyond the tolerance between it and the live variable means the
// user edited the value.
//
// AnimatedPropertyScalar<T> binds the property to a bool, int, unsigned or float variable.
// The variable belongs to the owner, which must outlive the property; the binding never
// changes (a set replaces the property to follow a moved variable).
//
// Not reference counted: its AnimatedPropertySet, or the code that created it, deletes it.
// Only the pack operations fail; they log and return false. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "anim/keyframesequence.h"

namespace orvo {

class Serializer;

class AnimatedProperty {
 public:
  // Making and deleting a property changes the tree its set stores: both count as an edit
  // (animationEditCount), as do setSelected, read, unPackData and copySettings.
  AnimatedProperty() { noteAnimationEdit(); }
  AnimatedProperty(const AnimatedProperty&) = delete;
  AnimatedProperty& operator=(const AnimatedProperty&) = delete;
  virtual ~AnimatedProperty() { noteAnimationEdit(); }

  // Address of the bound variable; null for the base.
  virtual void* valuePointer() const { return nullptr; }
  virtual void set(double p_value) = 0;
  virtual double get() const = 0;

  // The keyed value at the frame, or the variable's current value when the keys give none.
  double valueAt(float p_frame);
  // Writes the keyed value (or the variable's own value without keys) into the variable and
  // refreshes the last value; true when the property has keys.
  bool applyAtFrame(float p_frame);
  // Keys the current value when it moved by more than the tolerance since the last value, or
  // always with p_force; never when locked. The last value is not updated.
  bool keyIfChanged(uint32_t p_frame, bool p_force);
  // Refreshes an existing key at exactly this frame with the current value when it moved by
  // at least the tolerance; never when locked.
  bool updateKeyAtFrame(uint32_t p_frame);
  // Multiplies every key's value by the factor, then refreshes the last value.
  void scaleKeyValues(float p_factor);
  // Gives the key at p_index the interpolation p_mode (0 to 3): linear and spline reset its
  // weights to 1.0, step keeps them, spline break takes the tangents from the curve as it is
  // now (its slope at the key over the distance to each neighbour). False when the index or
  // mode is invalid or the key already has that mode.
  bool setKeyMode(uint32_t p_index, int32_t p_mode);
  void storeLastValue() { lastValue = get(); }

  // One selected byte, then the keys' packed form.
  uint64_t getPackedSize() const { return 1 + keys.getPackedSize(); }
  bool packData(uint8_t* r_buffer, uint64_t p_expectedSize) const;
  bool unPackData(const uint8_t* p_buffer, uint64_t p_maxSize);

  // "APData" with "UIsel", then the keys' blocks. The name is written by the owning group.
  bool write(Serializer& p_serializer) const;
  void read(Serializer& p_serializer);

  // Names, last value, tolerance, flags, range, step and default key mode; not the keys and
  // not the binding.
  static void copySettings(AnimatedProperty& r_destination, const AnimatedProperty& p_source);

  // Selection in the property explorer, stored as "UIsel" (any non-zero byte is selected).
  uint8_t selected() const { return m_selected; }
  void setSelected(uint8_t p_selected) {
    noteAnimationEdit();
    m_selected = p_selected;
  }

  std::string name = "NONE";         // unique within its set
  std::string displayName = "NONE";  // label shown in editors
  double lastValue = 0.0;
  // Smallest change of the variable that counts as an edit: 1e-4 in single precision.
  double tolerance = double(1e-4f);
  uint8_t locked = 0;    // keying leaves a locked property alone
  uint8_t hidden = 0;    // not listed by the property explorer
  float minimum = 0.0f;  // value range shown by the curve editor
  float maximum = 0.0f;
  float step = 0.0f;                           // 0 continuous, 1 for int and bool values
  int32_t defaultKeyMode = KEYFRAME_SPLINE;    // lerptype of keys that keying creates
  KeyFrameSequence keys;

 private:
  uint8_t m_selected = 0;
};

// A property bound to a variable of type T (bool, int32_t, uint32_t or float).
//   bool:     get gives the byte's numeric value; set stores 1 for anything but 0.0 (NaN too)
//   int:      set truncates toward zero, saturating at the type's range; NaN stores 0
//   unsigned: the same within 0 .. 4294967295
//   float:    set rounds to the nearest float
// The conversions of AnimatedPropertyScalar, one overload per bound type.
void animatedScalarSet(bool* r_variable, double p_value);
void animatedScalarSet(int32_t* r_variable, double p_value);
void animatedScalarSet(uint32_t* r_variable, double p_value);
void animatedScalarSet(float* r_variable, double p_value);
double animatedScalarGet(const bool* p_variable);
double animatedScalarGet(const int32_t* p_variable);
double animatedScalarGet(const uint32_t* p_variable);
double animatedScalarGet(const float* p_variable);

template <class T>
class AnimatedPropertyScalar : public AnimatedProperty {
 public:
  explicit AnimatedPropertyScalar(T* p_variable) : m_variable(p_variable) {}

  void* valuePointer() const override { return m_variable; }
  void set(double p_value) override { animatedScalarSet(m_variable, p_value); }
  double get() const override { return animatedScalarGet(m_variable); }

 private:
  T* m_variable;  // owned by the owner of the property
};

}  // namespace orvo
