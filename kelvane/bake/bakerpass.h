// BakerPass: one kind of baked map and the output maps it registers, with the serializer tag
// helper of the baker's per-map fields.
//
// A pass owns one or more BakerOutputMap records, appended by its constructor through
// registerMap; maps are never added or removed afterwards. Every pass describes the fields it
// stores in the baker's block as a table of StoredField rows (tag, kind, member); the base
// write/read walk that table after the per-map suffix fields, so a pass's file layout and the
// rows that tools address by tag are one list.
//
// The bake executor calls the drawing operations in a fixed order: loadShaders, beginBake, per
// tile clearOutput and bake, finishBake, then padding and the fill, finishOutput.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/serializer.h"
#include "core/smartreference.h"

namespace orvo {

class AutoWindow;
class BakerPass;
struct BakeContext;
class TextureResource;

// Packs a string of at most 8 characters into a serializer tag, first character in the lowest
// byte. A longer string logs "String constant %s too long; limit is 8 characters." and gives 0.
uint64_t makeTag(const std::string& p_text);

// Adds the map's own controls to the Map Settings window below the suffix row.
using BakerSettingsGui = void (*)(BakerPass* p_pass, AutoWindow* p_window);

struct BakerOutputMap {
  std::string displayName;
  std::string category;     // "Surface", "Lighting", "IDs & Masks", "Material"; "-" for the cage map
  std::string settingsKey;  // tooltip and help key
  std::string suffix;       // file-name suffix, user-editable, stored
  std::string defaultSuffix;
  std::string shortCode;    // stem of every tag of the map, at most 6 characters
  bool included = false;    // listed in the panel (Configure Maps)
  bool enabled = true;      // ticked in the panel's list
  bool isColor = false;
  bool mipmapped = true;
  bool highPrecision = false;  // 16 bits per channel even with the 8-bit output format
  BakerSettingsGui settingsGui = nullptr;
};

// One stored value of a pass: its tag, how it is encoded and where it lives.
struct StoredField {
  enum Kind : char { Bool = 'b', U32 = 'u', I32 = 'i', I16 = 'h', Float = 'f' };
  std::string tag;
  Kind kind = Bool;
  void* at = nullptr;
  uint32_t count = 1;
  // For a float field: the values a NaN or infinite stored value is replaced by (none: taken as
  // stored).
  const float* fallback = nullptr;
};

class BakerPass {
 public:
  BakerPass() = default;
  virtual ~BakerPass();
  BakerPass(const BakerPass&) = delete;
  BakerPass& operator=(const BakerPass&) = delete;

  // Called once before each run of the pass.
  virtual void loadShaders() {}
  // Renders the current tile of the pass into the current output; false ends the pass.
  virtual bool bake(BakeContext& r_context) {
    (void)r_context;
    return true;
  }
  // Before each tile (unless a brush mask is set): every colour target to (0, 0, 0, 0), depth
  // to 1, stencil and load/store targets to zero.
  virtual void clearOutput();
  virtual void beginBake(BakeContext& r_context) { (void)r_context; }
  // After the last tile, before padding.
  virtual void finishBake(BakeContext& r_context) { (void)r_context; }
  // After padding, soften and fill.
  virtual void finishOutput(BakeContext& r_context) { (void)r_context; }
  // The pass leaves the trace storage's rays and first hits as its ray setup and trace made
  // them until its post-intersection steps, so another such pass may take them over.
  virtual bool sharesPrimaryHits() const { return false; }
  // The per-map suffix fields, then storedFields in order.
  virtual bool write(Serializer::WriteBlock& r_block);
  // The same tags; an absent tag keeps the current value.
  virtual void read(Serializer::ReadBlock& p_block);
  // The pass's own stored fields in written order (the suffixes are not part of it).
  virtual void storedFields(std::vector<StoredField>& r_fields) { (void)r_fields; }

  // Appends a map with suffix and default suffix p_longId, not included, enabled, mipmapped.
  void registerMap(const char* p_displayName, const char* p_category, const char* p_settingsKey, const char* p_longId,
                   const char* p_shortCode, BakerSettingsGui p_settings, bool p_isColor);
  // True when at least one map is both included and enabled.
  bool wantsBake() const;

  std::vector<BakerOutputMap> maps;
  uint8_t resolveMode = 0;  // 0 average, 1 alpha saturate, 2 alpha ignore zero
  uint8_t skipPadding = 0;
  uint8_t softenFilter = 0;
  uint8_t fillMode = 0;     // 0 opaque, 1 partial coverage cut back, 2 as baked
  int32_t maxSampleLevel = -1;
  int32_t maxTraceSize = 65536;
  // The pass traces hemispheres from its hits: the run's trace storage gets its second ray
  // buffer (TraceBackendBakeStorage::allocateHemisphereRays).
  bool tracesHemispheres = false;
};

// A settings function that adds nothing.
void noBakerSettings(BakerPass* p_pass, AutoWindow* p_window);

// Field table helpers.
void writeStoredFields(Serializer::WriteBlock& r_block, const std::vector<StoredField>& p_fields);
void readStoredFields(Serializer::ReadBlock& p_block, const std::vector<StoredField>& p_fields);

// The default textures the normal, bent-normal and material passes bind where a source
// material lacks a map: flat normal, white, black and the colour-temperature ramp. The
// references are taken when a bake first needs them (load), and a texture that cannot be had
// stays null.
struct MaterialBindingSet {
  static const char* const kPaths[4];
  SmartReference<TextureResource> textures[4];
  bool loaded = false;
  MaterialBindingSet();
  ~MaterialBindingSet();
  void load();
};

}  // namespace orvo
