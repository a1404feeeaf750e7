// orvo.Projector: the projection settings of a layer effect (how its content is laid onto the
// mesh), edited in place. Setters only store: no undo step and no composite request; the
// effect's settings hash follows the projector, so the next composite shows the change.
#include <cmath>
#include <cstring>
#include <string>

#include "core/matrix.h"
#include "layers/effect.h"
#include "material/projector.h"
#include "python/pyattrhelpers.h"
#include "python/pylayer.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr const char* kLost = "Lost reference to this projector.";

// Each value travels as the closure pointer of an entry in kAttributes, which lets one get and one
// set serve all the attributes. The helpers below end in a default case, so a new vector field
// without a case of its own in listField would read and write the rotation.
enum Field : int {
  F_METHOD,
  F_TILING,
  F_CLAMP,
  F_UV_ROTATION,
  F_EDGE_FADE,
  F_NORMAL_WEIGHT,
  F_POSITION,
  F_SCALE,
  F_ROTATION,
  F_TRANSFORM,
};

struct MethodName {
  int32_t code;
  const char* name;
};
// Read in both directions: get looks a name up by code, set looks a code up by name. The
// comparison is exact, so "UV" does not match "uv".
constexpr MethodName kMethodNames[] = {{PROJECTOR_UV, "uv"},
                                       {PROJECTOR_TRIPLANAR, "triplanar"},
                                       {PROJECTOR_3D, "positional"},
                                       {PROJECTOR_FIT_TO_BRUSH, "brush"},
                                       {PROJECTOR_PLANAR, "planar"}};

// The number itself is stored in the pointer, which is never dereferenced. F_METHOD is 0 and so
// travels as a null pointer.
int fieldOf(void* p_closure) { return int(reinterpret_cast<intptr_t>(p_closure)); }
void* closure(int p_field) { return reinterpret_cast<void*>(intptr_t(p_field)); }

// Looked up again on every access rather than kept. On null, get and set return their failure
// value without setting an exception, so they count on the lookup for it.
Projector* projectorOf(PyObject* p_self) { return static_cast<Projector*>(layerDataValue(p_self, kLost)); }

// F_ROTATION has no case and takes the default. Every array returned here must hold at least four
// floats, because set also writes element 3.
float* listField(Projector& r_projector, int p_field) {
  switch (p_field) {
    case F_TILING: return r_projector.UVScale;
    case F_POSITION: return r_projector.translation;
    case F_SCALE: return r_projector.scale;
    default: return r_projector.rotation;
  }
}

// Only for the three scalar fields; F_NORMAL_WEIGHT is the one that reaches the default.
float* floatField(Projector& r_projector, int p_field) {
  switch (p_field) {
    case F_UV_ROTATION: return &r_projector.UVRotation;
    case F_EDGE_FADE: return &r_projector.triplanarFade;
    default: return &r_projector.triplanarFragNormal;
  }
}

PyObject* get(PyObject* p_self, void* p_closure) {
  Projector* projector = projectorOf(p_self);
  if (!projector) return nullptr;
  const int field = fieldOf(p_closure);
  switch (field) {
    case F_METHOD:
      for (const MethodName& method : kMethodNames)
        if (method.code == projector->surfaceMode) return pyFromString(method.name);
      // A surfaceMode that the table does not list still reads as "uv" instead of raising.
      return pyFromString("uv");
    case F_CLAMP: return pyFromBool(projector->clampPlanar);
    case F_UV_ROTATION:
    case F_EDGE_FADE:
    case F_NORMAL_WEIGHT: return pyFromFloat(*floatField(*projector, field));
    case F_TRANSFORM: {
      // The named local keeps the elements alive while pyFromMatrix reads them through the
      // pointer.
      const matrix m = projector->getTransform();
      return pyFromMatrix(m.m);
    }
    default: return pyFromVec3(listField(*projector, field));
  }
}

int set(PyObject* p_self, PyObject* p_value, void* p_closure) {
  // Python calls a setter with a null value for "del projector.tiling", so this has to come before
  // any conversion reads the value.
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return -1;
  }
  Projector* projector = projectorOf(p_self);
  if (!projector) return -1;
  const int field = fieldOf(p_closure);
  switch (field) {
    case F_METHOD: {
      std::string name;
      if (!attrToString(p_value, name)) return -1;
      // A name outside the table leaves the mode as it was, and the assignment still succeeds.
      for (const MethodName& method : kMethodNames)
        if (name == method.name) projector->surfaceMode = method.code;
      break;
    }
    case F_CLAMP: {
      bool value = false;
      if (!attrToBool(p_value, value)) return -1;
      projector->clampPlanar = value;
      break;
    }
    case F_UV_ROTATION:
    case F_EDGE_FADE:
    case F_NORMAL_WEIGHT: {
      // Converted into a local first, so a refused value leaves the projector's field untouched.
      float value = 0.0f;
      if (!attrToFiniteFloat(p_value, value)) return -1;
      *floatField(*projector, field) = value;
      break;
    }
    case F_TRANSFORM: {
      matrix m = matrix::identity();
      if (!attrToFiniteMatrix(p_value, m.m)) return -1;
      // Finite elements can still give a scale beyond the float range (the length of a column
      // of huge numbers); such a placement is refused and the projector keeps the old one.
      float kept[3][4];
      // setTransform overwrites all three in place, so they are saved beforehand. Each copy takes
      // four floats, the unused fourth included, so a restore is exact.
      std::memcpy(kept[0], projector->translation, sizeof(kept[0]));
      std::memcpy(kept[1], projector->rotation, sizeof(kept[1]));
      std::memcpy(kept[2], projector->scale, sizeof(kept[2]));
      projector->setTransform(m);
      bool finite = true;
      // A column of (3e38, 3e38, 0) has finite elements but a length of about 4.2e38, above the
      // float maximum of about 3.4e38, so its scale becomes infinite and is caught here.
      for (int i = 0; i < 3; ++i)
        finite = finite && std::isfinite(projector->translation[i]) && std::isfinite(projector->rotation[i]) &&
                 std::isfinite(projector->scale[i]);
      if (!finite) {
        std::memcpy(projector->translation, kept[0], sizeof(kept[0]));
        std::memcpy(projector->rotation, kept[1], sizeof(kept[1]));
        std::memcpy(projector->scale, kept[2], sizeof(kept[2]));
        PyErr_SetString(PyExc_ValueError, "The transform must give a finite position, rotation and scale");
        // Returns ahead of the revision bump below: a refused matrix leaves both the placement and
        // the revisions unchanged.
        return -1;
      }
      break;
    }
    default: {
      float value[3] = {};
      if (!attrToColor3(p_value, value)) return -1;
      float* target = listField(*projector, field);
      target[0] = value[0];
      target[1] = value[1];
      target[2] = value[2];
      // The Python side supplies three numbers; the fourth float is padding and is kept at a fixed
      // zero.
      target[3] = 0.0f;
      break;
    }
  }
  // Reached by each case that breaks out of the switch, even when the value stored equals the old
  // one. Every channel is bumped, since one projector serves the whole effect; without an effect
  // the value is just stored.
  if (Effect* effect = reinterpret_cast<PyLayerData*>(p_self)->effect)
    for (int c = 0; c < kEffectChannels; ++c) effect->bumpRevision(c);
  return 0;
}

// The type keeps a pointer to this table, so it must have static storage. Python reads entries
// until the one with a null name.
PyGetSetDef kAttributes[] = {
    {"projectionMethod", &get, &set,
     "projectionMethod: str\n\"uv\", \"triplanar\", \"positional\", \"brush\" or \"planar\".", closure(F_METHOD)},
    {"tiling", &get, &set, "tiling: List[float]\nThe UV tiling.", closure(F_TILING)},
    {"clamp", &get, &set, "clamp: bool\nWhether planar projection is clamped to the projector.", closure(F_CLAMP)},
    {"uvRotation", &get, &set, "uvRotation: float\nThe UV rotation in degrees.", closure(F_UV_ROTATION)},
    {"edgeFade", &get, &set, "edgeFade: float\nThe blend across tri-planar edges.", closure(F_EDGE_FADE)},
    {"normalWeight", &get, &set, "normalWeight: float\nHow much the surface normal steers tri-planar blending.",
     closure(F_NORMAL_WEIGHT)},
    {"position", &get, &set, "position: List[float]\nThe projector's position.", closure(F_POSITION)},
    {"scale", &get, &set, "scale: List[float]\nThe projector's scale.", closure(F_SCALE)},
    {"rotation", &get, &set, "rotation: List[float]\nThe projector's rotation in degrees.", closure(F_ROTATION)},
    {"transform", &get, &set,
     "transform: List[float]\nThe placement matrix (16 floats, the translation in elements 12 to 14).",
     closure(F_TRANSFORM)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Has to run before the type is readied, because PyType_Ready builds the attribute descriptors
// from tp_getset.
void fillProjectorType(PyTypeObject& r_type) {
  layerDataTraverseClearDealloc(r_type);
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
