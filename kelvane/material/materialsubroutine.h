// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MaterialSubroutine: the base of every shading subroutine (the SR classes).
//
// A material has sixteen slots, each filled by at most one subroutine (subroutineslots.h). A
// subroutine owns its fields in declaration order (the order of the material text and of the
// panel), contributes shader source groups and defines to each of the fifteen render passes,
// binds its uniforms before a draw, may force passes on (enabledPasses) or off
// (disabledPasses), and hashes its state.
//
// The same class may sit in its primary slot or in its clearcoat copy (slots 8 to 10): it is
// "secondary" when its slot equals its secondarySlot, and then its shader names and uniforms
// take the suffix "Secondary" (addNameDefines, secondaryName).
//
// Subroutines are made by the two factories only (createSubroutineByClassName for material
// text, createSubroutineBySlot for the editor and for code), which set the class name.
//
// Main thread only. Nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "material/matfield.h"
#include "resource/shaderdefines.h"

namespace cpr {
class Output;
}

namespace orvo {

class MaterialResource;
class SceneRenderContext;
class TextureResource;

constexpr uint32_t MATERIAL_SLOT_COUNT = 16;
constexpr uint32_t MATERIAL_PASS_COUNT = 15;

// Where a new subroutine goes: its material (not counted) and slot.
struct SubroutinePlacement {
  MaterialResource* material = nullptr;
  int32_t slot = 0;
};

class MaterialSubroutine : public SmartReferenceObject {
 public:
  explicit MaterialSubroutine(const SubroutinePlacement& p_placement);
  ~MaterialSubroutine() override;

  // Appends the subroutine's source groups and defines for render pass p_pass (0 to 14).
  virtual void addShaderSources(uint32_t p_pass, ShaderDefines& r_defines);
  // Sets the subroutine's uniforms on the current shader for a draw in the pass.
  virtual void bindUniforms(uint32_t p_pass, SceneRenderContext& p_context);
  // Restores what bindUniforms changed, after a draw of the pass.
  virtual void afterDraw(uint32_t p_pass);
  // An extra draw with a shader of the subroutine's own into p_output.
  virtual void drawOwnPass(cpr::Output* p_output);
  // Called once after a material text was read and every field finished loading.
  virtual void afterLoad();
  // Recomputes what the subroutine derives from its field values after they changed without
  // an edit (animation). Base: nothing.
  virtual void updateDerivedValues() {}
  virtual int32_t getDrawOrder() const { return 0; }
  virtual bool hasTransmission() const { return false; }
  virtual int32_t getDrawFlags() const { return 0; }
  virtual int32_t getTraceFlags() const { return 0; }
  // What the ray tracer needs of the subroutine: how it makes the surface transparent (0 none,
  // 1 alpha test, 2 dither), whether light scatters inside the volume, and its trace feature
  // bits (1 dither-like transparency, 2 subsurface diffusion, 4 refraction or thin surface).
  // Base: none of them.
  virtual int32_t traceTransparencyMode() const { return 0; }
  virtual bool scattersInVolume() const { return false; }
  virtual uint32_t traceFeatureFlags() const { return 0; }
  // Whether every map the subroutine's sources read with the material's sampler
  // (sMaterialSampler) is bound to a built-in texture of texels 0 or 1 in each channel (or they
  // read none): every filter reads such a texture exactly, so the merge may then bind that
  // sampler without anisotropy. Base: false (its maps may hold anything).
  virtual bool readsOnlyFlatMaps() const { return false; }
  // Renders the material's opacity into the current output (the transparency atlas layer).
  // Base: nothing.
  virtual void renderTransparencyMap(cpr::Output*) {}
  // The current field for a field name of an older material text; null in the base.
  virtual SmartReference<MatField> findLegacyField(const std::string& p_name);
  // Adds the subroutine's controls to its slot's panel: each field's, in field order.
  virtual void placeGUI(AutoWindow& r_window);

  const std::string& getClassName() const { return m_className; }
  // The label of the first slot-table entry listing the class; empty when none does.
  std::string getDisplayName() const;
  MaterialResource* getMaterial() const { return m_material; }
  int32_t getSlot() const { return m_slot; }
  uint16_t enabledPasses() const { return m_enabledPasses; }
  uint16_t disabledPasses() const { return m_disabledPasses; }
  int32_t secondarySlot() const { return m_secondarySlot; }
  bool isSecondary() const { return m_slot == m_secondarySlot; }

  size_t fieldCount() const { return m_fields.size(); }
  SmartReference<MatField> fieldAt(size_t p_index) const;
  // The first field named exactly p_name; null for none.
  SmartReference<MatField> findField(const char* p_name) const;
  // The p_occurrence-th field (0 the first) named exactly p_name; null for none.
  SmartReference<MatField> findField(const std::string& p_name, uint32_t p_occurrence) const;
  const std::vector<SmartReference<MatField>>& fields() const { return m_fields; }

  // Carries values over from the subroutine this one replaces: same kind and name first, then
  // the first texture field takes the first unused texture of the old one.
  void copyFieldsFrom(const MaterialSubroutine& p_previous);

  // Typed access by field name; false when the field is absent or of another kind.
  bool getFloatField(const char* p_name, float& r_value) const;
  bool getBoolField(const char* p_name, bool& r_value) const;
  bool getEnumField(const char* p_name, int32_t& r_value) const;
  bool getColorField(const char* p_name, float (&r_rgb)[3]) const;
  // Also false while the field is disabled; delivers the bound, else the stashed texture.
  bool getTextureField(const char* p_name, SmartReference<TextureResource>& r_texture) const;
  bool setFloatField(const char* p_name, float p_value);
  bool setBoolField(const char* p_name, bool p_value);
  bool setEnumField(const char* p_name, int32_t p_value);
  bool setColorField(const char* p_name, const float (&p_rgb)[3]);
  // Puts the texture into the field's box without notification; the reference is consumed.
  bool setTextureField(const char* p_name, SmartReference<TextureResource> p_texture);

  // The naming defines of one shader source group: "_p(name)" as name, or name##Secondary for
  // a secondary subroutine, which also gets "SUBROUTINE_SECONDARY" and NSecondary for each N.
  void addNameDefines(ShaderDefineGroup& r_group, const std::vector<std::string>& p_names) const;
  // p_name, or p_name followed by "Secondary" for a secondary subroutine.
  std::string secondaryName(const char* p_name) const;

  // FNV-1 over the class name, then per field its value hash and kind code (four bytes each,
  // least significant first).
  uint64_t computeHash() const;

  // The channel selection vector of a texture: one-channel formats give (1,0,0,0), or
  // (0,0,0,1) for channel 3; others the unit vector of channel 0 to 3; (-1,0,0,0) otherwise.
  static void channelSwizzle(const TextureResource* p_texture, int32_t p_channel, float (&r_swizzle)[4]);

 protected:
  // Declares a field: stores the layout flags, connects the change callbacks (an
  // EventMaterialChange for the slot, with the live flag while a slider drags) and the preview
  // toggle, and appends it.
  void addField(SmartReference<MatField> p_field, bool p_rowBreak, bool p_noLabel, bool p_flag3, bool p_stretchAfter);
  // Releases every field after the first p_count (subroutines whose fields come from data).
  void truncateFields(size_t p_count);

  uint16_t m_enabledPasses = 0;
  uint16_t m_disabledPasses = 0;
  int32_t m_secondarySlot = 16;

 private:
  // The factories (subroutineslots.cpp) set the class name.
  friend struct SubroutineFactoryAccess;

  std::string m_className;
  std::vector<SmartReference<MatField>> m_fields;
  MaterialResource* m_material;
  int32_t m_slot;
};

// 64-bit FNV-1 step over bytes: multiply by the prime, then XOR the byte.
constexpr uint64_t FNV1_OFFSET = 0xcbf29ce484222325ull;
uint64_t fnv1(const void* p_data, size_t p_size, uint64_t p_hash = FNV1_OFFSET);

}  // namespace orvo
