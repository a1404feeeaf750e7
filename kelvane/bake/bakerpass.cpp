/*
 * Registers a pass's output maps and moves its settings in and out of the baker's serializer
 * block. Saving and loading both rebuild the table of StoredField rows through the virtual
 * storedFields, then walk it with writeStoredFields or readStoredFields, so one list fixes tags,
 * encodings and member addresses. The per-map suffixes are handled separately, ahead of that
 * table. Names go through fieldName in both directions, which keeps the written and the looked-up
 * name equal.
 */
#include "bake/bakerpass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/render.h"
#include "resource/textureresource.h"

namespace orvo {

uint64_t makeTag(const std::string& p_text) {
  if (p_text.size() > 8) {
    logError("String constant %s too long; limit is 8 characters.", p_text.c_str());
    return 0;
  }
  return serializerName(p_text.c_str());
}

namespace {

// The name a field is written and looked up under: the tag's own text, or the empty name (tag
// 0) for a text that does not fit.
std::string fieldName(const std::string& p_tag) { return makeTag(p_tag) ? p_tag : std::string(); }

}  // namespace

BakerPass::~BakerPass() = default;

void BakerPass::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL |
                         cpr::Render::CLEAR_LOAD_STORE_ALL,
                     0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
}

void BakerPass::registerMap(const char* p_displayName, const char* p_category, const char* p_settingsKey,
                            const char* p_longId, const char* p_shortCode, BakerSettingsGui p_settings, bool p_isColor) {
  BakerOutputMap map;
  map.displayName = p_displayName;
  map.category = p_category;
  map.settingsKey = p_settingsKey;
  // Both suffixes start as the same id; read replaces only suffix, so defaultSuffix still holds
  // the registered value after loading.
  map.suffix = p_longId;
  map.defaultSuffix = p_longId;
  map.shortCode = p_shortCode;
  // A null function becomes the empty noBakerSettings, so a registered map's settingsGui is never
  // null.
  map.settingsGui = p_settings ? p_settings : noBakerSettings;
  map.isColor = p_isColor;
  maps.push_back(std::move(map));
}

bool BakerPass::wantsBake() const {
  for (const BakerOutputMap& map : maps)
    if (map.included && map.enabled) return true;
  return false;
}

bool BakerPass::write(Serializer::WriteBlock& r_block) {
  // A short code of six characters plus "sk" fills the eight-character tag exactly; a longer code
  // would put the suffix under the empty name.
  for (const BakerOutputMap& map : maps) r_block.addString(fieldName(map.shortCode + "sk").c_str(), map.suffix);
  std::vector<StoredField> fields;
  // The rows hold raw pointers to this pass's members, so the table is built afresh for each call
  // and dropped at its end.
  storedFields(fields);
  writeStoredFields(r_block, fields);
  return true;
}

void BakerPass::read(Serializer::ReadBlock& p_block) {
  for (BakerOutputMap& map : maps) {
    std::string suffix;
    // The string is read into a local first, so a failed read leaves the map's current suffix
    // untouched.
    if (p_block.readBlockString(fieldName(map.shortCode + "sk").c_str(), &suffix)) map.suffix = suffix;
  }
  std::vector<StoredField> fields;
  storedFields(fields);
  readStoredFields(p_block, fields);
}

void writeStoredFields(Serializer::WriteBlock& r_block, const std::vector<StoredField>& p_fields) {
  for (const StoredField& f : p_fields) {
    const std::string name = fieldName(f.tag);
    switch (f.kind) {
      case StoredField::Bool: r_block.addBools(name.c_str(), static_cast<const bool*>(f.at), f.count); break;
      case StoredField::U32:
        r_block.addBytes(name.c_str(), f.at, 4 * f.count);
        break;
      case StoredField::I32: r_block.addI32s(name.c_str(), static_cast<const int32_t*>(f.at), f.count); break;
      case StoredField::I16: r_block.addBytes(name.c_str(), f.at, 2 * f.count); break;
      case StoredField::Float: r_block.addFloats(name.c_str(), static_cast<const float*>(f.at), f.count); break;
    }
  }
}

void readStoredFields(Serializer::ReadBlock& p_block, const std::vector<StoredField>& p_fields) {
  for (const StoredField& f : p_fields) {
    const std::string name = fieldName(f.tag);
    switch (f.kind) {
      case StoredField::Bool: p_block.readBlockBool(name.c_str(), static_cast<bool*>(f.at), f.count); break;
      case StoredField::U32: p_block.readBlockU32(name.c_str(), static_cast<uint32_t*>(f.at), f.count); break;
      case StoredField::I32: p_block.readBlockI32(name.c_str(), static_cast<int32_t*>(f.at), f.count); break;
      case StoredField::I16: {
        // A field of another size is reported by the block; its first bytes are still taken.
        int16_t value[4] = {};
        // The buffer holds four values, so an I16 row must have a count of at most 4. It starts as
        // a copy of the member, so elements the read does not fill keep their current values.
        std::memcpy(value, f.at, 2 * f.count);
        const Serializer::FieldHeader* header = p_block.findField(name.c_str());
        if (!header) break;
        p_block.readBlockBytes(name.c_str(), value, 2 * f.count);
        // With a count of 3 the stored field needs at least 6 bytes; one of 4 bytes leaves the
        // member as it was.
        if (header->size >= 2 * f.count) std::memcpy(f.at, value, 2 * f.count);
        break;
      }
      case StoredField::Float: {
        float* values = static_cast<float*>(f.at);
        // Only a failed read of an absent tag skips the check. When the tag exists but the read
        // reports failure, the member is still tested, as it may have been partly written.
        if (!p_block.readBlockFloat(name.c_str(), values, f.count) && !p_block.findField(name.c_str())) break;
        // A NaN or infinite setting from a broken file would leave the map undefined (a height
        // range of NaN bakes black, a wire of NaN width draws nothing).
        if (!f.fallback || std::all_of(values, values + f.count, [](float p_v) { return std::isfinite(p_v); })) break;
        logWarning("baker setting %s is not a finite number; the default %g is used", name.c_str(),
                   double(f.fallback[0]));
        // One bad element resets the whole field, so fallback must point to at least count values.
        std::copy(f.fallback, f.fallback + f.count, values);
        break;
      }
    }
  }
}

void noBakerSettings(BakerPass*, AutoWindow*) {}

const char* const MaterialBindingSet::kPaths[4] = {"data/texture/flatnormal.dds", "data/texture/white.tga",
                                                   "data/texture/black.tga",
                                                   "data/texture/planckian_locus_mireds.tga"};

MaterialBindingSet::MaterialBindingSet() = default;
MaterialBindingSet::~MaterialBindingSet() = default;

void MaterialBindingSet::load() {
  if (loaded) return;
  // Set before the loop, so a texture that could not be had is not requested again by later calls.
  loaded = true;
  for (int i = 0; i < 4; ++i) {
    cpr::TextureDesc desc;
    textures[i] = getTextureResource(kPaths[i], desc, 0, true);
  }
}

}  // namespace orvo
