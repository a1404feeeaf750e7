// Construction and stored fields of every pass: the maps each registers, the base values it
// changes and the tags of its settings.
#include "bake/bakerpassao.h"
#include "bake/bakerpassaopanel.h"
#include "bake/bakerpasscurvature.h"
#include "bake/bakerpassheightids.h"
#include "bake/bakerpasslight.h"
#include "bake/bakerpasslightpanel.h"
#include "bake/bakerpassmaterial.h"
#include "bake/bakerpassnormal.h"
#include "bake/bakerpasssettings.h"
#include "bake/bakerpassuv.h"

namespace orvo {

namespace {

// Sets up the passes: each constructor adjusts base values and registers its maps, and
// storedFields lists the settings to be saved as tag, kind and address. Derived constructors run
// after their base's, so a class that inherits a registered map clears the list before adding its
// own. Most tags begin with the map's short code, which keeps passes of the same family apart in
// one file. The address is passed as void*, so the kind has to match the field's real type and the
// count its length. Changing a tag or short code means that values saved under the old one are no
// longer found.
StoredField field(const std::string& p_tag, StoredField::Kind p_kind, void* p_at, uint32_t p_count = 1) {
  return StoredField{p_tag, p_kind, p_at, p_count};
}

// A float setting that a non-finite stored value sets back to its default.
StoredField finiteField(const std::string& p_tag, float* p_at, const float* p_default, uint32_t p_count = 1) {
  return StoredField{p_tag, StoredField::Float, p_at, p_count, p_default};
}

// Field entries are handed the addresses of these defaults, so they must outlive the calls that
// build the lists. kOne has three elements because it also serves the three-component wireframe
// colour; single floats use its first.
constexpr float kOne[3] = {1.0f, 1.0f, 1.0f};
constexpr float kHalf = 0.5f;
constexpr float kMinusHalf = -0.5f;

}  // namespace

// ---- Cage estimate ----

BakerPassCageEstimate::BakerPassCageEstimate() {
  traceDirScale = -1.0f;
  fillMode = 2;
  registerMap("Cage Offset", "-", "", "cgof", "cgof", noBakerSettings, false);
  // maps.back() is the entry registerMap has just added, so these flags can only be set after the
  // registration.
  maps.back().included = true;
  maps.back().enabled = true;
  maps.back().mipmapped = false;
}

// ---- Normals ----

BakerPassNormal::BakerPassNormal() {
  softenFilter = 1;
  // The order matters: storedFields pairs maps[0] with settings[0] and maps[1] with settings[1],
  // so swapping the two registrations would exchange their saved settings.
  registerMap("Normals", "Surface", "baker_surface_normalmap", "normal", "nrmtan", normalMapSettings, false);
  registerMap("Normals (Object)", "Surface", "baker_surface_normalobjmap", "normalobj", "nrmobj", normalObjectMapSettings,
              false);
}

void BakerPassNormal::storedFields(std::vector<StoredField>& r_fields) {
  // Builds tags such as nrmtanfp and nrmobjfp from the short codes. The limit of two keeps the
  // index within the per-map settings even if further maps were registered.
  for (size_t i = 0; i < maps.size() && i < 2; ++i) {
    const std::string& c = maps[i].shortCode;
    r_fields.push_back(field(c + "fp", StoredField::Bool, settings[i].flip, 3));
    r_fields.push_back(field(c + "dt", StoredField::Bool, &settings[i].dither));
    r_fields.push_back(field(c + "re", StoredField::Float, &settings[i].reserved));
  }
}

void BakerPassNormal::read(Serializer::ReadBlock& p_block) {
  // Older files kept one set of flips and one dither flag for both maps.
  for (MapSettings& s : settings) {
    // Both maps receive the shared values first. The base read comes afterwards, so that values it
    // finds for a single map replace them.
    p_block.readBlockBool("nflip", s.flip, 3);
    p_block.readBlockBool("nditht", &s.dither);
  }
  BakerPass::read(p_block);
}

// ---- Occlusion, bent normals, thickness ----

BakerPassAO::BakerPassAO() {
  showProgress = true;
  tracesHemispheres = true;
  // The constructors of the derived passes run after this one and find this map already in the
  // list, which is why they call maps.clear().
  registerMap("Ambient Occlusion", "Lighting", "baker_lighting_aomap", "ao", "ao", occlusionSettings, false);
}

void BakerPassAO::storedFields(std::vector<StoredField>& r_fields) {
  // The prefix alone separates the two occlusion passes: the same rayCount field is saved as
  // aorays here and as ao2rays by BakerPassAO2, which inherits this method.
  for (const BakerOutputMap& map : maps) {
    const std::string& c = map.shortCode;
    r_fields.push_back(field(c + "rays", StoredField::U32, &rayCount));
    r_fields.push_back(field(c + "cos", StoredField::Float, &cavityWeight));
    r_fields.push_back(field(c + "dist", StoredField::Float, &searchDistance));
    r_fields.push_back(field(c + "floor", StoredField::Bool, &floorOcclusion));
    r_fields.push_back(field(c + "flstr", StoredField::Float, &floorStrength));
    r_fields.push_back(field(c + "grp", StoredField::Bool, &ignoreGroups));
    r_fields.push_back(field(c + "side", StoredField::Bool, &twoSided));
    r_fields.push_back(field(c + "dit", StoredField::Bool, &dither));
  }
}

BakerPassAO2::BakerPassAO2() {
  // Removes the first occlusion map registered by the base constructor, leaving this pass with ao2
  // alone.
  maps.clear();
  registerMap("Ambient Occlusion (2)", "Lighting", "baker_lighting_aomap2", "ao2", "ao2", occlusionSettings, false);
}

// Delegates the common setup to the tagged constructor, which registers nothing, and then adds its
// own map. BakerPassBentNormalObj goes through the same constructor, so neither class ends up with
// the other's map.
BakerPassBentNormal::BakerPassBentNormal() : BakerPassBentNormal(ObjectSpace{}) {
  registerMap("Bent Normals", "Surface", "baker_surface_bentnormalmap", "bentnormal", "bnort", bentNormalSettings, false);
}

BakerPassBentNormal::BakerPassBentNormal(ObjectSpace) {
  maps.clear();
  // The weight and its default change together, so the default matches what this pass really
  // starts with. Neither this pass's panel nor its storedFields offers the weight.
  cavityWeight = m_defaultCavityWeight = -1.0f;
  writeDirection = true;
  softenFilter = 1;
}

// Replaces the occlusion list instead of extending it, and uses other suffixes for the same
// inherited fields: the ray count is rct here and rays there. The floor settings, two-sidedness
// and cavity weight are left out.
void BakerPassBentNormal::storedFields(std::vector<StoredField>& r_fields) {
  for (const BakerOutputMap& map : maps) {
    const std::string& c = map.shortCode;
    r_fields.push_back(field(c + "flp", StoredField::Bool, flip, 3));
    r_fields.push_back(field(c + "dtr", StoredField::Bool, &dither));
    r_fields.push_back(field(c + "ing", StoredField::Bool, &ignoreGroups));
    r_fields.push_back(field(c + "rct", StoredField::U32, &rayCount));
    r_fields.push_back(field(c + "sd", StoredField::Float, &searchDistance));
  }
}

BakerPassBentNormalObj::BakerPassBentNormalObj() : BakerPassBentNormal(ObjectSpace{}) {
  objectSpace = true;
  registerMap("Bent Normals (Object)", "Surface", "baker_surface_bentnormalobjmap", "bentnormalobj", "bnoro",
              bentNormalSettings, false);
}

BakerPassThickness::BakerPassThickness() {
  maps.clear();
  // Two-sided tracing is set here once and appears neither in the thickness panel nor in its
  // stored fields. ignoreGroups, by contrast, is merely a starting value that the user can change
  // and save.
  twoSided = true;
  ignoreGroups = false;
  softenFilter = 1;
  m_measureDistance = true;
  registerMap("Thickness", "Surface", "baker_surface_thicknessmap", "thickness", "thick", thicknessSettings, false);
}

// The tags are fixed text and do not follow the map's short code. Two of them need care: tkexp
// holds the gamma flag, and tkdist holds thicknessScale, which falls back to 0.5 when the stored
// number is not finite.
void BakerPassThickness::storedFields(std::vector<StoredField>& r_fields) {
  r_fields.push_back(field("tkrays", StoredField::U32, &rayCount));
  r_fields.push_back(field("tkdith", StoredField::Bool, &dither));
  r_fields.push_back(field("tkexp", StoredField::Bool, &gamma));
  r_fields.push_back(finiteField("tkdist", &thicknessScale, &kHalf));
  r_fields.push_back(field("tkgrp", StoredField::Bool, &ignoreGroups));
}

// ---- Curvature ----

BakerPassCurvature::BakerPassCurvature() {
  resolveMode = 1;
  registerMap("Curvature", "Surface", "baker_surface_curvaturemap", "curve", "curve", placeCurvatureSettings, false);
  maps.back().highPrecision = true;
}

void BakerPassCurvature::replaceMap(const char* p_displayName, const char* p_settingsKey, const char* p_longId,
                                    const char* p_shortCode, float p_scale, float p_bias) {
  // Clearing drops the base's Curvature entry together with its highPrecision flag, so the flag
  // has to be set again on the new entry.
  maps.clear();
  curvatureScale = p_scale;
  curvatureBias = p_bias;
  registerMap(p_displayName, "Surface", p_settingsKey, p_longId, p_shortCode, placeCurvatureSettings, false);
  maps.back().highPrecision = true;
}

void BakerPassCurvature::storedFields(std::vector<StoredField>& r_fields) {
  for (const BakerOutputMap& map : maps) {
    r_fields.push_back(field(map.shortCode + "dt", StoredField::Bool, &dither));
    // Gives curveST, convexST or concavST depending on the class, so the three passes keep
    // separate strengths. A non-finite value becomes 1.
    r_fields.push_back(finiteField(map.shortCode + "ST", &strength, kOne));
  }
}

BakerPassConvexity::BakerPassConvexity() {
  // Scale 1 and bias 0 keep the convex side: a signed curvature of 0.25 stays 0.25, flat gives 0,
  // and concave values fall below 0.
  replaceMap("Convexity", "baker_surface_convexitymap", "convex", "convex", 1.0f, 0.0f);
}

BakerPassConcavity::BakerPassConcavity() {
  // The bias of 1 makes flat areas white and lets concave ones darken: -0.25 gives 0.75, while
  // convex values rise above 1. The long identifier is cavity but the tags start with concav.
  replaceMap("Cavity", "baker_surface_concavitymap", "cavity", "concav", 1.0f, 1.0f);
}

// ---- Height, position, IDs ----

BakerPassHeightPosition::BakerPassHeightPosition() {
  softenFilter = 1;
  registerMap("Height", "Surface", "baker_surface_heightmap", "height", "height", placeHeightSettings, false);
  registerMap("Position", "Surface", "baker_surface_positionmap", "position", "pos", placePositionSettings, false);
}

void BakerPassHeightPosition::storedFields(std::vector<StoredField>& r_fields) {
  r_fields.push_back(field("ohdith", StoredField::Bool, &dither));
  // ohmax belongs to the outer distance and ohmin to the inner one. Their separate fallbacks of
  // 0.5 and -0.5 equal the initial values, so two bad numbers restore the default range and not a
  // zero span.
  r_fields.push_back(finiteField("ohmax", &outerDistance, &kHalf));
  r_fields.push_back(finiteField("ohmin", &innerDistance, &kMinusHalf));
  r_fields.push_back(field("posnrm", StoredField::U32, &positionNormalization));
}

BakerPassIDs::BakerPassIDs() {
  registerMap("Material ID", "IDs & Masks", "baker_idsandmasks_materialidmap", "matid", "matid", noBakerSettings, false);
  registerMap("Object ID", "IDs & Masks", "baker_idsandmasks_objectidmap", "objid", "objid", noBakerSettings, false);
  registerMap("Group ID", "IDs & Masks", "baker_idsandmasks_groupidmap", "grpid", "grpid", noBakerSettings, false);
}

// ---- Light ----

BakerPassLight::BakerPassLight(int32_t p_mode, const char* p_displayName, const char* p_settingsKey,
                               const char* p_longId, const char* p_shortCode)
    : lightMode(p_mode) {
  maxSampleLevel = 2;
  maxTraceSize = 2048;
  showProgress = true;
  // Registered as a colour map, and all four light passes share these limits and the same settings
  // panel; they differ in lightMode and in their names.
  registerMap(p_displayName, "Lighting", p_settingsKey, p_longId, p_shortCode, lightSettings, true);
}

void BakerPassLight::storedFields(std::vector<StoredField>& r_fields) {
  // The short code keeps the four light passes apart: the sample count is complsmp for complete
  // lighting and difflsmp for diffuse. Exposure and denoise strength return to 1 when the stored
  // number is not finite.
  for (const BakerOutputMap& map : maps) {
    const std::string& c = map.shortCode;
    r_fields.push_back(field(c + "smp", StoredField::U32, &samples));
    r_fields.push_back(field(c + "igG", StoredField::Bool, &ignoreGroups));
    r_fields.push_back(finiteField(c + "exp", &exposure, kOne));
    r_fields.push_back(field(c + "bct", StoredField::I32, &bounces));
    r_fields.push_back(finiteField(c + "deW", &denoiseStrength, kOne));
    r_fields.push_back(field(c + "inM", StoredField::I16, &indirectComponent));
  }
}

// The first argument is the lightMode of the pass, and the four classes use 0 to 3 in the order
// complete, diffuse, specular, indirect.
BakerPassLightFull::BakerPassLightFull()
    : BakerPassLight(0, "Complete Lighting", "baker_lighting_completemap", "complete", "compl") {}
BakerPassLightDiffuse::BakerPassLightDiffuse()
    : BakerPassLight(1, "Diffuse Lighting", "baker_lighting_diffusemap", "diffuse", "diffl") {}
BakerPassLightSpecular::BakerPassLightSpecular()
    : BakerPassLight(2, "Specular Lighting", "baker_lighting_specmap", "specular", "specl") {}
BakerPassLightIndirect::BakerPassLightIndirect()
    : BakerPassLight(3, "Indirect Lighting", "baker_lighting_indirectmap", "indirect", "indl") {}

// ---- Material ----

BakerPassMaterial::BakerPassMaterial(const char* p_displayName, const char* p_settingsKey, const char* p_longId,
                                     const char* p_shortCode, const char* p_define, bool p_isColor,
                                     BakerSettingsGui p_settings)
    : materialDefine(p_define) {
  // The material passes share this setup and differ in the define and in whether the map holds
  // colour. Albedo, specular and emissive are registered as colour; gloss, roughness, metalness
  // and transparency are not.
  resolveMode = 1;
  maxSampleLevel = 2;
  registerMap(p_displayName, "Material", p_settingsKey, p_longId, p_shortCode, p_settings, p_isColor);
}

BakerPassMaterialAlbedo::BakerPassMaterialAlbedo()
    : BakerPassMaterial("Albedo", "baker_material_albedomap", "albedo", "albedo", "MATERIAL_ALBEDO", true) {}
BakerPassMaterialGloss::BakerPassMaterialGloss()
    : BakerPassMaterial("Gloss", "baker_material_glossmap", "gloss", "gloss", "MATERIAL_GLOSS", false) {}
BakerPassMaterialSpecular::BakerPassMaterialSpecular()
    : BakerPassMaterial("Specular", "baker_material_specularmap", "spec", "spec", "MATERIAL_SPECULAR", true) {}
BakerPassMaterialAlbedoMetalness::BakerPassMaterialAlbedoMetalness()
    : BakerPassMaterial("Albedo (Metal)", "baker_material_albedometalmap", "albedometal", "albedm",
                        "MATERIAL_ALBEDO_METALNESS", true) {}
BakerPassMaterialRoughness::BakerPassMaterialRoughness()
    : BakerPassMaterial("Roughness", "baker_material_roughnessmap", "roughness", "rough", "MATERIAL_ROUGHNESS", false) {}
// Passes its own settings panel, where the other material passes rely on the constructor's default
// argument.
BakerPassMaterialMetalness::BakerPassMaterialMetalness()
    : BakerPassMaterial("Metalness", "baker_material_metalnessmap", "metalness", "metal", "MATERIAL_METALNESS", false,
                        placeMetalnessSettings) {}
BakerPassMaterialEmissive::BakerPassMaterialEmissive()
    : BakerPassMaterial("Emissive", "baker_material_emissivemap", "emissive", "emiss", "MATERIAL_EMISSIVE", true) {}
BakerPassMaterialTransparency::BakerPassMaterialTransparency()
    : BakerPassMaterial("Transparency", "baker_material_alphamap", "alpha", "alpha", "MATERIAL_TRANSPARENCY", false) {}

// ---- UV island, wireframe, vertex colour, alpha ----

BakerPassUVIsland::BakerPassUVIsland() {
  registerMap("UV Island", "IDs & Masks", "baker_idsandmasks_uvislandmap", "uvisland", "uvisl", placeUvIslandSettings,
              false);
}

void BakerPassUVIsland::storedFields(std::vector<StoredField>& r_fields) {
  r_fields.push_back(field("uvisvg", StoredField::Bool, &exportSvg));
}

BakerPassWireframe::BakerPassWireframe() {
  registerMap("Wireframe", "IDs & Masks", "baker_idsandmasks_wireframemap", "wireframe", "wire", placeWireframeSettings,
              false);
}

void BakerPassWireframe::storedFields(std::vector<StoredField>& r_fields) {
  r_fields.push_back(finiteField("wfthick", &wireThickness, kOne));
  // The count of 3 covers the whole colour array, so its default must supply three values as well.
  r_fields.push_back(finiteField("wfcolor", wireColor, kOne, 3));
}

BakerPassVertexColor::BakerPassVertexColor() {
  resolveMode = 2;
  fillMode = 1;
  registerMap("Vertex Color", "Material", "baker_surface_vertexcolormap", "vertexcolor", "vclr", placeVertexColorSettings,
              true);
}

bool BakerPassVertexColor::write(Serializer::WriteBlock& r_block) {
  BakerPass::write(r_block);
  r_block.addBool("vclrg", gammaCurve);
  // fillMode is an integer but is saved as a flag, which is why this pass writes it by hand. Any
  // mode other than 1 is saved as false and comes back as 0.
  r_block.addBool("vclra", fillMode == 1);
  return true;
}

void BakerPassVertexColor::read(Serializer::ReadBlock& p_block) {
  BakerPass::read(p_block);
  p_block.readBlockBool("vclrg", &gammaCurve);
  // Starting from true makes a file without this tag end up with fillMode 1, the value the
  // constructor sets.
  bool useAlpha = true;
  p_block.readBlockBool("vclra", &useAlpha);
  fillMode = useAlpha ? 1 : 0;
}

BakerPassAlpha::BakerPassAlpha() {
  registerMap("Alpha Mask", "IDs & Masks", "baker_idsandmasks_alphamaskmap", "alphamask", "almsk", noBakerSettings, false);
}

}  // namespace orvo
