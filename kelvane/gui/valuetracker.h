// ValueTracker: the base of controls that show and edit one value kept elsewhere (a field of
// a settings record, of a scene object, or a getter and setter pair), reached only through a
// Converter that reads and writes it as text, integer, float or bool and notices changes made
// behind the control's back.
//
// Text goes through the C locale whatever the process locale is. A tracker nobody binds
// edits a float of its own, which starts at 0. How its edits count as scene changes is the
// control base's sceneChangeMode.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "core/smartreference.h"
#include "gui/control.h"

namespace orvo {

class ValueTracker : public Control {
 public:
  class Converter : public SmartReferenceObject {
   public:
    // The value as text; false when there is none to show.
    virtual bool toString(std::string& r_out) = 0;
    // Parses the text into the value; true when a value was parsed.
    virtual bool fromString(const char* p_text) = 0;
    virtual int32_t getInt() = 0;
    virtual void setInt(int32_t p_value) = 0;
    virtual float getFloat() = 0;
    virtual void setFloat(float p_value) = 0;
    virtual bool getBool() = 0;
    virtual void setBool(bool p_value) = 0;
    // True when the value differs from the cached copy, which then takes the current value.
    virtual bool pollChanged() = 0;
    // Rewrites typed text before fromString (decimal commas for floats).
    virtual void normalizeText(std::string& r_text) = 0;
  };

  // Selects the hexadecimal text form ("%0.6x") of a 32-bit integer.
  struct HexInt {
    int32_t value;
  };

  static constexpr uint32_t kTypeCode = controlCode("VTRC");

  ValueTracker();
  ~ValueTracker() override = default;

  uint32_t typeCode() const override { return kTypeCode; }
  // Re-reads the bound value into the control's display; the base shows nothing.
  virtual void refreshFromValue() {}

  // How edits through the control count as scene changes: 0 none while dragging, 1 dragging
  // advances the change count, 2 committed steps do not advance it.
  void setSceneChangeMode(uint8_t p_mode) { sceneChangeMode = p_mode; }

  // The variable must outlive the binding.
  void bindFloat(float* p_value);
  void bindBool(bool* p_value);
  void bindInt(int32_t* p_value);
  void bindUnsigned(uint32_t* p_value);
  void bindShort(int16_t* p_value);
  void bindChar(char* p_value);
  void bindUnsignedChar(uint8_t* p_value);
  void bindUInt64(unsigned long long* p_value);
  void bindHexInt(int32_t* p_value);
  void bindString(std::string* p_value);

  // Getter and setter, either of which may be empty.
  void trackBoolLambda(const Function<bool()>& p_get, const Function<void(bool)>& p_set);
  void trackFloatLambda(const Function<float()>& p_get, const Function<void(float)>& p_set);
  void trackIntLambda(const Function<int32_t()>& p_get, const Function<void(int32_t)>& p_set);
  void trackStringLambda(const Function<std::string()>& p_get, const Function<void(std::string)>& p_set);

  Converter& converter() { return *m_converter; }
  // True while bound to an unsigned variable, which stores a negative number wrapped around.
  bool bindsUnsigned() const { return m_unsigned; }

 private:
  void install(Converter* p_converter, bool p_unsigned = false);

  SmartReference<Converter> m_converter;
  bool m_unsigned = false;
  float m_ownValue = 0.0f;
};

}  // namespace orvo
