// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material text: one section per filled slot.
//
//   @Sub SRMerge = SRMerge          header: slot name, " = ", class name
//       Texture Tiling = 1          one line per field: name, " = ", value in its kind's form
//   @End                            then an empty line
//
// Reading takes tokens at the top level (only "@Sub" means something), names up to "=" and
// lets each field read its own value, so a value may be followed by "@End" on its line. Older
// slot and class names are accepted; unknown ones are logged and skipped.
#include <locale>
#include <map>
#include <sstream>

#include "material/materialanimator.h"
#include "core/log.h"
#include "core/stringparse.h"
#include "core/textreader.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/subroutineslots.h"

namespace orvo {

namespace {

struct LegacySlot {
  const char* name;
  int32_t slot;
};
const LegacySlot kLegacySlots[] = {{"Diffuse", 2},        {"Diffuse Light", 3}, {"Specular", 7},
                                   {"Specular Light", 5}, {"SREmissive", 11},   {"SRReflection2", 8}};

void skipLine(std::istream& p_in) {
  std::string rest;
  readTextLine(p_in, rest, 0);
}

// A field name as readTextLine reads it up to "="; r_atLineEnd says that the line (or the text)
// ended before any "=", so that nothing of the line is left to skip.
void readFieldName(std::istream& p_in, std::string& r_name, bool& r_atLineEnd) {
  while (p_in.peek() == ' ' || p_in.peek() == '\t') p_in.get();
  r_name.clear();
  r_atLineEnd = true;
  for (;;) {
    const int c = p_in.get();
    if (c == std::char_traits<char>::eof() || c == '\n' || c == '\r') break;
    if (c == '=') {
      r_atLineEnd = false;
      break;
    }
    r_name.push_back(static_cast<char>(c));
  }
  while (!r_name.empty() && (r_name.back() == ' ' || r_name.back() == '\t')) r_name.pop_back();
}

// A value as a warning quotes it: whole when short, else its start and its length, so that a
// value of megabytes (a pasted blob, a file cut into the wrong place) makes no line that long.
std::string quotedForLog(const std::string& p_value) {
  constexpr size_t kQuoted = 80;
  if (p_value.size() <= kQuoted) return p_value;
  size_t cut = kQuoted;
  // Cut before a UTF-8 continuation byte's lead, not inside a character.
  while (cut > 0 && (static_cast<unsigned char>(p_value[cut]) & 0xC0) == 0x80) --cut;
  return p_value.substr(0, cut) + "... (" + std::to_string(p_value.size()) + " bytes)";
}

// One field's value. A value that does not read (a word where a number belongs, a number too
// large for the field) is reported and skipped: the field keeps the value it had, the rest of
// its line is dropped and reading goes on with the next line, so that one mistyped value in a
// hand-edited file costs neither the other fields nor the sections after it. True when the
// skipped line ended with the section's "@End".
bool readFieldValue(std::istream& p_in, MatField& r_field, const std::string& p_name) {
  const std::string before = r_field.valueText();
  const std::streampos start = p_in.tellg();
  r_field.readValue(p_in);
  if (!p_in.fail()) return false;
  p_in.clear();
  if (start != std::streampos(-1)) p_in.seekg(start);
  std::string value;
  readTextLine(p_in, value, 0);
  bool sectionEnded = false;
  const size_t end = value.rfind("@End");
  if (end != std::string::npos && end + 4 == value.size() &&
      (end == 0 || value[end - 1] == ' ' || value[end - 1] == '\t')) {
    value.erase(end);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    sectionEnded = true;
  }
  logWarning("material field '%s' has a value that cannot be read ('%s'); it keeps %s", p_name.c_str(),
             quotedForLog(value).c_str(), quotedForLog(before).c_str());
  if (r_field.getTypeCode() != MATFIELD_TEXTURE) {
    StringParse previous(before);
    r_field.readValue(previous);
  }
  return sectionEnded;
}

// Field lines of one section, up to "@End" or the end (or failure) of the stream. The n-th
// line naming a field fills the n-th field of that name.
void readSectionFields(std::istream& p_in, MaterialSubroutine& p_subroutine) {
  std::map<std::string, uint32_t> seen;
  std::string name;
  bool atLineEnd = false;
  while (p_in) {
    readFieldName(p_in, name, atLineEnd);
    if (name == "@End") return;
    if (name.empty()) continue;
    const uint32_t occurrence = seen[name]++;
    SmartReference<MatField> field = p_subroutine.findField(name, occurrence);
    if (!field && !p_subroutine.findField(name.c_str())) field = p_subroutine.findLegacyField(name);
    // Text without "=" (left after a value, or a line of its own) names no field; it must not
    // take the next line with it.
    if (field && !atLineEnd) {
      if (readFieldValue(p_in, *field, name)) return;
    } else if (!atLineEnd) {
      skipLine(p_in);
    }
  }
}

}  // namespace

bool MaterialResource::findSlotByName(const std::string& p_name, int32_t& r_slot) {
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot)
    if (p_name == slotIdentifier(slot)) return r_slot = slot, true;
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot)
    if (p_name == slotDisplayName(slot)) return r_slot = slot, true;
  for (const LegacySlot& legacy : kLegacySlots)
    if (p_name == legacy.name) return r_slot = legacy.slot, true;
  return false;
}

std::string MaterialResource::toString() const {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot) {
    const MaterialSubroutine* subroutine = m_subroutines[slot].get();
    if (!subroutine) continue;
    out << "@Sub " << slotIdentifier(slot) << " = " << subroutine->getClassName() << '\n';
    for (const auto& field : subroutine->fields()) {
      if (field->getName().empty()) continue;
      out << "    " << field->getName() << " = ";
      field->writeValue(out);
      out << '\n';
    }
    out << "@End\n\n";
  }
  return out.str();
}

bool MaterialResource::fromString(const char* p_text) {
  if (!p_text) return false;
  // The slots are emptied all at once and the animation bound again once the text is read: a
  // rebinding after each emptied slot would drop the properties and keys of every subroutine the
  // text puts back of the same class (the merge slot's tiling keys among them).
  for (auto& subroutine : m_subroutines) subroutine = nullptr;

  // Left in, a byte-order mark would join the first "@Sub" and hide that subroutine.
  std::string text(p_text);
  dropByteOrderMark(text);
  StringParse in(text.c_str());
  std::string token;
  for (;;) {
    readToken(in, token);
    if (token.empty()) break;
    if (token != "@Sub") continue;
    std::string slotName;
    readTextLine(in, slotName, '=');
    int32_t slot = 0;
    if (!findSlotByName(slotName, slot)) {
      skipLine(in);
      logWarning("unknown token '%s' found in Material file", slotName.c_str());
      continue;
    }
    std::string className;
    readTextLine(in, className, 0);
    SubroutinePlacement placement{this, slot};
    SmartReference<MaterialSubroutine> subroutine = createSubroutineByClassName(placement, className.c_str());
    if (!subroutine) {
      logWarning("unknown token '%s' found in Material file", className.c_str());
      continue;
    }
    m_subroutines[placement.slot] = subroutine;
    readSectionFields(in, *subroutine);
  }

  if (!m_subroutines[15]) {
    // Nothing may stay bound to the released subroutines' storage.
    m_animator->reLinkProperties();
    return false;
  }
  for (auto& subroutine : m_subroutines) {
    if (!subroutine) continue;
    for (const auto& field : subroutine->fields()) field->finishLoad();
    subroutine->afterLoad();
  }
  // The groups of the loaded subroutines, every property bound to their fields.
  m_animator->reLinkProperties();
  compileShaders(0, false);
  if (m_subroutines[0]) postMaterialChange(this, 1, false, false, false);
  return true;
}

}  // namespace orvo
