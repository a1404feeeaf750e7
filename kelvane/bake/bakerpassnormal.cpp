// The normal pass's drawing: its cleared value, its shading group and parameters, and the
// binding of the source materials' normal-map settings.
#include "bake/bakerpassnormal.h"

#include "cpr/render.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/srsurface.h"
#include "resource/textureresource.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The normal-map subroutine of a material, or null.
const SRSurfaceNormalMap* normalMapSubroutine(const MaterialResource* p_material) {
  // The lowest slot holding a normal-map subroutine wins; later ones are ignored. The returned
  // pointer owns nothing, because the reference from getSubroutine ends with each test, so it may
  // be used only while the material keeps that subroutine.
  if (!p_material) return nullptr;
  for (uint32_t slot = 0; slot < MATERIAL_SLOT_COUNT; ++slot)
    if (const auto* normal = dynamic_cast<const SRSurfaceNormalMap*>(p_material->getSubroutine(int32_t(slot)).get()))
      return normal;
  return nullptr;
}

// The default also replaces whatever a failed lookup may have written into value, so callers need
// no check for a null subroutine or an absent field.
float floatFieldOr(const MaterialSubroutine* p_subroutine, const char* p_field, float p_default) {
  float value = p_default;
  return p_subroutine && p_subroutine->getFloatField(p_field, value) ? value : p_default;
}

// p_map indexes the pass's settings: 0 is the tangent-space map, 1 the object-space map. Another
// kind of pass, or a null window, adds no rows.
void addMapSettings(BakerPass* p_pass, AutoWindow* p_window, size_t p_map) {
  auto* pass = dynamic_cast<BakerPassNormal*>(p_pass);
  if (!pass || !p_window) return;
  BakerPassNormal::MapSettings& settings = pass->settings[p_map];
  // Each box is given the address of the pass's own setting, not a copy.
  auto check = [p_window](const char* p_label, bool* p_value, const char* p_key) {
    SmartReference<CheckBox> box(new CheckBox(p_label));
    box->bindBool(p_value);
    box->setTooltip(p_key, false);
    p_window->add(SmartReference<Control>(box.get()));
  };
  check("Flip X", &settings.flip[0], "baker_normals_flipX");
  check("Flip Y", &settings.flip[1], "baker_normals_flipY");
  check("Flip Z", &settings.flip[2], "baker_normals_flipZ");
  p_window->addStretchSpace();
  check("Dither", &settings.dither, "baker_dither");
  p_window->add(nullptr);
}

}  // namespace

void normalMapSettings(BakerPass* p_pass, AutoWindow* p_window) { addMapSettings(p_pass, p_window, 0); }
void normalObjectMapSettings(BakerPass* p_pass, AutoWindow* p_window) { addMapSettings(p_pass, p_window, 1); }

BakerPassNormal::~BakerPassNormal() = default;

void BakerPassNormal::clearOutput() {
  // Shifting the flag of target 0 by one to reach target 1 relies on the colour flags being
  // consecutive bits. Depth and stencil values are passed too, but their flags are not set.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | (cpr::Render::CLEAR_COLOR0 << 1), 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0);
}

void BakerPassNormal::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeNormals", {}});
}

void BakerPassNormal::intersectionParams(float p_ditherAmount, int32_t p_tangentOrientation, float r_dither[2],
                                         float r_flip[6]) const {
  for (int m = 0; m < 2; ++m) r_dither[m] = settings[m].dither ? p_ditherAmount : 0.0f;
  const MapSettings& tangent = settings[0];
  r_flip[0] = tangent.flip[0] ? -1.0f : 1.0f;
  // Y is negated when exactly one of the flip and the left-handed orientation holds. With
  // orientation 1, an unset flip compares false with true and gives -1, while a set flip gives 1;
  // with orientation 0 the signs swap.
  r_flip[1] = tangent.flip[1] == (p_tangentOrientation == 1) ? 1.0f : -1.0f;
  r_flip[2] = tangent.flip[2] ? -1.0f : 1.0f;
  // The object-space flips do not depend on the tangent orientation.
  for (int c = 0; c < 3; ++c) r_flip[3 + c] = settings[1].flip[c] ? -1.0f : 1.0f;
}

// Codes 0 and 2 give (1, 1, 0, 0), code 3 gives (1, 0, 0, 1) and code 1 gives (0, 0, 1, 1). A
// negative code gives (0, 0, 1, 0), and codes above 3 give all zeros. p_flag only clears the third
// value.
void BakerPassNormal::tangentSpaceParams(int32_t p_tangentSpace, bool p_flag, float r_params[4]) {
  const int32_t t = p_tangentSpace;
  r_params[0] = (t == 0 || t == 2 || t == 3) ? 1.0f : 0.0f;
  r_params[1] = (t == 0 || t == 2) ? 1.0f : 0.0f;
  r_params[2] = (!p_flag && (t == 1 || t < 0)) ? 1.0f : 0.0f;
  r_params[3] = (t == 1 || t == 3) ? 1.0f : 0.0f;
}

void BakerPassNormal::setIntersectionParams(RaycastCallContext& r_call) {
  float dither[2], flip[6];
  // ditherAmount is 0 unless the first colour target is BGRA8, so for other formats the Dither
  // setting changes nothing. At sample level 2 the amount is 1/4.
  intersectionParams(ditherAmount(*r_call.context), r_call.request->tangentOrientation, dither, flip);
  cpr::Render::setFloatArray("uDither", dither, 2);
  cpr::Render::setVec3Array("uDstNormalMapFlip", flip, 2);
}

void BakerPassNormal::setSourceMeshParams(RaycastCallContext& r_call) { bindNormalMapParams(r_call, materialDefaults); }

void bindNormalMapParams(RaycastCallContext& r_call, MaterialBindingSet& r_defaults) {
  MaterialBindingSet& materialDefaults = r_defaults;
  materialDefaults.load();
  const MaterialResource* material = r_call.sourceInstance ? r_call.sourceInstance->effectiveMaterial() : nullptr;
  const SRSurfaceNormalMap* normal = normalMapSubroutine(material);
  // Applied as sample * scale + bias, these take 0..1 to -1..1: 0.5 becomes 0 and 1 stays 1.
  float scale[3] = {2.0f, 2.0f, 2.0f}, bias[3] = {-1.0f, -1.0f, -1.0f};
  if (normal) {
    const bool flips[3] = {normal->flipX, normal->flipY, normal->flipZ};
    for (int c = 0; c < 3; ++c) {
      scale[c] = normal->scaleBias ? 2.0f : 1.0f;
      bias[c] = normal->scaleBias ? -1.0f : 0.0f;
      // Both terms must change sign to negate the decoded value. With 2 and -1, a sample of 0.75
      // decodes to 0.5; with -2 and 1 it decodes to -0.5.
      if (flips[c]) {
        scale[c] = -scale[c];
        bias[c] = -bias[c];
      }
    }
  }
  cpr::Render::setVec3Array("uNormalMapScale", scale, 1);
  cpr::Render::setVec3Array("uNormalMapBias", bias, 1);
  // The detail map has no settings of its own here and shares the main map's decoding.
  cpr::Render::setVec3Array("uDetailNormalMapScale", scale, 1);
  cpr::Render::setVec3Array("uDetailNormalMapBias", bias, 1);
  float tiling[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  if (SmartReference<MaterialSubroutine> merge = material ? material->getSubroutine(15) : SmartReference<MaterialSubroutine>()) {
    const float scale = floatFieldOr(merge.get(), "Texture Tiling", 1.0f);
    // "Texture Tiling" multiplies both tile factors but not the offsets: Tile U 2 with Texture
    // Tiling 3 gives 6, while Offset U passes through unchanged.
    tiling[0] = floatFieldOr(merge.get(), "Tile U", 1.0f) * scale;
    tiling[1] = floatFieldOr(merge.get(), "Tile V", 1.0f) * scale;
    tiling[2] = floatFieldOr(merge.get(), "Offset U", 0.0f);
    tiling[3] = floatFieldOr(merge.get(), "Offset V", 0.0f);
  }
  cpr::Render::setVec4Array("uNormalTexCoordScaleBias", tiling, 1);
  cpr::Render::setInt("uNormalMapGenerateZ", normal && normal->generateZ ? 1 : 0);
  cpr::Render::setInt("uNormalMapObjectSpace", normal && normal->objectSpace ? 1 : 0);
  // The material's normal map where it has one switched on, else the flat normal.
  SmartReference<TextureResource> mapped;
  // A failed lookup, a null reference and an invalid texture all end as a null mapped, which the
  // binding and uSourceNormalMapped below both test.
  if (normal && (!normal->getTextureField("Normal Map", mapped) || !mapped || !mapped->texture().valid()))
    mapped.reset();
  const TextureResource* flat = materialDefaults.textures[0].get();
  const TextureResource* bound = mapped ? mapped.get() : flat;
  if (bound && bound->texture().valid()) cpr::Render::setTexture("tNormal", &bound->texture());
  cpr::Render::setInt("uSourceNormalMapped", mapped ? 1 : 0);
  // The flat normal itself, (0.5, 0.5, 1): the texture's 8-bit (128, 128, 255) decodes to a normal leaning
  // 0.3 degrees towards the tangent and bitangent, which would tilt every source without a normal map.
  const float flatColor[3] = {0.5f, 0.5f, 1.0f};
  cpr::Render::setVec3Array("uFlatSourceNormal", flatColor, 1);
  float params[4];
  const MeshDrawRecord* record = r_call.sourceInstance ? r_call.sourceInstance->drawRecord : nullptr;
  // A source without a draw record is treated as tangent-space code 0, giving (1, 1, 0, 0).
  BakerPassNormal::tangentSpaceParams(record ? record->tangentSpace : 0, false, params);
  cpr::Render::setVec4Array("uNormalMapParams", params, 1);
}

// The bake loop calls this before each destination draw, inside the loop over sources, so
// destinations with different tangent spaces can share a group. A destination without a parent
// mesh falls back to code 0.
void BakerPassNormal::setDestinationMeshParams(RaycastCallContext& r_call) {
  MeshSceneObject* mesh = r_call.destination ? r_call.destination->getParentMesh() : nullptr;
  float params[4];
  tangentSpaceParams(mesh ? mesh->drawRecord.tangentSpace : 0, false, params);
  cpr::Render::setVec4Array("uDstNormalMapParams", params, 1);
}

}  // namespace orvo
