// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The program's own scene objects from its USD export: turntable, fog, backdrop and shadow
// catcher Xforms (marked "orvoTurntable", "orvoFog", "orvoBackdrop", "orvoShadowCatcher") with
// their settings in "orvo" attributes. Texture references name files inside the stage's folder
// only (confineUSDTextureReference).
#include <cmath>
#include <string>

#include "core/log.h"
#include "core/path.h"
#include "import/usd/usdattributereaders.h"
#include "import/usd/modelloaderusd.h"
#include "material/srdiffusion.h"
#include "material/srmicrosurface.h"
#include "material/srreflectivity.h"
#include "material/srtransparencyshadowcatcher.h"
#include "resource/texturereference.h"
#include "scene/backdropsceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/fogsceneobject.h"
#include "scene/scene.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/turntablesceneobject.h"
#include "usd/usdschema.h"

namespace orvo {

namespace {

using usd::UsdPrim;

using usdattribute::readBool;
using usdattribute::readInt;
using usdattribute::readText;

// A texture reference whose file stays in the stage's folder, loaded now; null otherwise.
SmartReference<TextureResource> loadConfined(const USDImportContext& p_context, std::string p_text,
                                             cpr::TextureDesc p_desc, uint32_t p_flags, bool* r_visible) {
  // Every text has to pass the confinement test before the loader sees it. "none", "nil" and an
  // empty text name no texture and end in the same null as a refused path, so a caller cannot tell
  // these cases apart from the result.
  if (!confineUSDTextureReference(p_context, p_text)) return nullptr;
  if (p_text == "none" || p_text == "nil" || p_text.empty()) return nullptr;
  return loadTextureReferenceNow(p_text, p_desc, p_flags, r_visible);
}

// Reads settings that reach the frame (the fog's shading, the backdrop's blend, the turntable's
// turn, the shadow catcher's material): one with a component that is no number keeps the
// object's own, as NaN would blank the frame or send the objects on the turntable to nowhere.
// warn() names them all in one line.
class FiniteSettings {
 public:
  // Only a reference to the prim is kept, so the prim must outlive this object; the importers
  // below take both from the same stage within one call.
  explicit FiniteSettings(const UsdPrim& p_prim) : m_prim(p_prim) {}
  // On entry r_values must already hold the object's own values, because those are what stays when
  // the file's are refused. p_count is the number of consecutive floats, 3 for a colour.
  void read(const char* p_name, float* r_values, uint32_t p_count = 1) {
    // A refused setting is only noted here. Two of them leave "orvoFogDistance, orvoFogOpacity" in
    // the list, so the log gets one line per object instead of one per setting.
    if (!usdattribute::readFiniteFloats(m_prim, p_name, r_values, p_count))
      m_notNumbers += m_notNumbers.empty() ? p_name : std::string(", ") + p_name;
  }
  // Nothing calls this automatically: it has to follow the last read, since a setting refused
  // after it would go unreported. With no refused setting it logs nothing.
  void warn(const char* p_what) const {
    if (!m_notNumbers.empty())
      logWarning("importUSD - %s %s keeps its own %s in place of values that are no numbers", p_what,
                 m_prim.path.c_str(), m_notNumbers.c_str());
  }

 private:
  const UsdPrim& m_prim;
  std::string m_notNumbers;
};

}  // namespace

// The mark alone is not enough: a prim that is not an Xform yields null and no object is made.
// Otherwise the readers write straight into the fields of the new turntable, which belongs to the
// scene given in the import options.
SmartReference<SceneObject> importUSDTurntable(uint32_t p_prim, USDImportContext& r_context) {
  const UsdPrim& prim = r_context.stage->prim(p_prim);
  if (!usd::usdIsA(prim, usd::UsdSchema::Xform)) return nullptr;
  SmartReference<TurntableSceneObject> turntable(new TurntableSceneObject(r_context.options->scene));
  readBool(prim, "orvoEnableSpin", turntable->enabled);
  FiniteSettings settings(prim);
  settings.read("orvoSpinRate", &turntable->spinRate);
  settings.warn("turntable");
  return turntable;
}

// Fills the fog record inside a new fog object, then converts its distance to scene units. The
// conversion must stay after the read, or the value from the file would replace the converted one.
SmartReference<SceneObject> importUSDFog(uint32_t p_prim, USDImportContext& r_context) {
  const UsdPrim& prim = r_context.stage->prim(p_prim);
  if (!usd::usdIsA(prim, usd::UsdSchema::Xform)) return nullptr;
  SmartReference<FogSceneObject> object(new FogSceneObject(r_context.options->scene));
  // A reference into the object, so each read below changes the fog that is returned and nothing
  // has to be copied back.
  Fog& fog = *object->getFog();
  readInt(prim, "orvoFogType", fog.falloff);
  FiniteSettings settings(prim);
  // Three components are read as one setting, so the colour appears under a single name in the
  // warning.
  settings.read("orvoFogColor", fog.color, 3);
  settings.read("orvoFogDistance", &fog.distance);
  settings.read("orvoFogOpacity", &fog.opacity);
  settings.read("orvoFogSkyIllum", &fog.skyIllumination);
  settings.read("orvoFogLightIllum", &fog.lightIllumination);
  settings.read("orvoFogDispersion", &fog.dispersion);
  settings.warn("fog");
  // The file gives metres; the fog keeps scene units.
  Scene* scene = r_context.options->scene;
  // Both the scene and its document may be null here; unit setting 2 then stands in for the
  // document's.
  const int32_t units = scene && scene->document ? scene->document->sceneUnits : 2;
  // modelUnitSize is the length of one scene unit in metres, so dividing by it turns metres into
  // units. With a unit of 0.01 m the factor is 100 and a distance of 5 becomes 500.
  fog.distance *= float(1.0 / modelUnitSize(units));
  return object;
}

// Builds the backdrop in two steps: the record is first put into a known state, then the prim's
// attributes are read over it. An object that is not an Xform gives null, as with the other
// importers here.
SmartReference<SceneObject> importUSDBackdrop(uint32_t p_prim, USDImportContext& r_context) {
  const UsdPrim& prim = r_context.stage->prim(p_prim);
  if (!usd::usdIsA(prim, usd::UsdSchema::Xform)) return nullptr;
  SmartReference<BackdropSceneObject> object(new BackdropSceneObject(r_context.options->scene));
  BackdropRecord& backdrop = object->backdrop;
  // These assignments replace whatever the constructor left in the record and are the values the
  // reads below start from: stretched, no image, fully opaque, alpha in use. They have to come
  // before the reads.
  backdrop.mode = BACKDROP_STRETCH;
  backdrop.image = nullptr;
  backdrop.alpha = 1.0f;
  backdrop.alphaEnabled = true;
  readInt(prim, "orvoBackdropMode", backdrop.mode);
  FiniteSettings settings(prim);
  settings.read("orvoBackdropAlpha", &backdrop.alpha);
  settings.warn("backdrop");
  readBool(prim, "orvoBackdropUseAlpha", backdrop.alphaEnabled);
  std::string text;
  // The image takes no part in FiniteSettings. A refused or "none" reference leaves it null, and
  // the backdrop object is still returned. No visibility result is asked for, hence the null last
  // argument.
  if (readText(prim, "orvoBackdropImage", text)) backdrop.image = loadConfined(r_context, text, cpr::TextureDesc(), 0, nullptr);
  return object;
}

// Restores a shadow catcher in two stages. First the scalar settings go into the four subroutines
// of its material, addressed by field name; then the three maps go into its texture boxes, each
// with its visibility. A part the catcher lacks is skipped, so the remaining settings still
// arrive.
SmartReference<SceneObject> importUSDShadowCatcher(uint32_t p_prim, USDImportContext& r_context) {
  const UsdPrim& prim = r_context.stage->prim(p_prim);
  if (!usd::usdIsA(prim, usd::UsdSchema::Xform)) return nullptr;
  SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(r_context.options->scene));
  // Its material's numbers reach the shaders as the fog's do.
  FiniteSettings settings(prim);
  // Goes through get, read, set: the field's present value is fetched first, so a number refused
  // by FiniteSettings writes the same value back. When the subroutine is null or has no such field
  // the attribute is not read at all, and so is not warned about either.
  auto floatField = [&](MaterialSubroutine* p_subroutine, const char* p_attribute, const char* p_field) {
    float value = 0.0f;
    if (!p_subroutine || !p_subroutine->getFloatField(p_field, value)) return;
    settings.read(p_attribute, &value);
    p_subroutine->setFloatField(p_field, value);
  };
  // The same get, read, set path for switches. These bypass FiniteSettings, as a bool has no value
  // that could be no number.
  auto boolField = [&](MaterialSubroutine* p_subroutine, const char* p_attribute, const char* p_field) {
    bool value = false;
    if (!p_subroutine || !p_subroutine->getBoolField(p_field, value)) return;
    readBool(prim, p_attribute, value);
    p_subroutine->setBoolField(p_field, value);
  };
  // Choices are stored in the file as integers and in the subroutine as enum fields, so the value
  // passes through an int32_t in both directions.
  auto intField = [&](MaterialSubroutine* p_subroutine, const char* p_attribute, const char* p_field) {
    int32_t value = 0;
    if (!p_subroutine || !p_subroutine->getEnumField(p_field, value)) return;
    readInt(prim, p_attribute, value);
    p_subroutine->setEnumField(p_field, value);
  };
  // Borrowed pointers: the catcher reference above has to stay alive while they are used. Each may
  // be null, which the three helpers test for.
  MaterialSubroutine* transparency = catcher->transparency;
  MaterialSubroutine* diffusion = catcher->diffusion;
  MaterialSubroutine* microsurface = catcher->microsurface;
  MaterialSubroutine* reflectivity = catcher->reflectivity;
  // The last argument must match the subroutine's field name exactly, including a part after a
  // semicolon such as "Invert;roughness". The plain name "Channel" appears twice below without a
  // clash because it is looked up in different subroutines.
  floatField(transparency, "orvoAlphaScale", "Alpha");
  intField(transparency, "orvoAlphaChannel", "Channel");
  boolField(transparency, "orvoFadeOut", "Fadeout");
  floatField(transparency, "orvoFadeoutRadius", "Fadeout Radius");
  floatField(transparency, "orvoFadeoutFalloff", "Fadeout Falloff");
  boolField(diffusion, "orvoSkyShadow", "Sky Shadow");
  boolField(diffusion, "orvoIndirectShadow", "Indirect Shadow");
  floatField(microsurface, "orvoRoughness", "Roughness");
  boolField(microsurface, "orvoRoughnessInvert", "Invert;roughness");
  intField(microsurface, "orvoRoughnessChannel", "Channel");
  floatField(reflectivity, "orvoSpecularIntensity", "Intensity");
  floatField(reflectivity, "orvoFresnelIntensity", "Fresnel");
  intField(reflectivity, "orvoSpecularChannel", "Channel;specular");
  // Placed after the last floatField call, so one line covers the refused numbers of all the
  // subroutines.
  settings.warn("shadow catcher");

  // Ties the two attribute names of a map to the box that receives it. A further map needs a row
  // in the table and also a larger visibility array and loop bounds, which are written as 3.
  struct Slot {
    const char* texture;
    const char* visibility;
    ShadowCatcherTexture box;
  };
  const Slot slots[] = {{"orvoFadeMap", "orvoFadeMapVisible", SHADOW_CATCHER_FADE_TEXTURE},
                        {"orvoRoughnessMap", "orvoRoughnessMapVisible", SHADOW_CATCHER_ROUGHNESS_TEXTURE},
                        {"orvoSpecularMap", "orvoSpecularMapVisible", SHADOW_CATCHER_SPECULAR_TEXTURE}};
  // Indexed like slots. A map counts as visible unless its attribute says otherwise.
  bool visibility[3] = {true, true, true};
  for (int i = 0; i < 3; ++i) readBool(prim, slots[i].visibility, visibility[i]);
  for (int i = 0; i < 3; ++i) {
    std::string text;
    // A prim without this texture attribute leaves the box as the constructor made it; the
    // visibility read above then has no effect.
    if (!readText(prim, slots[i].texture, text)) continue;
    TextureBoxState& box = catcher->textureBox(slots[i].box);
    // Tested before loading, so no file is read for a box that has nowhere to put the texture.
    if (!box.slot()) continue;
    bool visible = visibility[i];
    // The box supplies the description and flags, so each map is loaded the way its own slot
    // needs. The loader receives the address of visible and may change it, which is why the value
    // is used only after this call.
    SmartReference<TextureResource> texture = loadConfined(r_context, text, box.loadDesc(), box.loadFlags(), &visible);
    // A refused reference arrives as null and is still handed over. The texture goes in before the
    // enabled state is compared, so that the comparison sees the box as it stands with its new
    // texture.
    box.setTexture(texture, false);
    if (box.isTextureEnabled() != visible) box.setTextureEnabled(visible, false);
  }
  return catcher;
}

}  // namespace orvo
