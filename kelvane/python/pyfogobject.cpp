// orvo.FogObject: the fog's falloff, colour, distance, opacity and illumination, stored in place
// without clamping, undo step or event.
#include <string>

#include "python/pyattrhelpers.h"
#include "python/pyscenetypes.h"
#include "scene/fogsceneobject.h"

namespace orvo {

namespace {

// First step of each getter and setter here: it resolves the wrapper to the Fog it edits. r_fog
// may be used only after true; on false the accessors return nullptr or -1 at once, which Python
// reads as a raised exception.
bool fogOf(PyObject* p_self, Fog*& r_fog) {
  FogSceneObject* object = nullptr;
  if (!sceneObjectAs(p_self, object)) return false;
  r_fog = object->getFog();
  if (!r_fog) {
    raiseLogged(PyExc_ReferenceError, "The Scene Object doesn't exist anymore");
    return false;
  }
  return true;
}

PyObject* fogNew(PyTypeObject*, PyObject*, PyObject*) { return newSceneObjectNamed<FogSceneObject>("Fog"); }

PyObject* getType(PyObject* p_self, void*) {
  Fog* fog = nullptr;
  if (!fogOf(p_self, fog)) return nullptr;
  // Any falloff other than the two tested reads as "Linear", which mirrors the fallback in
  // setType.
  return pyFromString(fog->falloff == FOG_INVERSE_SQUARE ? "Distance Squared"
                      : fog->falloff == FOG_EXPONENTIAL  ? "Exponential"
                                                         : "Linear");
}

int setType(PyObject* p_self, PyObject* p_value, void*) {
  Fog* fog = nullptr;
  std::string text;
  // Both checks come before the write, so a failed conversion leaves the falloff as it was. An
  // unknown text is no error: "exponential" in lower case stores FOG_LINEAR and reads back as
  // "Linear".
  if (!fogOf(p_self, fog) || !attrToString(p_value, text)) return -1;
  // Exact names; every other text selects linear.
  fog->falloff = text == "Distance Squared" ? FOG_INVERSE_SQUARE : text == "Exponential" ? FOG_EXPONENTIAL : FOG_LINEAR;
  return 0;
}

PyObject* getColor(PyObject* p_self, void*) {
  Fog* fog = nullptr;
  return fogOf(p_self, fog) ? pyFromVec3(fog->color) : nullptr;
}

int setColor(PyObject* p_self, PyObject* p_value, void*) {
  Fog* fog = nullptr;
  return fogOf(p_self, fog) && attrToColor3(p_value, fog->color) ? 0 : -1;
}

// A pointer to member cannot be converted to void*, so it is wrapped in an object whose address
// can be.
struct FloatField {
  float Fog::*member;
};
// The attribute table keeps the addresses of these objects, so they need static lifetime.
const FloatField kDistance{&Fog::distance}, kOpacity{&Fog::opacity}, kSky{&Fog::skyIllumination},
    kLight{&Fog::lightIllumination}, kDispersion{&Fog::dispersion};

PyObject* getFloat(PyObject* p_self, void* p_closure) {
  Fog* fog = nullptr;
  if (!fogOf(p_self, fog)) return nullptr;
  return pyFromFloat(fog->*(static_cast<const FloatField*>(p_closure)->member));
}

// The number goes into a local first, so a failed conversion leaves the fog untouched. With
// kOpacity as closure the last assignment writes fog->opacity.
int setFloat(PyObject* p_self, PyObject* p_value, void* p_closure) {
  Fog* fog = nullptr;
  float value = 0.0f;
  if (!fogOf(p_self, fog) || !attrToFiniteFloat(p_value, value)) return -1;
  fog->*(static_cast<const FloatField*>(p_closure)->member) = value;
  return 0;
}

// The closure slot takes a plain void*; getFloat and setFloat cast it back to const, so the
// constants are never written.
void* closure(const FloatField& p_field) { return const_cast<FloatField*>(&p_field); }

PyGetSetDef kAttributes[] = {
    {"type", &getType, &setType, "type: str\n\"Linear\", \"Distance Squared\" or \"Exponential\".", nullptr},
    {"color", &getColor, &setColor, "color: List[float]\nThe fog colour [r, g, b].", nullptr},
    {"distance", &getFloat, &setFloat, "distance: float\nFog distance.", closure(kDistance)},
    {"opacity", &getFloat, &setFloat, "opacity: float\nMaximum fog opacity.", closure(kOpacity)},
    {"skyIllum", &getFloat, &setFloat, "skyIllum: float\nDegree to which sky illumination affects the fog.",
     closure(kSky)},
    {"lightIllum", &getFloat, &setFloat, "lightIllum: float\nDegree to which lights affect the fog.",
     closure(kLight)},
    {"dispersion", &getFloat, &setFloat, "dispersion: float\nDispersion (light scatter) of the fog.",
     closure(kDispersion)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Must run before PyType_Ready, which turns the tp_getset table into the type's attributes.
void fillFogObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &fogNew;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
