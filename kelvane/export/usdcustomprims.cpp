/*
 * Writes scene objects that have no USD counterpart as Xform prims carrying custom attributes.
 * Each export function checks its object, defines the prim through defineXform and then fills it
 * with the typed setters; a null object or a refused prim ends the call with nothing written.
 * Shadow catcher settings live in material subroutines, so they are looked up by field name
 * through floatField, boolField and enumField, which fall back to a given default.
 */
#include "export/usdcustomprims.h"

#include "core/path.h"
#include "export/usdexportstage.h"
#include "export/usdlightexport.h"
#include "material/materialsubroutine.h"
#include "material/matfield.h"
#include "material/srcommon.h"
#include "material/srdiffusion.h"
#include "material/srmicrosurface.h"
#include "material/srreflectivity.h"
#include "material/srtransparencyshadowcatcher.h"
#include "scene/backdropsceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/fog.h"
#include "scene/fogsceneobject.h"
#include "scene/fourcc.h"
#include "scene/shadowcatchersceneobject.h"
#include "scene/turntablesceneobject.h"
#include "usd/usdwriter.h"

namespace orvo {

namespace {

using usd::UsdPrimSpec;
using usd::UsdValue;

// This setter and the three after it pass true as the last argument of setUsdAttribute, as each
// attribute written in this file does.
void setBool(UsdPrimSpec& r_prim, const char* p_name, bool p_value) {
  usd::setUsdAttribute(r_prim, p_name, "bool", UsdValue::makeBool(p_value), true);
}
void setFloat(UsdPrimSpec& r_prim, const char* p_name, float p_value) {
  usd::setUsdAttribute(r_prim, p_name, "float", UsdValue::makeNumber(double(p_value)), true);
}
void setInt(UsdPrimSpec& r_prim, const char* p_name, int32_t p_value) {
  usd::setUsdAttribute(r_prim, p_name, "int", UsdValue::makeNumber(double(p_value)), true);
}
// Stored with kind String, which collectPackageAssets passes over when it builds a .usdz; values
// of kind Asset are the ones it copies in and rewrites.
void setString(UsdPrimSpec& r_prim, const char* p_name, const std::string& p_value) {
  usd::setUsdAttribute(r_prim, p_name, "string", UsdValue::makeText(usd::ValueKind::String, p_value), true);
}

// Null when the stage refuses the path, so callers must test the result before writing. The
// pointer refers to the stage's own prim, not to a copy.
UsdPrimSpec* defineXform(const std::string& p_path, USDExportStage& r_stage) {
  const int64_t index = r_stage.definePrim(p_path, "Xform");
  return index < 0 ? nullptr : &r_stage.prim(index);
}

// A subroutine field's value when the field exists with the expected type, else the default.
float floatField(const MaterialSubroutine* p_sub, const char* p_name, float p_default) {
  SmartReference<MatField> field = p_sub ? p_sub->findField(p_name) : nullptr;
  // The type code check is what makes the static_cast below valid: a field of this name with
  // another type yields the default instead of being read as a float.
  if (!field || field->getTypeCode() != MATFIELD_FLOAT) return p_default;
  return *static_cast<MatFieldFloat*>(field.get())->value();
}
bool boolField(const MaterialSubroutine* p_sub, const char* p_name, bool p_default) {
  SmartReference<MatField> field = p_sub ? p_sub->findField(p_name) : nullptr;
  if (!field || field->getTypeCode() != MATFIELD_BOOL) return p_default;
  return *static_cast<MatFieldBool*>(field.get())->value();
}
// Returns the stored number as it is, so the exported channel settings are plain enum values and
// depend on the enum's order.
int32_t enumField(const MaterialSubroutine* p_sub, const char* p_name, int32_t p_default) {
  SmartReference<MatField> field = p_sub ? p_sub->findField(p_name) : nullptr;
  if (!field || field->getTypeCode() != MATFIELD_ENUM) return p_default;
  return *static_cast<MatFieldEnum*>(field.get())->value();
}


}  // namespace

void exportUSDTurntable(TurntableSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage) {
  // The conditional keeps a null object from defining an empty prim at p_path.
  UsdPrimSpec* prim = p_object ? defineXform(p_path, r_stage) : nullptr;
  if (!prim) return;
  setBool(*prim, "orvoTurntable", true);
  setBool(*prim, "orvoEnableSpin", p_object->enabled);
  setFloat(*prim, "orvoSpinRate", p_object->spinRate);
}

void exportUSDShadowCatcher(ShadowCatcherSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage) {
  UsdPrimSpec* prim = p_object ? defineXform(p_path, r_stage) : nullptr;
  if (!prim) return;
  setBool(*prim, "orvoShadowCatcher", true);
  // A missing subroutine and a missing field differ in the file. Without a microsurface subroutine
  // no roughness attribute is written; with one that lacks a "Roughness" field, 0.3 is written.
  if (const MaterialSubroutine* t = p_object->transparency) {
    setFloat(*prim, "orvoAlphaScale", floatField(t, "Alpha", 1.0f));
    setInt(*prim, "orvoAlphaChannel", enumField(t, "Channel", 3));
    setBool(*prim, "orvoFadeOut", boolField(t, "Fadeout", true));
    setFloat(*prim, "orvoFadeoutRadius", floatField(t, "Fadeout Radius", 1.0f));
    setFloat(*prim, "orvoFadeoutFalloff", floatField(t, "Fadeout Falloff", 1.0f));
  }
  if (const MaterialSubroutine* d = p_object->diffusion) {
    setBool(*prim, "orvoSkyShadow", boolField(d, "Sky Shadow", true));
    setBool(*prim, "orvoIndirectShadow", boolField(d, "Indirect Shadow", false));
  }
  if (const MaterialSubroutine* r = p_object->microsurface) {
    setFloat(*prim, "orvoRoughness", floatField(r, "Roughness", 0.3f));
    // The part after the semicolon belongs to the lookup name and is passed to findField whole, as
    // with "Channel;specular" below.
    setBool(*prim, "orvoRoughnessInvert", boolField(r, "Invert;roughness", false));
    setInt(*prim, "orvoRoughnessChannel", enumField(r, "Channel", 0));
  }
  if (const MaterialSubroutine* s = p_object->reflectivity) {
    setFloat(*prim, "orvoSpecularIntensity", floatField(s, "Intensity", 0.04f));
    setFloat(*prim, "orvoFresnelIntensity", floatField(s, "Fresnel", 1.0f));
    setInt(*prim, "orvoSpecularChannel", enumField(s, "Channel;specular", 4));
  }
  // One row per texture: the getter, the attribute for the reference and the attribute for its
  // visibility. A further map needs just a new row, provided its getter has the same signature.
  struct Map { SmartReference<TextureResource> (ShadowCatcherSceneObject::*get)(bool&) const; const char* name; const char* visible; };
  const Map maps[] = {{&ShadowCatcherSceneObject::getFadeTexture, "orvoFadeMap", "orvoFadeMapVisible"},
                      {&ShadowCatcherSceneObject::getRoughnessTexture, "orvoRoughnessMap", "orvoRoughnessMapVisible"},
                      {&ShadowCatcherSceneObject::getSpecularTexture, "orvoSpecularMap", "orvoSpecularMapVisible"}};
  for (const Map& map : maps) {
    // Reset for each map so that one getter's answer cannot carry over to the next.
    bool visible = false;
    SmartReference<TextureResource> texture = (p_object->*map.get)(visible);
    // Without a texture both attributes are left out, so a visibility flag does not appear without
    // its map.
    if (!texture) continue;
    setString(*prim, map.name, texture->writeReference(visible));
    setBool(*prim, map.visible, visible);
  }
}

void exportUSDFog(FogSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage) {
  // The fog record is fetched before the prim is defined, so an object without one leaves no empty
  // Xform behind.
  const Fog* fog = p_object ? p_object->getFog() : nullptr;
  if (!fog) return;
  UsdPrimSpec* prim = defineXform(p_path, r_stage);
  if (!prim) return;
  setBool(*prim, "orvoFog", true);
  setInt(*prim, "orvoFogType", fog->falloff);
  const double rgb[3] = {fog->color[0], fog->color[1], fog->color[2]};
  usd::setUsdAttribute(*prim, "orvoFogColor", "float3", usd::usdTuple(rgb, 3), true);
  // Converted to metres, unlike the other fog values, which go out as stored. A distance of 500 in
  // units of 0.01 metres is written as 5. The product is taken in double and narrowed once at the
  // end.
  setFloat(*prim, "orvoFogDistance", float(double(fog->distance) * metresPerUnit(usdDocumentUnit(p_object))));
  setFloat(*prim, "orvoFogOpacity", fog->opacity);
  setFloat(*prim, "orvoFogSkyIllum", fog->skyIllumination);
  setFloat(*prim, "orvoFogLightIllum", fog->lightIllumination);
  setFloat(*prim, "orvoFogDispersion", fog->dispersion);
}

void exportUSDBackdrop(BackdropSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage) {
  UsdPrimSpec* prim = p_object ? defineXform(p_path, r_stage) : nullptr;
  if (!prim) return;
  const BackdropRecord& b = p_object->backdrop;
  setBool(*prim, "orvoBackdrop", true);
  setInt(*prim, "orvoBackdropMode", b.mode);
  setFloat(*prim, "orvoBackdropAlpha", b.alpha);
  setBool(*prim, "orvoBackdropUseAlpha", b.alphaEnabled);
  // The mode and alpha settings are written even without an image; just the reference depends on
  // one.
  if (b.image) setString(*prim, "orvoBackdropImage", b.image->writeReference(true));
}

void exportUSDExternal(ExternalSceneObject* p_object, const std::string& p_path, USDExportStage& r_stage) {
  // The prim is defined before the file is looked at, so an external object whose file is missing
  // still keeps its place in the hierarchy. No marker Bool is set for this kind.
  UsdPrimSpec* prim = p_object ? defineXform(p_path, r_stage) : nullptr;
  if (!prim) return;
  const std::string file = pathMakeAbsolute(p_object->path.c_str());
  // An empty path is tested on the object itself, because the absolute form need not be empty.
  // Kind Asset with an absolute path makes collectPackageAssets copy the file below "Resources/"
  // in a .usdz and point the value there.
  if (!p_object->path.empty() && isFileReadable(file.c_str()))
    usd::setUsdAttribute(*prim, "orvoExternalFile", "asset", UsdValue::makeText(usd::ValueKind::Asset, file), true);
}

}  // namespace orvo
