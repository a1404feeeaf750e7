// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MatField: one editable parameter of a shading subroutine.
//
// A field never stores its value: it points at a member variable of its subroutine, which reads
// that variable when it binds its uniforms. What a field owns is its name (the key in the
// material text; the part before the first ';' is the caption), its tooltip key, three
// callbacks the subroutine connects to change notification, four layout flags for the panel,
// and an enabled state. Each kind writes and reads the text form of its value and hashes it.
//
// The kinds and their codes (first letter in the most significant byte):
//   MatFieldFloat DFLT, MatFieldInt DINT, MatFieldBool DBLN, MatFieldEnum DNUM,
//   MatFieldColor DCLR, MatFieldTexture DTEX (matfieldtexture.h), MatFieldShaderFile DSHD,
//   MatFieldDummyInt DINT.
//
// Does not: build controls. placeGUI and setEnabled go through the GUI hooks
// (material/materialgui.h); the controls the GUI makes are kept on the field as its opaque GUI
// state and released with it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/function.h"
#include "core/smartreference.h"
#include "resource/resource.h"

namespace orvo {

class AutoWindow;

constexpr uint32_t MATFIELD_FLOAT = fourCharCode("DFLT");
constexpr uint32_t MATFIELD_INT = fourCharCode("DINT");
constexpr uint32_t MATFIELD_BOOL = fourCharCode("DBLN");
constexpr uint32_t MATFIELD_ENUM = fourCharCode("DNUM");
constexpr uint32_t MATFIELD_COLOR = fourCharCode("DCLR");
constexpr uint32_t MATFIELD_TEXTURE = fourCharCode("DTEX");
constexpr uint32_t MATFIELD_SHADERFILE = fourCharCode("DSHD");

// djb2: 5381, then hash * 33 + byte for every byte, in 32-bit arithmetic.
uint32_t djb2(const void* p_data, size_t p_size, uint32_t p_hash = 5381);

class MatField : public SmartReferenceObject {
 public:
  using Callback = Function<void()>;
  // A preview request, with the control whose button asked for it (may be null).
  using PreviewCallback = Function<void(SmartReferenceObject*)>;

  MatField(std::string p_name, std::string p_tooltipKey);
  ~MatField() override;

  virtual uint32_t getTypeCode() const = 0;
  virtual uint32_t hashValue() const = 0;
  // Copies the other field's value into this field's variable; fields of another kind are
  // ignored.
  virtual void copyFrom(const MatField& p_other);
  // Adds the field's controls to a panel (through the GUI hook; nothing without one).
  virtual void placeGUI(AutoWindow& r_window);
  // Records the state and enables or disables the field's controls.
  virtual void setEnabled(bool p_enabled);
  virtual void setTooltip(const std::string& p_key) { m_tooltipKey = p_key; }
  virtual void setPreviewCallback(const PreviewCallback& p_callback) { m_onPreview = p_callback; }
  // Parses the value from the material text, right after the " = " of its line. A value that
  // does not parse leaves the stream failed.
  virtual void readValue(std::istream& p_in) = 0;
  // Completes a value that readValue started loading in the background. Base: nothing.
  virtual void finishLoad() {}
  // Prints the value, nothing before or after it.
  virtual void writeValue(std::ostream& p_out) const = 0;

  const std::string& getName() const { return m_name; }
  // The name up to the first ';' (the whole name without one).
  std::string getCaption() const;
  const std::string& getTooltipKey() const { return m_tooltipKey; }
  bool isEnabled() const { return m_enabled; }
  // The value's text form, as writeValue prints it.
  std::string valueText() const;

  void setOnCommit(const Callback& p_callback) { m_onCommit = p_callback; }
  void setOnLiveChange(const Callback& p_callback) { m_onLiveChange = p_callback; }
  // Fire the callbacks as the controls do (an edit committed, a slider dragged, a preview asked).
  void commit() const;
  void liveChange() const;
  void preview(SmartReferenceObject* p_button = nullptr) const;

  void setRowBreak(bool p_value) { m_rowBreak = p_value; }
  void setNoLabel(bool p_value) { m_noLabel = p_value; }
  void setFlag3(bool p_value) { m_flag3 = p_value; }
  void setStretchAfter(bool p_value) { m_stretchAfter = p_value; }
  bool rowBreak() const { return m_rowBreak; }
  bool noLabel() const { return m_noLabel; }
  bool flag3() const { return m_flag3; }
  bool stretchAfter() const { return m_stretchAfter; }

  // The controls the GUI made for the field (an object of the GUI's), or null.
  SmartReferenceObject* guiState() const { return m_gui.get(); }
  void setGuiState(SmartReference<SmartReferenceObject> p_state) { m_gui = std::move(p_state); }

 protected:
  std::string m_name;
  std::string m_tooltipKey;
  Callback m_onCommit;
  Callback m_onLiveChange;
  PreviewCallback m_onPreview;
  bool m_rowBreak = true;
  bool m_noLabel = false;
  bool m_flag3 = true;
  bool m_stretchAfter = false;
  bool m_enabled = true;
  SmartReference<SmartReferenceObject> m_gui;
};

// A float edited by a slider with a response curve and a text box.
class MatFieldFloat : public MatField {
 public:
  // An exponent of 0 or less is taken as 1 (a linear slider).
  MatFieldFloat(std::string p_name, float* p_value, std::string p_tooltipKey, float p_min, float p_max,
                float p_exponent);
  uint32_t getTypeCode() const override { return MATFIELD_FLOAT; }
  uint32_t hashValue() const override;
  void copyFrom(const MatField& p_other) override;
  void readValue(std::istream& p_in) override;
  void writeValue(std::ostream& p_out) const override;

  float* value() const { return m_value; }
  float minimum() const { return m_min; }
  float maximum() const { return m_max; }
  float exponent() const { return m_exponent; }
  // Where the slider's knob sits (0 to 1) for the current value: the value normalised to the
  // range, clamped, raised to 1 / exponent.
  float knobPosition() const;

 private:
  float m_min, m_max, m_exponent;
  float* m_value;
};

// A 32-bit integer edited by a slider and a text box.
class MatFieldInt : public MatField {
 public:
  MatFieldInt(std::string p_name, int32_t* p_value, int32_t p_min, int32_t p_max);
  uint32_t getTypeCode() const override { return MATFIELD_INT; }
  uint32_t hashValue() const override { return uint32_t(*m_value); }
  void copyFrom(const MatField& p_other) override;
  void readValue(std::istream& p_in) override;
  void writeValue(std::ostream& p_out) const override;

  int32_t* value() const { return m_value; }
  int32_t minimum() const { return m_min; }
  int32_t maximum() const { return m_max; }

 protected:
  int32_t m_min, m_max;
  int32_t* m_value;
};

// The custom subroutine's hidden "ReloadSeed" (range 0 to 1): stored and hashed, never shown.
class MatFieldDummyInt : public MatFieldInt {
 public:
  explicit MatFieldDummyInt(int32_t* p_value);
  void placeGUI(AutoWindow&) override {}
};

// A bool edited by a check box; written "0" or "1".
class MatFieldBool : public MatField {
 public:
  MatFieldBool(std::string p_name, bool* p_value, std::string p_tooltipKey);
  uint32_t getTypeCode() const override { return MATFIELD_BOOL; }
  uint32_t hashValue() const override { return *m_value ? 1u : 0u; }
  void copyFrom(const MatField& p_other) override;
  void readValue(std::istream& p_in) override;
  void writeValue(std::ostream& p_out) const override;

  bool* value() const { return m_value; }

 private:
  bool* m_value;
};

// The index of one choice of a list; written as the index.
class MatFieldEnum : public MatField {
 public:
  // The choice labels are copied.
  MatFieldEnum(std::string p_name, int32_t* p_value, std::vector<std::string> p_choices, std::string p_tooltipKey);
  uint32_t getTypeCode() const override { return MATFIELD_ENUM; }
  uint32_t hashValue() const override { return uint32_t(*m_value); }
  void copyFrom(const MatField& p_other) override;
  void readValue(std::istream& p_in) override;
  void writeValue(std::ostream& p_out) const override;

  int32_t* value() const { return m_value; }
  const std::vector<std::string>& choices() const { return m_choices; }

 private:
  int32_t* m_value;
  std::vector<std::string> m_choices;
};

// Three floats (red, green, blue), written separated by single blanks.
class MatFieldColor : public MatField {
 public:
  MatFieldColor(std::string p_name, float* p_rgb, std::string p_tooltipKey, int32_t p_channelIndex);
  uint32_t getTypeCode() const override { return MATFIELD_COLOR; }
  // djb2 over the twelve bytes of the three floats in memory order.
  uint32_t hashValue() const override;
  void copyFrom(const MatField& p_other) override;
  void readValue(std::istream& p_in) override;
  void writeValue(std::ostream& p_out) const override;

  float* value() const { return m_value; }
  int32_t channelIndex() const { return m_channelIndex; }

 private:
  float* m_value;
  int32_t m_channelIndex;
};

// The custom subroutine's shader file path, named "ShaderFilePath", written in double quotes.
// Reading a path asks the owner to parse its shader files again (the owner's callback); the
// shader itself is not reloaded.
class MatFieldShaderFile : public MatField {
 public:
  MatFieldShaderFile(std::string* p_path, Callback p_parseShader);
  uint32_t getTypeCode() const override { return MATFIELD_SHADERFILE; }
  // djb2 over the path bytes.
  uint32_t hashValue() const override;
  void copyFrom(const MatField& p_other) override;
  // One token: a double quote starts a run that keeps blanks up to the next double quote;
  // without quotes the token ends at whitespace.
  void readValue(std::istream& p_in) override;
  void writeValue(std::ostream& p_out) const override;

  std::string* value() const { return m_path; }
  // The path has no controls: the custom subroutine's panel shows it.
  void placeGUI(AutoWindow&) override {}

 private:
  std::string* m_path;
  Callback m_parseShader;
};

}  // namespace orvo
