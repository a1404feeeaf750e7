// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/matfield.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>

#include "core/numbertext.h"
#include "core/textreader.h"
#include "material/materialgui.h"

namespace orvo {

// Turns the variables that fields point at into text and hashes, and fills them from text or from
// another field. Text goes through readValue and writeValue, which must mirror each other: a saved
// material is read back from what writeValue printed, and valueText supplies the copy that
// readFieldValue restores after a failed read. Each copyFrom compares type codes before its
// downcast. The value pointers are dereferenced unchecked, so the variables must outlive their
// fields. Storing a value fires none of the commit, live change or preview callbacks; those run
// only when called.
uint32_t djb2(const void* p_data, size_t p_size, uint32_t p_hash) {
  const unsigned char* bytes = static_cast<const unsigned char*>(p_data);
  for (size_t i = 0; i < p_size; ++i) p_hash = p_hash * 33u + bytes[i];
  return p_hash;
}

// --- MatField ---------------------------------------------------------------------------------

MatField::MatField(std::string p_name, std::string p_tooltipKey)
    : m_name(std::move(p_name)), m_tooltipKey(std::move(p_tooltipKey)) {}

MatField::~MatField() = default;

void MatField::placeGUI(AutoWindow& r_window) {
  if (materialGuiHooks().placeField) materialGuiHooks().placeField(*this, r_window);
}

// The state is stored before the hook runs, so a hook that asks isEnabled gets the new answer.
void MatField::setEnabled(bool p_enabled) {
  m_enabled = p_enabled;
  if (materialGuiHooks().enableField) materialGuiHooks().enableField(*this, p_enabled);
}

void MatField::copyFrom(const MatField&) {}

// "Tiling;2" gives "Tiling", while getName keeps the whole name as the key for the material text.
std::string MatField::getCaption() const {
  const size_t semicolon = m_name.find(';');
  return semicolon == std::string::npos ? m_name : m_name.substr(0, semicolon);
}

// The classic locale keeps digit grouping and decimal commas out, so the text can be parsed again
// whatever the global locale is.
std::string MatField::valueText() const {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  writeValue(out);
  return out.str();
}

// An unset callback makes the call do nothing; liveChange and preview follow the same rule.
void MatField::commit() const {
  if (m_onCommit) m_onCommit();
}

void MatField::liveChange() const {
  if (m_onLiveChange) m_onLiveChange();
}

void MatField::preview(SmartReferenceObject* p_button) const {
  if (m_onPreview) m_onPreview(p_button);
}

// --- Float ------------------------------------------------------------------------------------

MatFieldFloat::MatFieldFloat(std::string p_name, float* p_value, std::string p_tooltipKey, float p_min, float p_max,
                             float p_exponent)
    : MatField(std::move(p_name), std::move(p_tooltipKey)),
      m_min(p_min),
      m_max(p_max),
      m_exponent(p_exponent > 0.0f ? p_exponent : 1.0f),
      m_value(p_value) {}

// Hashes the bit pattern, not the number: 1.0 gives 0x3F800000, and 0.0 and -0.0 differ although
// they compare equal.
uint32_t MatFieldFloat::hashValue() const {
  uint32_t bits;
  std::memcpy(&bits, m_value, 4);
  return bits;
}

void MatFieldFloat::copyFrom(const MatField& p_other) {
  if (p_other.getTypeCode() == MATFIELD_FLOAT) *m_value = *static_cast<const MatFieldFloat&>(p_other).m_value;
}

// Stores the number as read, without limiting it to m_min and m_max. A word in place of a number
// fails the stream and also sets the variable to 0, so a caller that wants the old value must save
// it first.
void MatFieldFloat::readValue(std::istream& p_in) { p_in >> *m_value; }

// The shortest text that reads back as the same float: a value typed or computed precisely
// survives every save, copy and paste unchanged.
void MatFieldFloat::writeValue(std::ostream& p_out) const { writeShortestFloat(p_out, *m_value); }

float MatFieldFloat::knobPosition() const {
  // An empty or reversed range has no position and would divide by zero or flip the slider; the
  // negated test catches NaN bounds too.
  if (!(m_max > m_min)) return 0.0f;
  float t = (*m_value - m_min) / (m_max - m_min);
  if (!(t > 0.0f)) return 0.0f;  // also NaN
  if (t > 1.0f) t = 1.0f;
  // With a range of 0 to 10, exponent 2 and value 2.5, t is 0.25 and the knob sits at 0.25 to the
  // power 1/2, which is 0.5.
  return std::pow(t, 1.0f / m_exponent);
}

// --- Int --------------------------------------------------------------------------------------

MatFieldInt::MatFieldInt(std::string p_name, int32_t* p_value, int32_t p_min, int32_t p_max)
    : MatField(std::move(p_name), std::string()), m_min(p_min), m_max(p_max), m_value(p_value) {}

void MatFieldInt::copyFrom(const MatField& p_other) {
  if (p_other.getTypeCode() == MATFIELD_INT) *m_value = *static_cast<const MatFieldInt&>(p_other).m_value;
}

void MatFieldInt::readValue(std::istream& p_in) { p_in >> *m_value; }

void MatFieldInt::writeValue(std::ostream& p_out) const { p_out << *m_value; }

// Keeps the type code of MatFieldInt, so the two kinds can copy from each other.
MatFieldDummyInt::MatFieldDummyInt(int32_t* p_value) : MatFieldInt("ReloadSeed", p_value, 0, 1) {}

// --- Bool -------------------------------------------------------------------------------------

MatFieldBool::MatFieldBool(std::string p_name, bool* p_value, std::string p_tooltipKey)
    : MatField(std::move(p_name), std::move(p_tooltipKey)), m_value(p_value) {}

void MatFieldBool::copyFrom(const MatField& p_other) {
  if (p_other.getTypeCode() == MATFIELD_BOOL) *m_value = *static_cast<const MatFieldBool&>(p_other).m_value;
}

void MatFieldBool::readValue(std::istream& p_in) {
  // Read as a number, as a stream reads a bool: "0" false, any other integer true.
  long long number = 0;
  // Going through a local number leaves the bool untouched when the read fails, as it does for the
  // word "true".
  if (p_in >> number) *m_value = number != 0;
}

void MatFieldBool::writeValue(std::ostream& p_out) const { p_out << (*m_value ? "1" : "0"); }

// --- Enum -------------------------------------------------------------------------------------

MatFieldEnum::MatFieldEnum(std::string p_name, int32_t* p_value, std::vector<std::string> p_choices,
                           std::string p_tooltipKey)
    : MatField(std::move(p_name), std::move(p_tooltipKey)), m_value(p_value), m_choices(std::move(p_choices)) {}

void MatFieldEnum::copyFrom(const MatField& p_other) {
  // Copies the bare index; the choice labels of the two fields are not compared.
  if (p_other.getTypeCode() == MATFIELD_ENUM) *m_value = *static_cast<const MatFieldEnum&>(p_other).m_value;
}

void MatFieldEnum::readValue(std::istream& p_in) { p_in >> *m_value; }

void MatFieldEnum::writeValue(std::ostream& p_out) const { p_out << *m_value; }

// --- Color ------------------------------------------------------------------------------------

MatFieldColor::MatFieldColor(std::string p_name, float* p_rgb, std::string p_tooltipKey, int32_t p_channelIndex)
    : MatField(std::move(p_name), std::move(p_tooltipKey)), m_value(p_rgb), m_channelIndex(p_channelIndex) {}

uint32_t MatFieldColor::hashValue() const { return djb2(m_value, 3 * sizeof(float)); }

void MatFieldColor::copyFrom(const MatField& p_other) {
  if (p_other.getTypeCode() == MATFIELD_COLOR)
    std::memcpy(m_value, static_cast<const MatFieldColor&>(p_other).m_value, 3 * sizeof(float));
}

// Extraction stops at the first bad component: "0.5 x 1" leaves red 0.5, green 0 and blue as it
// was. Undoing a failed read therefore means restoring all three.
void MatFieldColor::readValue(std::istream& p_in) { p_in >> m_value[0] >> m_value[1] >> m_value[2]; }

void MatFieldColor::writeValue(std::ostream& p_out) const {
  writeShortestFloat(p_out, m_value[0]);
  p_out << ' ';
  writeShortestFloat(p_out, m_value[1]);
  p_out << ' ';
  writeShortestFloat(p_out, m_value[2]);
}

// --- Shader file ------------------------------------------------------------------------------

MatFieldShaderFile::MatFieldShaderFile(std::string* p_path, Callback p_parseShader)
    : MatField("ShaderFilePath", std::string()), m_path(p_path), m_parseShader(std::move(p_parseShader)) {}

// Starts from 5381, so the path "a" hashes to 5381 * 33 + 97 = 177670 and an empty path to 5381
// itself.
uint32_t MatFieldShaderFile::hashValue() const { return djb2(m_path->data(), m_path->size()); }

// Copies the path alone; m_parseShader is called from readValue, not from here.
void MatFieldShaderFile::copyFrom(const MatField& p_other) {
  if (p_other.getTypeCode() == MATFIELD_SHADERFILE) *m_path = *static_cast<const MatFieldShaderFile&>(p_other).m_path;
}

void MatFieldShaderFile::readValue(std::istream& p_in) {
  readQuotedToken(p_in, *m_path);
  // Must follow the read, so that the owner finds the new path in its variable when it parses.
  if (m_parseShader) m_parseShader();
}

// The quotes hold a path with blanks together as one token when it is read back.
void MatFieldShaderFile::writeValue(std::ostream& p_out) const { p_out << '"' << *m_path << '"'; }

}  // namespace orvo
