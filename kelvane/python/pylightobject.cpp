// orvo.LightObject: a light's parameters read and written in place. Writes make no undo step
// and post no event; the viewport and the renderers read the values when they next draw.
#include <string>

#include "python/orvomodule.h"
#include "cpr/render.h"
#include "python/pyattrhelpers.h"
#include "python/pyscenetypes.h"
#include "render/light.h"
#include "resource/textureresource.h"
#include "scene/lightsceneobject.h"

namespace orvo {

namespace {

// Gives scripts read and write access to the parameters of a light in the scene. Each attribute
// access first goes through lightOf, which turns the Python object into the live Light, and then
// converts between the Python value and the light's member. Plain float and bool members share one
// getter and setter pair per kind, and the closure in the kAttributes row tells the pair which
// member to use. Type, colour, width and gel have functions of their own, because they map, scale
// or load something. A failed setter returns -1 and a failed getter returns nullptr, as the Python
// C API expects.
constexpr const char* kTypeNames[3] = {"directional", "spot", "omni"};

// Callers return their error value at once on false and raise nothing themselves, so an exception
// must be pending by then. The second check covers a scene object that still exists but has no
// Light to give.
bool lightOf(PyObject* p_self, Light*& r_light) {
  LightSceneObject* object = nullptr;
  if (!sceneObjectAs(p_self, object)) return false;
  r_light = object->getLight();
  if (!r_light) {
    raiseLogged(PyExc_ReferenceError, "The Scene Object doesn't exist anymore");
    return false;
  }
  return true;
}

// The constructor arguments are ignored; each call makes a new scene object under the name
// "Light".
PyObject* lightNew(PyTypeObject*, PyObject*, PyObject*) { return newSceneObjectNamed<LightSceneObject>("Light"); }

PyObject* getType(PyObject* p_self, void*) {
  Light* light = nullptr;
  if (!lightOf(p_self, light)) return nullptr;
  // A type outside 0 to 2 reads as an empty text instead of indexing past the table.
  return pyFromString(light->type >= 0 && light->type < 3 ? kTypeNames[light->type] : "");
}

// The index in kTypeNames is the stored type, so "omni" stores 2 and getType turns 2 back into
// "omni"; the order of the table must match the numbering of Light::type. Text that matches
// nothing still returns 0, so a script sees no exception.
int setType(PyObject* p_self, PyObject* p_value, void*) {
  Light* light = nullptr;
  std::string text;
  if (!lightOf(p_self, light) || !attrToString(p_value, text)) return -1;
  // Exact names only; any other text is ignored.
  for (int32_t i = 0; i < 3; ++i)
    if (text == kTypeNames[i]) light->type = i;
  return 0;
}

PyObject* getColor(PyObject* p_self, void*) {
  Light* light = nullptr;
  return lightOf(p_self, light) ? pyFromVec3(light->color) : nullptr;
}

int setColor(PyObject* p_self, PyObject* p_value, void*) {
  Light* light = nullptr;
  // The conversion writes straight into the light's own colour; no clamp to 0 to 1 follows, unlike
  // the colour fields of a material.
  if (!lightOf(p_self, light) || !attrToColor3(p_value, light->color)) return -1;
  return 0;
}

// Closures: a float or bool member of the light.
struct FloatField {
  float Light::*member;
};
struct BoolField {
  bool Light::*member;
};

// The attribute table stores the addresses of these records, so they must live as long as the
// Python type does; as namespace-scope constants they do.
const FloatField kTemperature{&Light::temperature}, kBrightness{&Light::brightness}, kLengthX{&Light::lengthX},
    kLengthY{&Light::lengthY}, kSpotAngle{&Light::spotAngle},
    kSpotSharpness{&Light::spotSharpness}, kSpotVignette{&Light::spotVignette}, kGelTile{&Light::gelTiling},
    kFlareStrength{&Light::lensFlareStrength};
const BoolField kUseTemperature{&Light::useTemperature}, kCastShadows{&Light::castShadows},
    kVisibleShape{&Light::visibleShape}, kCastLensFlare{&Light::lensFlare};

PyObject* getFloat(PyObject* p_self, void* p_closure) {
  Light* light = nullptr;
  if (!lightOf(p_self, light)) return nullptr;
  // The closure arrives as a bare void pointer, so the compiler cannot check this cast. A row that
  // uses getFloat or setFloat must carry a FloatField, and one that uses getBool or setBool a
  // BoolField.
  return pyFromFloat(light->*(static_cast<const FloatField*>(p_closure)->member));
}

int setFloat(PyObject* p_self, PyObject* p_value, void* p_closure) {
  Light* light = nullptr;
  float value = 0.0f;
  // The value is converted into a local first, so a refused value leaves the light as it was.
  if (!lightOf(p_self, light) || !attrToFiniteFloat(p_value, value)) return -1;
  light->*(static_cast<const FloatField*>(p_closure)->member) = value;
  return 0;
}

PyObject* getBool(PyObject* p_self, void* p_closure) {
  Light* light = nullptr;
  if (!lightOf(p_self, light)) return nullptr;
  return pyFromBool(light->*(static_cast<const BoolField*>(p_closure)->member));
}

int setBool(PyObject* p_self, PyObject* p_value, void* p_closure) {
  Light* light = nullptr;
  bool value = false;
  if (!lightOf(p_self, light) || !attrToExactBool(p_value, value)) return -1;
  light->*(static_cast<const BoolField*>(p_closure)->member) = value;
  return 0;
}

// `width` is the radius of the source; the light keeps its diameter.
PyObject* getWidth(PyObject* p_self, void*) {
  Light* light = nullptr;
  return lightOf(p_self, light) ? pyFromFloat(light->size * 0.5f) : nullptr;
}

int setWidth(PyObject* p_self, PyObject* p_value, void*) {
  Light* light = nullptr;
  float value = 0.0f;
  if (!lightOf(p_self, light) || !attrToFiniteFloat(p_value, value)) return -1;
  // A width of 1.5 is stored as a size of 3.0, and getWidth halves it back to 1.5. Both functions
  // must keep the same factor.
  light->size = value * 2.0f;
  return 0;
}

PyObject* getGelPath(PyObject* p_self, void*) {
  Light* light = nullptr;
  if (!lightOf(p_self, light)) return nullptr;
  // No gel and a gel without a name both read as an empty text.
  return pyFromString(light->gelTexture && light->gelTexture->name() ? light->gelTexture->name() : "");
}

int setGelPath(PyObject* p_self, PyObject* p_value, void*) {
  Light* light = nullptr;
  std::string path;
  if (!lightOf(p_self, light) || !attrToString(p_value, path)) return -1;
  // A path that does not load (an empty one included) removes the gel without an error. The
  // descriptor is the one the scene reader gives gels, so a saved gel comes back shared.
  SmartReference<TextureResource> gel;
  if (!path.empty()) {
    cpr::TextureDesc desc{};
    desc.sRGB = 1;
    // Global binding is requested only where the platform reports support for it.
    desc.global = cpr::Render::getPlatformInfo().globalBindingSupport ? 1 : 0;
    gel = getTextureResource(absoluteFromWorkingFolder(path).c_str(), desc, TEXTURE_FLAG_WATCH, true);
  }
  light->gelTexture = gel;
  // Reset along with the gel, whether or not the new file loaded, so that no reference from an
  // earlier gel stays beside the new state.
  light->missingGel = TextureFileReference();
  return 0;
}

// PyGetSetDef takes a non-const closure pointer, hence the cast. The getters and setters cast it
// back to const and only read the record, so the constants are never written through it.
void* closure(const FloatField& p_field) { return const_cast<FloatField*>(&p_field); }
void* closure(const BoolField& p_field) { return const_cast<BoolField*>(&p_field); }

// Python reads rows until it meets the one with a null name, so new attributes go above that last
// row. Rows with a null closure use functions that ignore it.
PyGetSetDef kAttributes[] = {
    {"lightType", &getType, &setType, "lightType: str\n\"directional\", \"spot\" or \"omni\".", nullptr},
    {"color", &getColor, &setColor, "color: List[float]\nThe colour [r, g, b].", nullptr},
    {"useTemperature", &getBool, &setBool, "useTemperature: bool\nTint the colour by the temperature.",
     closure(kUseTemperature)},
    {"temperature", &getFloat, &setFloat,
     "temperature: float\nColour temperature in kelvin (1,000 to 10,000); used with useTemperature.",
     closure(kTemperature)},
    {"brightness", &getFloat, &setFloat, "brightness: float\nThe brightness.", closure(kBrightness)},
    {"lengthX", &getFloat, &setFloat, "lengthX: float\nLength of the light source along its X axis.",
     closure(kLengthX)},
    {"lengthY", &getFloat, &setFloat, "lengthY: float\nLength of the light source along its Y axis.",
     closure(kLengthY)},
    {"width", &getWidth, &setWidth, "width: float\nRadius of the light source.", nullptr},
    {"spotAngle", &getFloat, &setFloat, "spotAngle: float\nSpot angle in degrees.", closure(kSpotAngle)},
    {"spotSharpness", &getFloat, &setFloat, "spotSharpness: float\nSharpness of the spot shape.",
     closure(kSpotSharpness)},
    {"spotVignette", &getFloat, &setFloat, "spotVignette: float\nDegree of spot vignette.", closure(kSpotVignette)},
    {"castShadows", &getBool, &setBool, "castShadows: bool\nShadow casting.", closure(kCastShadows)},
    {"visibleShape", &getBool, &setBool, "visibleShape: bool\nLight shape visible in final renders.",
     closure(kVisibleShape)},
    {"gelPath", &getGelPath, &setGelPath, "gelPath: str\nThe file of the gel texture, or an empty text.", nullptr},
    {"gelTile", &getFloat, &setFloat, "gelTile: float\nTiling of the gel texture.", closure(kGelTile)},
    {"castLensFlare", &getBool, &setBool, "castLensFlare: bool\nWhether the light casts lens flare.",
     closure(kCastLensFlare)},
    {"lensFlareStrength", &getFloat, &setFloat, "lensFlareStrength: float\nLens flare strength.",
     closure(kFlareStrength)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Must run before the type is readied, because PyType_Ready builds the attribute descriptors from
// tp_getset.
void fillLightObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &lightNew;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
