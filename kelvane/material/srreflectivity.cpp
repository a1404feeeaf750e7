// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/srreflectivity.h"

#include <algorithm>

#include "render/scenerendercontext.h"
#include "cpr/render.h"

namespace orvo {

namespace {

// Turns the fields of four reflectivity models into shader groups and uniforms. Each constructor
// ties members to named fields, addShaderSources() adds the model's group, and bindUniforms()
// sends the members as they stand at that moment. Where a map is not set a white texture takes its
// place, so the shader reads a texture either way and the typed number acts alone. The advanced
// metalness model builds on the plain one, and the refractive index model carries its own
// metalness part outside the clear coat. Fields are found again by name, so the names are part of
// the contract.
constexpr const char* kWhite = "data/texture/white.tga";
// The position in the list is the number stored in the channel member: 0 is R and 3 is A.
// Reordering it would change what existing numbers select.
const std::vector<std::string> kChannels = {"R", "G", "B", "A"};

// The metalness threshold of the current texture project. No texture project exists yet, so
// the defaults of a project-less session apply.
constexpr float kMetalCenterWithoutProject = 0.9f;
// Both thresholds are sent by the specular model alone, and only in pass 7.
constexpr float kMetalRangeWithoutProject = 0.1f;

// Builds one shader group with its defines and appends it. The group is completed first because it
// is moved into r_defines at the end.
void pushGroup(const MaterialSubroutine& p_subroutine, const char* p_source, const char* p_entry,
               ShaderDefines& r_defines, bool p_advanced = false) {
  ShaderDefineGroup group{p_source, {}};
  if (p_advanced) group.defines.push_back({"METALNESS_ADVANCED", "", ""});
  p_subroutine.addNameDefines(group, {p_entry});
  r_defines.groups.push_back(std::move(group));
}

}  // namespace

// --- Specular ---------------------------------------------------------------------------------

SRReflectivitySpecularMap::SRReflectivitySpecularMap(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  // The clear coat's slot. In it the names from uniformName() carry "Secondary", so both layers
  // can be bound for one material without overwriting each other.
  m_secondarySlot = 10;
  m_white = loadDefault(kWhite);
  MatFieldTexture* map = addTexture("Specular Map", &m_map, "material_reflSpecular_specularMap", true, "0010", true);
  // The test keeps the typed values when the map is cleared. When one is set, the strength goes to
  // 1, as the default intensity of 0.04 would otherwise remain as the factor in uSpecularColor.
  map->setOnTextureSet([this]() {
    if (m_map) fullStrength();
  });
  // Has a fifth entry, RGB, at index 4, which is also the member's default; the other models offer
  // single channels only.
  addLaidOut(makeReference<MatFieldEnum>("Channel;specular", &channel,
                                         std::vector<std::string>{"R", "G", "B", "A", "RGB"},
                                         "material_reflSpecular_channel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Intensity", &intensity, "material_reflSpecular_intensity", 0.0f, 1.0f, 2.0f),
             "0010");
  addLaidOut(makeReference<MatFieldColor>("Color", color, "material_reflSpecular_color", 3), "1110");
  addLaidOut(makeReference<MatFieldFloat>("Fresnel", &fresnel, "material_reflSpecular_fresnelIntensity", 0.0f, 1.0f,
                                          1.0f),
             "0010");
  addLaidOut(makeReference<MatFieldColor>("Color;fresnel", fresnelColor, "material_reflSpecular_fresnelColor", 3),
             "1110");
  addLaidOut(makeReference<MatFieldBool>("Conserve Energy", &conserveEnergy, "material_reflSpecular_conserveEnergy"),
             "1000");
}

// Works through the fields by name, so both strings must match the names given in the constructor.
// The Fresnel fields keep their values.
void SRReflectivitySpecularMap::fullStrength() {
  setFloatField("Intensity", 1.0f);
  setColorField("Color", {1.0f, 1.0f, 1.0f});
}

void SRReflectivitySpecularMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  // Pass 9 gets no reflectivity group from this model or from plain metalness; the advanced and
  // refractive index models add theirs in every pass.
  if (p_pass != 9) pushGroup(*this, "reflectivity/specularMap", "ReflectivitySpecularMap", r_defines);
}

void SRReflectivitySpecularMap::bindUniforms(uint32_t p_pass, SceneRenderContext&) {
  // The grayscale flag and the swizzle below describe this same texture, so all three must come
  // from the one choice made here.
  const TextureResource* texture = either(m_map, m_white);
  cpr::Render::setTexture(uniformName("tSpecularMap"), gpuTexture(texture));
  cpr::Render::setInt(uniformName("uSpecularMapGrayscale"), grayscale(texture));
  float swizzle[4];
  channelSwizzle(texture, channel, swizzle);
  cpr::Render::setVec4Array(uniformName("uSpecularSwizzle"), swizzle, 1);
  // Intensity is folded into the colour on this side: the defaults give 0.04 x 1 = 0.04 per
  // channel. Neither factor is clamped here.
  const float specularColor[3] = {intensity * color[0], intensity * color[1], intensity * color[2]};
  cpr::Render::setVec3Array(uniformName("uSpecularColor"), specularColor, 1);
  const float fresnelValue[3] = {fresnel * fresnelColor[0], fresnel * fresnelColor[1], fresnel * fresnelColor[2]};
  cpr::Render::setVec3Array(uniformName("uSpecularFresnel"), fresnelValue, 1);
  cpr::Render::setFloat(uniformName("uSpecularConserve"), conserveEnergy ? 1.0f : 0.0f);
  if (p_pass == 7) {
    cpr::Render::setFloat(uniformName("uMetalCenter"), kMetalCenterWithoutProject);
    cpr::Render::setFloat(uniformName("uMetalRange"), kMetalRangeWithoutProject);
  }
}

// More than a lookup: asking for the old mask name also resets intensity and colour. Any other
// name returns null and changes nothing.
SmartReference<MatField> SRReflectivitySpecularMap::findLegacyField(const std::string& p_name) {
  if (p_name != "Specular Mask") return nullptr;
  // The old mask scaled a full-strength specular.
  fullStrength();
  return findField("Specular Map");
}

// --- Metalness --------------------------------------------------------------------------------

SRReflectivityMetalnessMap::SRReflectivityMetalnessMap(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_secondarySlot = 10;
  m_white = loadDefault(kWhite);
  MatFieldTexture* map = addTexture("Metalness Map", &m_map, "material_reflMetalness_metalnessMap", false, "0010", true);
  // Same rule as for the specular map: setting a map raises the factor to 1 so that its values
  // count in full, and clearing it leaves the number alone.
  map->setOnTextureSet([this]() {
    if (m_map) setFloatField("Metalness", 1.0f);
  });
  addLaidOut(makeReference<MatFieldEnum>("Channel", &channel, kChannels, "material_reflMetalness_channel"), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Metalness", &metalness, "material_reflMetalness_metalness", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldBool>("Invert", &invert, "material_reflMetalness_invert"), "1000");
}

void SRReflectivityMetalnessMap::addShaderSources(uint32_t p_pass, ShaderDefines& r_defines) {
  if (p_pass != 9) pushGroup(*this, "reflectivity/metalnessMap", "ReflectivityMetalness", r_defines);
}

// Takes the texture from the caller, which has already replaced a missing map, and derives the
// swizzle from that same texture.
void SRReflectivityMetalnessMap::bindMetalness(const TextureResource* p_texture) const {
  cpr::Render::setTexture(uniformName("tMetalnessMap"), gpuTexture(p_texture));
  const float m = clamp01(metalness);
  // With m = 0.8 a texel of 0.25 gives 0.2, or 1 - 0.2 = 0.8 when inverted. Inverted results
  // therefore run from 1 - m to 1.
  const float scaleBias[2] = {invert ? -m : m, invert ? 1.0f : 0.0f};
  cpr::Render::setVec2Array(uniformName("uMetalnessScaleBias"), scaleBias, 1);
  float swizzle[4];
  channelSwizzle(p_texture, channel, swizzle);
  cpr::Render::setVec4Array(uniformName("uMetalnessSwizzle"), swizzle, 1);
}

void SRReflectivityMetalnessMap::bindUniforms(uint32_t, SceneRenderContext&) { bindMetalness(either(m_map, m_white)); }

// --- Advanced metalness -----------------------------------------------------------------------

SRReflectivityMetalnessAdvanced::SRReflectivityMetalnessAdvanced(const SubroutinePlacement& p_placement)
    : SRReflectivityMetalnessMap(p_placement) {
  m_specularWhite = loadDefault(kWhite);
  // The base constructor has already added the metalness fields, so these come after them. No
  // callback is attached: a new map keeps the typed specular level as its scale.
  addTexture("Specular Map", &m_specularMap, "material_reflMetalAdv_specularMap", false, "0010", true);
  addLaidOut(makeReference<MatFieldEnum>("Channel;advMtlMask", &specularChannel, kChannels,
                                         "material_reflMetalAdv_channel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Specular", &specular, "material_reflMetalAdv_specular", 0.0f, 0.16f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldBool>("Invert", &invertSpecular, "material_reflMetalAdv_invertspec"), "0000");
  addLaidOut(makeReference<MatFieldBool>("Specular Curve", &specularCurve, "material_reflMetalAdv_specadjust"), "1000");
  addLaidOut(makeReference<MatFieldBool>("Conserve Energy", &conserveEnergy, "material_reflSpecular_conserveEnergy"),
             "1000");
}

// Does not call the base method. It pushes the same source itself with METALNESS_ADVANCED set, and
// calling the base as well would add that group twice.
void SRReflectivityMetalnessAdvanced::addShaderSources(uint32_t, ShaderDefines& r_defines) {
  pushGroup(*this, "reflectivity/metalnessMap", "ReflectivityMetalness", r_defines, true);
}

void SRReflectivityMetalnessAdvanced::bindUniforms(uint32_t p_pass, SceneRenderContext& p_context) {
  // The base sends the metalness uniforms; only the specular level is left to do here.
  SRReflectivityMetalnessMap::bindUniforms(p_pass, p_context);
  const TextureResource* texture = either(m_specularMap, m_specularWhite);
  cpr::Render::setTexture(uniformName("tSpecMap"), gpuTexture(texture));
  // The clamp is wider than the field, which ends at 0.16, so a larger value set by other means
  // still goes through up to 1.
  const float s = clamp01(specular);
  // The inverted offset is s and not 1 as for metalness, which keeps the result between 0 and s.
  // With s = 0.08 a texel of 0.25 gives 0.02, or 0.06 when inverted.
  const float scaleBias[2] = {invertSpecular ? -s : s, invertSpecular ? s : 0.0f};
  cpr::Render::setVec2Array(uniformName("uSpecScaleBias"), scaleBias, 1);
  float swizzle[4];
  channelSwizzle(texture, specularChannel, swizzle);
  cpr::Render::setVec4Array(uniformName("uSpecSwizzle"), swizzle, 1);
  cpr::Render::setInt(uniformName("uSpecCurveAdjust"), specularCurve ? 1 : 0);
  cpr::Render::setInt(uniformName("uSpecConserve"), conserveEnergy ? 1 : 0);
}

// A plain renaming without side effects, unlike the specular model's version.
SmartReference<MatField> SRReflectivityMetalnessAdvanced::findLegacyField(const std::string& p_name) {
  return p_name == "Specular Level Map" ? findField("Specular Map") : nullptr;
}

// --- Refractive index -------------------------------------------------------------------------

SRReflectivityIOR::SRReflectivityIOR(const SubroutinePlacement& p_placement) : SRBase(p_placement) {
  m_secondarySlot = 10;
  m_white = loadDefault(kWhite);
  MatFieldTexture* map = addTexture("Refractive Index Map", &m_map, "material_reflIOR_IndexMap", false, "0010", true);
  map->setOnTextureSet([this]() {
    if (m_map) setFloatField("Refractive Index", 1.0f);
  });
  addLaidOut(makeReference<MatFieldEnum>("Channel;index", &channel, kChannels, ""), "1010");
  addLaidOut(makeReference<MatFieldFloat>("Refractive Index", &index, "material_reflIOR_Index", 1.0f, 5.0f, 2.0f),
             "1010");
  // In the clear coat there are no metalness fields, and bindUniforms() stops at the matching
  // point, so the metalness members go unused there.
  if (p_placement.slot == 10) return;
  MatFieldTexture* metalnessMap = addTexture("Metalness Map", &m_metalnessMap, "material_reflMetalness_metalnessMap",
                                             false, "0010", true);
  metalnessMap->setOnTextureSet([this]() {
    if (m_metalnessMap) setFloatField("Metalness", 1.0f);
  });
  // The part after the semicolon sets this name apart from "Channel;index", as this model has two
  // channel fields.
  addLaidOut(makeReference<MatFieldEnum>("Channel;metalness", &metalnessChannel, kChannels,
                                         "material_reflMetalness_channel"),
             "1010");
  addLaidOut(makeReference<MatFieldFloat>("Metalness", &metalness, "material_reflMetalness_metalness", 0.0f, 1.0f, 1.0f),
             "1010");
  addLaidOut(makeReference<MatFieldBool>("Invert;metalness", &invertMetalness, "material_reflMetalness_invert"),
             "1000");
}

void SRReflectivityIOR::addShaderSources(uint32_t, ShaderDefines& r_defines) {
  pushGroup(*this, "reflectivity/refractiveIndex", "ReflectivityRefractiveIndex", r_defines);
}

void SRReflectivityIOR::bindUniforms(uint32_t, SceneRenderContext& p_context) {
  const TextureResource* texture = either(m_map, m_white);
  cpr::Render::setTexture(uniformName("tReflectivityIORMap"), gpuTexture(texture));
  // An index below 1 is raised to 1, so 0.5 becomes 1 while 1.5 stays. There is no upper limit
  // here, though the field ends at 5.
  cpr::Render::setFloat(uniformName("uReflectivityIOR"), std::max(1.0f, index));
  cpr::Render::setFloat(uniformName("uReflectivityMediumIOR"), p_context.heldMediumIOR());
  float swizzle[4];
  channelSwizzle(texture, channel, swizzle);
  cpr::Render::setVec4Array(uniformName("uReflectivityIORSwizzle"), swizzle, 1);
  // The metalness uniforms below use plain names without uniformName(), which is right only
  // because the clear coat has left by now.
  if (isSecondary()) return;
  const TextureResource* metalnessTexture = either(m_metalnessMap, m_white);
  cpr::Render::setTexture("tMetalnessMap", gpuTexture(metalnessTexture));
  const float m = clamp01(metalness);
  // At the default metalness of 0 the map has no influence: the result is 0 everywhere, or 1
  // everywhere when inverted.
  const float scaleBias[2] = {invertMetalness ? -m : m, invertMetalness ? 1.0f : 0.0f};
  cpr::Render::setVec2Array("uMetalnessScaleBias", scaleBias, 1);
  // Reuses the array, so it must come after the index swizzle has been sent.
  channelSwizzle(metalnessTexture, metalnessChannel, swizzle);
  cpr::Render::setVec4Array("uMetalnessSwizzle", swizzle, 1);
}

// Maps two older names to the current fields and returns null for the rest; no values change.
SmartReference<MatField> SRReflectivityIOR::findLegacyField(const std::string& p_name) {
  if (p_name == "Index") return findField("Refractive Index");
  if (p_name == "Index Map") return findField("Refractive Index Map");
  return nullptr;
}

}  // namespace orvo
