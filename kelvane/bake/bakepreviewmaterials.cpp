// The preview of a bake on the low-poly model: the baked maps put into the destination
// materials in place (normal, reflectivity, microsurface, albedo, occlusion, emission and
// transparency slots), with one bake per material when a map it needs has no file yet.
#include "bake/bakepreviewmaterials.h"

#include "bake/bakeoutputfiles.h"
#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakerpassnormal.h"
#include "core/cursor.h"
#include "core/log.h"
#include "core/path.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "material/materialresource.h"
#include "material/subroutineslots.h"
#include "resource/resource.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The label of the subroutine's class in its slot ("Normals"), else its class name.
std::string subroutineLabel(const MaterialSubroutine& p_subroutine, int32_t p_slot) {
  for (uint32_t c = 0; c < SUBROUTINE_CHOICES_PER_SLOT; ++c) {
    const char* cls = slotChoiceClass(p_slot, c);
    if (cls && p_subroutine.getClassName() == cls) return slotChoiceLabel(p_slot, c);
  }
  return p_subroutine.getClassName();
}

std::string materialNameOf(const MaterialResource* p_material) {
  return p_material && p_material->name() ? p_material->name() : std::string();
}

void reportTexture(BakerPreviewReport* r_report, const MaterialResource* p_material, int32_t p_slot,
                   const MaterialSubroutine& p_subroutine, const char* p_field, const TextureResource* p_texture) {
  if (!r_report) return;
  BakerPreviewReport::Field field;
  field.material = materialNameOf(p_material);
  field.slot = p_slot;
  field.subroutine = subroutineLabel(p_subroutine, p_slot);
  field.field = p_field;
  field.texture = p_texture && p_texture->name() ? p_texture->name() : "";
  r_report->fields.push_back(std::move(field));
}

// The texture field of the subroutine, when it has one by that name, gets the texture with
// notification (the material recompiles, its editor follows).
bool putTexture(MaterialSubroutine& r_subroutine, const char* p_field, const SmartReference<TextureResource>& p_texture) {
  SmartReference<MatField> field = r_subroutine.findField(p_field);
  auto* texture = dynamic_cast<MatFieldTexture*>(field.get());
  if (!texture) return false;
  texture->setTexture(p_texture, true);
  return true;
}

// Replaces the slot's subroutine by a fresh one of the label (like-named values carried over).
SmartReference<MaterialSubroutine> replaceSubroutine(MaterialResource& r_material, int32_t p_slot, const char* p_label) {
  bool changed = false;
  r_material.setSubroutine(p_label, p_slot, changed, false);
  return r_material.getSubroutine(p_slot);
}

struct PreviewContext {
  BakerPreviewReport* report = nullptr;
  bool missing = false;
};

}  // namespace

SmartReference<MaterialSubroutine> setSubroutineTexture(MaterialResource& r_material, int32_t p_slot,
                                                        const char* p_label, const char* p_field,
                                                        const SmartReference<TextureResource>& p_texture) {
  SmartReference<MaterialSubroutine> subroutine = r_material.getSubroutine(p_slot);
  if (!subroutine) subroutine = replaceSubroutine(r_material, p_slot, p_label);
  if (subroutine && p_texture) putTexture(*subroutine, p_field, p_texture);
  return subroutine;
}

SmartReference<TextureResource> loadPreviewMapTexture(const BakerSceneObject& p_baker, const std::string& p_setPath,
                                                      const BakerOutputMap& p_map, bool& r_missing) {
  const std::string file = makeMapFileName(p_setPath, p_baker.singlePsd ? std::string() : p_map.suffix);
  // A map whose file has gone since it was baked is not baked, though its texture may still be
  // cached: the material would name a file the saved scene cannot find again.
  if (!isFileReadable(file.c_str())) {
    r_missing = true;
    return nullptr;
  }
  // Both getters look in the cache first: getTextureResource in the map's colour space,
  // getTextureLayerResource for the document as it is now (a bake writes it again).
  cpr::TextureDesc desc;
  desc.sRGB = p_map.isColor ? 1 : 0;
  desc.sampler.anisotropy = 4;
  SmartReference<TextureResource> texture =
      p_baker.singlePsd ? getTextureLayerResource(file.c_str(), p_map.displayName.c_str(), desc)
                        : getTextureResource(file.c_str(), desc, TEXTURE_FLAG_MIPS | TEXTURE_FLAG_WATCH, false);
  if (!texture) r_missing = true;
  return texture;
}

bool buildPreviewMaterial(BakerSceneObject& r_baker, const std::string& p_setPath, MaterialResource& r_material,
                          BakerPreviewReport* r_report) {
  enum { NORMAL, NORMAL_OBJECT, ALBEDO_METAL, METALNESS, ROUGHNESS, ALBEDO, SPECULAR, GLOSS, OCCLUSION, EMISSIVE,
         TRANSPARENCY, ALPHA_MASK, MAP_COUNT };
  static const char* const kNames[MAP_COUNT] = {"Normals",   "Normals (Object)", "Albedo (Metal)",    "Metalness",
                                                "Roughness", "Albedo",           "Specular",          "Gloss",
                                                "Ambient Occlusion", "Emissive", "Transparency",      "Alpha Mask"};
  // 1. The maps that take part (included and enabled).
  const BakerOutputMap* maps[MAP_COUNT] = {};
  BakerPassNormal* normalPass = nullptr;
  for (const BakerMapEntry& entry : r_baker.mapEntries) {
    if (!entry.map) continue;
    for (int m = 0; m < MAP_COUNT; ++m) {
      if (entry.map->displayName != kNames[m] || maps[m]) continue;
      if (entry.map->included && entry.map->enabled) maps[m] = entry.map;
      if (m <= NORMAL_OBJECT) normalPass = dynamic_cast<BakerPassNormal*>(entry.pass);
    }
  }
  // 2. and 3. The textures, with one bake when any is missing.
  SmartReference<TextureResource> t[MAP_COUNT];
  bool baked = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool missing = false;
    for (auto& texture : t) texture = nullptr;
    auto load = [&](int p_map) {
      if (maps[p_map]) t[p_map] = loadPreviewMapTexture(r_baker, p_setPath, *maps[p_map], missing);
    };
    load(NORMAL);
    if (!t[NORMAL]) load(NORMAL_OBJECT);
    load(ALBEDO_METAL);
    load(METALNESS);
    load(ROUGHNESS);
    if (!t[ALBEDO_METAL]) load(ALBEDO);
    if (!t[METALNESS]) load(SPECULAR);
    if (!t[ROUGHNESS]) load(GLOSS);
    load(OCCLUSION);
    load(EMISSIVE);
    load(TRANSPARENCY);
    load(ALPHA_MASK);
    // A bake that failed, or wrote no file for a map it was run for, baked nothing.
    if (attempt == 1 && missing) baked = false;
    if (!missing || attempt == 1) break;
    BakeOptions options;
    options.writeFiles = true;
    options.quickPreview = false;
    options.interactive = true;
    baked = r_baker.bake(options);
  }
  // 4. The normal map.
  const bool objectSpace = !t[NORMAL];
  const SmartReference<TextureResource>& normal = objectSpace ? t[NORMAL_OBJECT] : t[NORMAL];
  if (normal) {
    SmartReference<MaterialSubroutine> surface = setSubroutineTexture(r_material, 1, "Normals", "Normal Map", normal);
    if (surface) {
      reportTexture(r_report, &r_material, 1, *surface, "Normal Map", normal.get());
      BakerPassNormal::MapSettings settings;
      if (normalPass) settings = normalPass->settings[objectSpace ? 1 : 0];
      const bool values[4] = {settings.flip[0], settings.flip[1] != (r_baker.tangentOrientation == 1),
                              settings.flip[2], objectSpace};
      static const char* const kFlags[4] = {"Flip X", "Flip Y", "Flip Z", "Object Space"};
      for (int f = 0; f < 4; ++f) {
        SmartReference<MatField> field = surface->findField(kFlags[f]);
        if (!field || field->getTypeCode() != MATFIELD_BOOL) continue;
        surface->setBoolField(kFlags[f], values[f]);
        if (r_report) {
          BakerPreviewReport::Field entry;
          entry.material = materialNameOf(&r_material);
          entry.slot = 1;
          entry.subroutine = subroutineLabel(*surface, 1);
          entry.field = kFlags[f];
          entry.isBool = true;
          entry.value = values[f];
          r_report->fields.push_back(std::move(entry));
        }
      }
    }
  }
  // 5. Reflectivity.
  bool metal = bool(t[ALBEDO_METAL]);
  if (t[SPECULAR] || t[METALNESS]) {
    if (!r_material.getSubroutine(7)) replaceSubroutine(r_material, 7, "Specular");
    metal = !t[SPECULAR] && t[METALNESS];
    SmartReference<MaterialSubroutine> reflectivity = replaceSubroutine(r_material, 7, metal ? "Metalness" : "Specular");
    const char* field = metal ? "Metalness Map" : "Specular Map";
    const SmartReference<TextureResource>& texture = metal ? t[METALNESS] : t[SPECULAR];
    if (reflectivity && texture && putTexture(*reflectivity, field, texture))
      reportTexture(r_report, &r_material, 7, *reflectivity, field, texture.get());
  }
  // 6. Microsurface, always a fresh subroutine.
  if (t[GLOSS] || t[ROUGHNESS]) {
    const bool roughness = metal || (t[ROUGHNESS] && !t[GLOSS]);
    SmartReference<MaterialSubroutine> micro = replaceSubroutine(r_material, 6, roughness ? "Roughness" : "Gloss");
    const char* field = roughness ? "Roughness Map" : "Gloss Map";
    const SmartReference<TextureResource>& texture = roughness ? t[ROUGHNESS] : t[GLOSS];
    if (micro && texture && putTexture(*micro, field, texture))
      reportTexture(r_report, &r_material, 6, *micro, field, texture.get());
  }
  // 7. Albedo.
  if (t[ALBEDO] || t[ALBEDO_METAL]) {
    const SmartReference<TextureResource>& texture = metal && t[ALBEDO_METAL] ? t[ALBEDO_METAL] : t[ALBEDO];
    SmartReference<MaterialSubroutine> albedo = setSubroutineTexture(r_material, 2, "Albedo", "Albedo Map", texture);
    if (albedo && texture && albedo->findField("Albedo Map"))
      reportTexture(r_report, &r_material, 2, *albedo, "Albedo Map", texture.get());
  }
  // 8. Occlusion.
  if (t[OCCLUSION]) {
    SmartReference<MaterialSubroutine> occlusion =
        setSubroutineTexture(r_material, 12, "Occlusion", "Occlusion Map", t[OCCLUSION]);
    if (occlusion && occlusion->findField("Occlusion Map"))
      reportTexture(r_report, &r_material, 12, *occlusion, "Occlusion Map", t[OCCLUSION].get());
  }
  // 9. Emission: the field the emissive subroutine has.
  if (t[EMISSIVE]) {
    for (const char* field : {"Emissive Map", "Heat Map", "Fluorescence Map"}) {
      SmartReference<MaterialSubroutine> emission = setSubroutineTexture(r_material, 11, "Emissive", field, t[EMISSIVE]);
      if (emission && emission->findField(field))
        reportTexture(r_report, &r_material, 11, *emission, field, t[EMISSIVE].get());
    }
  }
  // 10. Transparency by the kind of the slot's subroutine.
  if (t[ALPHA_MASK] || t[TRANSPARENCY]) {
    if (!r_material.getSubroutine(13)) replaceSubroutine(r_material, 13, "Cutout");
    SmartReference<MaterialSubroutine> transparency = r_material.getSubroutine(13);
    const std::string kind = transparency ? transparency->getClassName() : std::string();
    SmartReference<TextureResource> texture;
    if (kind == "SRTransparencyAlphaTest") texture = t[ALPHA_MASK] ? t[ALPHA_MASK] : t[TRANSPARENCY];
    else if (kind == "SRTransparencyDither") texture = t[TRANSPARENCY] ? t[TRANSPARENCY] : t[ALPHA_MASK];
    if (texture && putTexture(*transparency, "Alpha Map", texture))
      reportTexture(r_report, &r_material, 13, *transparency, "Alpha Map", texture.get());
  }
  return baked;
}

void BakerSceneObject::applyPreviewMaterials(BakerPreviewReport* r_report) {
  // 1.
  CursorScope busy(CURSOR_WAIT);
  // 2.
  if (!checkOutputSettings(*this, true)) return;
  // 3.
  separateHighPolyMaterials();
  // 4. The destination materials, cages excluded, in walk order.
  std::vector<SmartReference<SceneObject>> destinations, sources, subMeshes;
  collectGroupObjects(this, destinations, sources);
  std::vector<SmartReference<MaterialResource>> materials;
  for (const SmartReference<SceneObject>& destination : destinations) {
    subMeshes.clear();
    collectSubMeshes(destination.get(), subMeshes, true);
    for (const SmartReference<SceneObject>& object : subMeshes) {
      SmartReference<MaterialResource> material = static_cast<SubMeshSceneObject*>(object.get())->getMaterial();
      if (material && std::find(materials.begin(), materials.end(), material) == materials.end())
        materials.push_back(material);
    }
  }
  for (const SmartReference<MaterialResource>& material : materials) {
    const std::string path =
        multipleTextureSets ? outputPathForSet(*this, materialNameOf(material.get()), "") : outputPath;
    const bool baked = buildPreviewMaterial(*this, path, *material, r_report);
    if (r_report) r_report->baked = r_report->baked || baked;
  }
  // 5. The Materials window's palette is refreshed once material editing lands; until then
  // there is no such window to refresh.
}

}  // namespace orvo
