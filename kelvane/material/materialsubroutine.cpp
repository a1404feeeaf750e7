// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialsubroutine.h"

#include <cstring>

#include "material/materialevents.h"
#include "material/matfieldtexture.h"
#include "material/subroutineslots.h"
#include "material/texturepreview.h"
#include "cpr/pixelformat.h"

namespace orvo {

// Chains through p_hash: passing an earlier result continues that hash, so hashing a buffer in
// pieces gives the same value as hashing it whole. An empty range returns p_hash unchanged. The
// multiply must stay ahead of the XOR; swapping them gives FNV-1a and changes every hash.
uint64_t fnv1(const void* p_data, size_t p_size, uint64_t p_hash) {
  const unsigned char* bytes = static_cast<const unsigned char*>(p_data);
  for (size_t i = 0; i < p_size; ++i) {
    p_hash *= 0x100000001b3ull;
    p_hash ^= bytes[i];
  }
  return p_hash;
}

MaterialSubroutine::MaterialSubroutine(const SubroutinePlacement& p_placement)
    : m_material(p_placement.material), m_slot(p_placement.slot) {}

MaterialSubroutine::~MaterialSubroutine() = default;

void MaterialSubroutine::placeGUI(AutoWindow& r_window) {
  for (const SmartReference<MatField>& field : m_fields) field->placeGUI(r_window);
}

// The empty bases let a caller run every hook on any subroutine without asking which ones it
// overrides.
void MaterialSubroutine::addShaderSources(uint32_t, ShaderDefines&) {}
void MaterialSubroutine::bindUniforms(uint32_t, SceneRenderContext&) {}
void MaterialSubroutine::afterDraw(uint32_t) {}
void MaterialSubroutine::drawOwnPass(cpr::Output*) {}
void MaterialSubroutine::afterLoad() {}
SmartReference<MatField> MaterialSubroutine::findLegacyField(const std::string&) { return nullptr; }

// Searches the slot table by class name and ignores the subroutine's own slot, so a class listed
// under several slots gets the label from the lowest one. A null table entry is skipped and does
// not end the search.
std::string MaterialSubroutine::getDisplayName() const {
  for (int32_t slot = 0; slot < int32_t(MATERIAL_SLOT_COUNT); ++slot)
    for (uint32_t choice = 0; choice < SUBROUTINE_CHOICES_PER_SLOT; ++choice) {
      const char* className = slotChoiceClass(slot, choice);
      if (className && m_className == className) return slotChoiceLabel(slot, choice);
    }
  return std::string();
}

SmartReference<MatField> MaterialSubroutine::fieldAt(size_t p_index) const {
  return p_index < m_fields.size() ? m_fields[p_index] : nullptr;
}

SmartReference<MatField> MaterialSubroutine::findField(const char* p_name) const {
  if (!p_name) return nullptr;
  for (const SmartReference<MatField>& field : m_fields)
    if (field->getName() == p_name) return field;
  return nullptr;
}

SmartReference<MatField> MaterialSubroutine::findField(const std::string& p_name, uint32_t p_occurrence) const {
  // The countdown sits behind the name test, so only fields of that name use it up. With fields A,
  // B, A and occurrence 1, the first A lowers it to 0, B leaves it alone and the second A is
  // returned.
  for (const SmartReference<MatField>& field : m_fields)
    if (field->getName() == p_name && p_occurrence-- == 0) return field;
  return nullptr;
}

void MaterialSubroutine::truncateFields(size_t p_count) {
  // Only ever shrinks: a larger count passed to resize would append null references, which the
  // loops over m_fields dereference unchecked.
  if (m_fields.size() > p_count) m_fields.resize(p_count);
}

void MaterialSubroutine::addField(SmartReference<MatField> p_field, bool p_rowBreak, bool p_noLabel, bool p_flag3,
                                  bool p_stretchAfter) {
  if (!p_field) return;
  p_field->setRowBreak(p_rowBreak);
  p_field->setNoLabel(p_noLabel);
  p_field->setFlag3(p_flag3);
  p_field->setStretchAfter(p_stretchAfter);
  // One bit per slot, so slot 8 posts 0x100.
  const uint32_t mask = 1u << m_slot;
  MaterialResource* material = m_material;
  // Both change callbacks capture the material and the mask by value rather than the subroutine.
  // The material pointer is not counted, so the material must still exist whenever a field reports
  // a change.
  p_field->setOnCommit([material, mask]() { postMaterialChange(material, mask, false, false, true); });
  p_field->setOnLiveChange([material, mask]() { postMaterialChange(material, mask, true, false, true); });
  // Taken before the move below empties p_field. The callback is stored in the field itself, so
  // capturing a counted reference there would form a cycle and the field would never be released.
  MatField* field = p_field.get();
  MaterialSubroutine* self = this;
  p_field->setPreviewCallback(
      [self, field](SmartReferenceObject* p_button) { toggleTexturePreview(*self, *field, p_button); });
  m_fields.push_back(std::move(p_field));
}

// Works in two rounds: pairs of equal kind and name first, then one fallback for the first texture
// field alone. Fields left without a partner keep the values they were constructed with.
void MaterialSubroutine::copyFieldsFrom(const MaterialSubroutine& p_previous) {
  MatField* firstTexture = nullptr;
  for (const SmartReference<MatField>& field : m_fields)
    if (field->getTypeCode() == MATFIELD_TEXTURE) {
      firstTexture = field.get();
      break;
    }
  std::vector<bool> used(p_previous.m_fields.size(), false);
  bool textureFilled = false;
  for (const SmartReference<MatField>& field : m_fields) {
    for (size_t i = 0; i < p_previous.m_fields.size(); ++i) {
      const MatField& old = *p_previous.m_fields[i];
      if (old.getTypeCode() != field->getTypeCode() || old.getName() != field->getName()) continue;
      field->copyFrom(old);
      used[i] = true;
      // Only the first texture field counts here; a match on a later one still leaves the fallback
      // open.
      if (field.get() == firstTexture) textureFilled = true;
      break;
    }
  }
  if (!firstTexture || textureFilled) return;
  // If the old textures are "Base" and "Mask" and the new ones "Color" and "Mask", "Mask" pairs by
  // name and "Color" then takes "Base", the first old texture not yet used.
  for (size_t i = 0; i < p_previous.m_fields.size(); ++i) {
    if (used[i] || p_previous.m_fields[i]->getTypeCode() != MATFIELD_TEXTURE) continue;
    firstTexture->copyFrom(*p_previous.m_fields[i]);
    return;
  }
}

namespace {
// The kind code is compared first because static_cast checks nothing. Only the first field of the
// name is considered. The plain pointer outlives the local reference because m_fields still holds
// the field, so use it before the field list changes.
template <class T>
T* fieldOfKind(const MaterialSubroutine& p_subroutine, const char* p_name, uint32_t p_code) {
  SmartReference<MatField> field = p_subroutine.findField(p_name);
  return field && field->getTypeCode() == p_code ? static_cast<T*>(field.get()) : nullptr;
}
}  // namespace

// On false the getters leave the output untouched, so a caller can preset a default.
bool MaterialSubroutine::getFloatField(const char* p_name, float& r_value) const {
  const MatFieldFloat* field = fieldOfKind<MatFieldFloat>(*this, p_name, MATFIELD_FLOAT);
  if (field) r_value = *field->value();
  return field != nullptr;
}

bool MaterialSubroutine::getBoolField(const char* p_name, bool& r_value) const {
  const MatFieldBool* field = fieldOfKind<MatFieldBool>(*this, p_name, MATFIELD_BOOL);
  if (field) r_value = *field->value();
  return field != nullptr;
}

bool MaterialSubroutine::getEnumField(const char* p_name, int32_t& r_value) const {
  const MatFieldEnum* field = fieldOfKind<MatFieldEnum>(*this, p_name, MATFIELD_ENUM);
  if (field) r_value = *field->value();
  return field != nullptr;
}

bool MaterialSubroutine::getColorField(const char* p_name, float (&r_rgb)[3]) const {
  const MatFieldColor* field = fieldOfKind<MatFieldColor>(*this, p_name, MATFIELD_COLOR);
  // r_rgb is a reference to an array, so sizeof covers all three floats; with a pointer parameter
  // it would be the size of a pointer.
  if (field) std::memcpy(r_rgb, field->value(), sizeof(r_rgb));
  return field != nullptr;
}

bool MaterialSubroutine::getTextureField(const char* p_name, SmartReference<TextureResource>& r_texture) const {
  const MatFieldTexture* field = fieldOfKind<MatFieldTexture>(*this, p_name, MATFIELD_TEXTURE);
  if (!field || !field->isEnabled()) return false;
  r_texture = field->box().texture();
  return true;
}

// The setters write straight into the field's storage and post no material change themselves.
bool MaterialSubroutine::setFloatField(const char* p_name, float p_value) {
  MatFieldFloat* field = fieldOfKind<MatFieldFloat>(*this, p_name, MATFIELD_FLOAT);
  if (field) *field->value() = p_value;
  return field != nullptr;
}

bool MaterialSubroutine::setBoolField(const char* p_name, bool p_value) {
  MatFieldBool* field = fieldOfKind<MatFieldBool>(*this, p_name, MATFIELD_BOOL);
  if (field) *field->value() = p_value;
  return field != nullptr;
}

bool MaterialSubroutine::setEnumField(const char* p_name, int32_t p_value) {
  MatFieldEnum* field = fieldOfKind<MatFieldEnum>(*this, p_name, MATFIELD_ENUM);
  if (field) *field->value() = p_value;
  return field != nullptr;
}

bool MaterialSubroutine::setColorField(const char* p_name, const float (&p_rgb)[3]) {
  MatFieldColor* field = fieldOfKind<MatFieldColor>(*this, p_name, MATFIELD_COLOR);
  if (field) std::memcpy(field->value(), p_rgb, sizeof(p_rgb));
  return field != nullptr;
}

bool MaterialSubroutine::setTextureField(const char* p_name, SmartReference<TextureResource> p_texture) {
  MatFieldTexture* field = fieldOfKind<MatFieldTexture>(*this, p_name, MATFIELD_TEXTURE);
  if (field) field->setTexture(std::move(p_texture), false);
  return field != nullptr;
}

void MaterialSubroutine::addNameDefines(ShaderDefineGroup& r_group, const std::vector<std::string>& p_names) const {
  const bool secondary = isSecondary();
  // Both variants define "_p", so one shader source serves either slot: _p(tint) becomes tint in
  // the primary and tintSecondary in the secondary.
  r_group.defines.push_back({"_p", secondary ? "name##Secondary" : "name", "name"});
  if (!secondary) return;
  r_group.defines.push_back({"SUBROUTINE_SECONDARY", "", ""});
  // Renaming each listed name keeps the two copies from colliding when both end up in one shader.
  for (const std::string& name : p_names) r_group.defines.push_back({name, name + "Secondary", ""});
}

// Must use the same suffix as the "_p" define, or uniforms set by name would miss the secondary
// copy's.
std::string MaterialSubroutine::secondaryName(const char* p_name) const {
  return isSecondary() ? std::string(p_name) + "Secondary" : std::string(p_name);
}

uint64_t MaterialSubroutine::computeHash() const {
  uint64_t hash = fnv1(m_className.data(), m_className.size());
  for (const SmartReference<MatField>& field : m_fields) {
    // The kind code keeps fields of different kinds apart when their value hashes agree. Field
    // names are not hashed, but field order matters.
    const uint32_t words[2] = {field->hashValue(), field->getTypeCode()};
    for (uint32_t word : words) {
      // Split by shifts so the result does not depend on the machine's byte order: 0x01020304 is
      // hashed as 04, 03, 02, 01.
      const unsigned char bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
      hash = fnv1(bytes, 4, hash);
    }
  }
  return hash;
}

void MaterialSubroutine::channelSwizzle(const TextureResource* p_texture, int32_t p_channel, float (&r_swizzle)[4]) {
  r_swizzle[0] = r_swizzle[1] = r_swizzle[2] = r_swizzle[3] = 0.0f;
  // A null texture counts as having no format and so follows the ordinary channel rule: channel 2
  // gives (0,0,1,0).
  const uint32_t format = p_texture ? uint32_t(p_texture->desc().format) : uint32_t(cpr::PIXEL_FORMAT_NONE);
  const bool oneChannel = format == cpr::R8 || format == cpr::R16 || format == cpr::R_FLOAT16 || format == cpr::R_FLOAT32;
  if (oneChannel) {
    // Any channel but 3 reads the single stored one, even an out-of-range request: channels 1 and
    // -1 both give (1,0,0,0).
    r_swizzle[p_channel == 3 ? 3 : 0] = 1.0f;
  } else if (p_channel >= 0 && p_channel <= 3) {
    r_swizzle[p_channel] = 1.0f;
  } else {
    // No channel, also for a negative one: never a write outside the vector.
    r_swizzle[0] = -1.0f;
  }
}

}  // namespace orvo
