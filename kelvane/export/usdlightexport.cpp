/*
 * Turns one light object into one prim: the brightness is corrected for type and shape, the schema
 * is chosen, and the size, cone, intensity and colour follow as attributes. The local type steers
 * these steps, so a new light type has to be handled in each of them. The stage is touched once,
 * by definePrim; after that all values go to the same prim.
 */
#include "export/usdlightexport.h"

#include <algorithm>
#include <cmath>

#include "export/usdexportstage.h"
#include "material/srcommon.h"
#include "render/light.h"
#include "scene/documentsceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "usd/usdwriter.h"

namespace orvo {

namespace {

using usd::UsdValue;

// p_custom marks attributes the schema does not declare; the plain duplicates and the "orvo"
// settings pass true.
void setFloat(usd::UsdPrimSpec& r_prim, const std::string& p_name, float p_value, bool p_custom) {
  usd::setUsdAttribute(r_prim, p_name, "float", UsdValue::makeNumber(double(p_value)), p_custom);
}

void setBool(usd::UsdPrimSpec& r_prim, const std::string& p_name, bool p_value, bool p_custom) {
  usd::setUsdAttribute(r_prim, p_name, "bool", UsdValue::makeBool(p_value), p_custom);
}

// The document unit of the tree the object is in (centimetres without a document).

}  // namespace

// Climbs the parents to the root of the tree, so p_object must not be null.
int32_t usdDocumentUnit(const SceneObject* p_object) {
  const SceneObject* top = p_object;
  while (top->getParent()) top = top->getParent();
  // The type code is tested before the cast; a tree whose root is some other object takes the
  // default below.
  if (top->getTypeCode() == fourCC("DOCO")) return static_cast<const DocumentSceneObject*>(top)->sceneUnits;
  // A unit index for metresPerUnit, not a length.
  return 1;
}

void exportUSDLight(LightSceneObject* p_light, const std::string& p_path, USDExportStage& r_stage) {
  const Light* light = p_light ? p_light->getLight() : nullptr;
  if (!light) return;
  const Light& l = *light;
  // Any type other than directional and spot is exported as an omni light.
  const int32_t type = l.type == LIGHT_DIRECTIONAL || l.type == LIGHT_SPOT ? l.type : LIGHT_OMNI;

  // The factor depends on the shape too: a brightness of 1 becomes 8 for an omni sphere, 2 for an
  // omni rectangle or a spot, and stays 1 for a directional light.
  float b = l.brightness;
  if (type == LIGHT_OMNI && l.shape == LIGHT_SHAPE_SPHERE) b *= 8.0f;
  else if (type == LIGHT_OMNI && l.shape == LIGHT_SHAPE_RECTANGLE) b *= 2.0f;
  else if (type == LIGHT_SPOT) b *= 2.0f;

  const char* schema = "SphereLight";
  if (type == LIGHT_DIRECTIONAL) schema = "DistantLight";
  else if (type == LIGHT_SPOT) schema = l.shape == LIGHT_SHAPE_RECTANGLE ? "RectLight" : "DiskLight";
  else if (l.shape != LIGHT_SHAPE_SPHERE) schema = "RectLight";
  const int64_t index = r_stage.definePrim(p_path, schema);
  // An invalid path or a missing parent prim: no light is written.
  if (index < 0) return;
  usd::UsdPrimSpec& prim = r_stage.prim(index);

  float k = 0.00069f, m = 1.25f;
  if (type == LIGHT_DIRECTIONAL) {
    // Twice the arc tangent in degrees: a size of 20 gives 2 * 45 = 90.
    const float angle = std::fabs(2.0f * std::atan(l.size / 20.0f) * 57.295776f);
    setFloat(prim, "inputs:angle", angle, false);
    k = 0.0008f;
    m = 1.0f;
  } else if (type == LIGHT_SPOT) {
    if (l.shape == LIGHT_SHAPE_RECTANGLE) {
      setFloat(prim, "inputs:width", l.lengthX, false);
      setFloat(prim, "width", l.lengthX, true);
      setFloat(prim, "inputs:height", l.lengthY, false);
      setFloat(prim, "height", l.lengthY, true);
    } else {
      float r = l.size * 0.5f;
      // With 0.01 metres per unit the radius becomes 1; with 1 metre per unit it becomes 0.01.
      if (r == 0.0f) {
        // A point spot: one centimetre in scene units, and a flag that the size is not the light's.
        r = float(0.01 / metresPerUnit(usdDocumentUnit(p_light)));
        setBool(prim, "ignoreDiskRadius", true, true);
      }
      setFloat(prim, "inputs:radius", r, false);
      setFloat(prim, "radius", r, true);
    }
    usd::addUsdApiSchema(prim, "ShapingAPI");
    float cone = l.spotAngle;
    if (!(cone > 0.0f)) cone = 0.0f;  // NaN too
    // The shaping cone is measured from the axis, so the full angle is halved after the limit: 60
    // gives 30, and 200 is cut to 179 and gives 89.5.
    cone = std::min(cone, 179.0f) * 0.5f;
    setFloat(prim, "inputs:shaping:cone:angle", cone, false);
    setFloat(prim, "inputs:shaping:cone:softness", l.spotSharpness, false);
    setFloat(prim, "orvoSpotVignette", l.spotVignette, true);
    k = 0.00069f;
    m = 1.5f;
  } else if (l.shape != LIGHT_SHAPE_SPHERE) {
    const bool rectangle = l.shape == LIGHT_SHAPE_RECTANGLE;
    // Shapes other than a rectangle, and lengths below 0.0001, get 0, so the prim is still a
    // RectLight but without extent on that side.
    const float w = rectangle && l.lengthX >= 0.0001f ? l.lengthX : 0.0f;
    const float h = rectangle && l.lengthY >= 0.0001f ? l.lengthY : 0.0f;
    setFloat(prim, "inputs:width", w, false);
    setFloat(prim, "width", w, true);
    setFloat(prim, "inputs:height", h, false);
    setFloat(prim, "height", h, true);
    setBool(prim, "orvoRectTwoSided", l.twoSided, true);
  } else {
    const float r = l.size * 0.5f;
    setFloat(prim, "inputs:radius", r, false);
    setFloat(prim, "radius", r, true);
  }

  // An omni sphere of brightness 1 gives 8 / 0.00069 * 1.25, about 14493; a directional light of
  // brightness 1 gives 1 / 0.0008 = 1250.
  const float intensity = b / k * m;
  setFloat(prim, "inputs:intensity", intensity, false);
  setFloat(prim, "intensity", intensity, true);

  const double rgb[3] = {l.color[0], l.color[1], l.color[2]};
  usd::setUsdAttribute(prim, "inputs:color", "color3f", usd::usdTuple(rgb, 3));
  usd::setUsdAttribute(prim, "color", "vector3f", usd::usdTuple(rgb, 3), true);
  setBool(prim, "inputs:enableColorTemperature", l.useTemperature, false);
  setBool(prim, "enableColorTemperature", l.useTemperature, true);
  setFloat(prim, "inputs:colorTemperature", l.temperature, false);
  setFloat(prim, "colorTemperature", l.temperature, true);

  if ((p_light->flags & SOF_HIDDEN) != 0)
    usd::setUsdAttribute(prim, "visibility", "token", UsdValue::makeText(usd::ValueKind::Token, "invisible"));

  setBool(prim, "normalize", l.normalizeBrightness, true);
  setBool(prim, "visibleInPrimaryRay", l.visibleShape, true);
  setBool(prim, "orvoCastLensFlare", l.lensFlare, true);
  setFloat(prim, "orvoLensFlareStrength", l.lensFlareStrength, true);
  setBool(prim, "orvoCastShadows", l.castShadows, true);
}

}  // namespace orvo
