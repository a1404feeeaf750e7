// orvo.GradientData: one gradient of a layer effect (one project map of a gradient parameter),
// edited in place; the gradient rebuilds its lookup textures when its hash changes. Also the
// record and helpers shared by the data objects (GradientData, LevelData, Spline, Projector).
#include <algorithm>

#include "core/smartreference.h"
#include "gui/gradientdata.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pylayer.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr const char* kLost = "Lost reference to this Gradient Data.";
constexpr const char* kConversion = "invalid argument, conversion failed";

PyLayerData* recordOf(PyObject* p_self) { return reinterpret_cast<PyLayerData*>(p_self); }

// Only the owner is a Python object the collector can follow; the effect has its own reference
// count, which dataDealloc gives back.
int dataTraverse(PyObject* p_self, visitproc visit, void* arg) {
  Py_VISIT(recordOf(p_self)->owner);
  return 0;
}

// Py_CLEAR nulls the field before releasing the reference, so code run by that release finds no
// half-dead owner. From then on layerDataValue reports the object as lost.
int dataClear(PyObject* p_self) {
  Py_CLEAR(recordOf(p_self)->owner);
  return 0;
}

// Untracking comes first so that the collector cannot visit a record being taken apart. The type
// is fetched up front because p_self is gone after tp_free, and an instance of a heap type gives
// back its reference to the type last.
void dataDealloc(PyObject* p_self) {
  PyTypeObject* type = Py_TYPE(p_self);
  PyObject_GC_UnTrack(p_self);
  dataClear(p_self);
  PyLayerData* record = recordOf(p_self);
  // Pairs with addReference in newLayerData. The data pointer is only forgotten, not freed,
  // because it points into the effect.
  if (record->effect) record->effect->dropReference();
  record->effect = nullptr;
  record->data = nullptr;
  type->tp_free(p_self);
  if (type->tp_flags & Py_TPFLAGS_HEAPTYPE) Py_DECREF(type);
}

// A list of exactly three numbers; otherwise the conversion error (logged).
bool colorArgument(PyObject* p_value, float (&r_rgb)[3]) {
  if (attrToVec3(p_value, r_rgb)) return finiteArguments({r_rgb[0], r_rgb[1], r_rgb[2]});
  // Whatever error the converter left is replaced by one fixed TypeError. A list that converts but
  // fails the finite check does not come here.
  PyErr_Clear();
  raiseLogged(PyExc_TypeError, kConversion);
  return false;
}

// The cast from void* is unchecked: it relies on newLayerData having been given a GradientData for
// objects of this type.
GradientData* gradientOf(PyObject* p_self) { return static_cast<GradientData*>(layerDataValue(p_self, kLost)); }

// Called after each edit, since the methods write straight into the gradient. It bumps all the
// effect's channels rather than working out which one uses this gradient.
void touched(PyObject* p_self) {
  if (Effect* effect = recordOf(p_self)->effect)
    for (int c = 0; c < kEffectChannels; ++c) effect->bumpRevision(c);
}

PyObject* addColor(PyObject* p_self, PyObject* p_args) {
  PyObject* color = nullptr;
  float position = 0.0f, weight = 0.0f;
  if (!PyArg_ParseTuple(p_args, "Off:addColor", &color, &position, &weight)) return nullptr;
  GradientData* gradient = gradientOf(p_self);
  if (!gradient) return nullptr;
  float rgb[3] = {};
  // The finite check has to precede the clamps, because std::clamp passes NaN through. All
  // arguments are checked before addHandle, so a refused call adds no stop. A position of 1.5 is
  // stored as 1.0 and a weight of -0.2 as 0.0.
  if (!colorArgument(color, rgb) || !finiteArguments({position, weight})) return nullptr;
  const float rgba[4] = {rgb[0], rgb[1], rgb[2], 0.0f};
  gradient->addHandle(std::clamp(position, 0.0f, 1.0f), std::clamp(weight, 0.0f, 1.0f), rgba, false);
  touched(p_self);
  Py_RETURN_NONE;
}

PyObject* setColor(PyObject* p_self, PyObject* p_args) {
  int index = 0;
  PyObject* color = nullptr;
  float weight = 0.0f;
  if (!PyArg_ParseTuple(p_args, "iOf:setColor", &index, &color, &weight)) return nullptr;
  GradientData* gradient = gradientOf(p_self);
  if (!gradient) return nullptr;
  float rgb[3] = {};
  if (!colorArgument(color, rgb) || !finiteArguments({weight})) return nullptr;
  // Stop 0 is not editable from Python, and an index out of range is ignored without an error.
  // With handleCount() at 3, indices 1 and 2 are edited while -1, 0 and 3 return None. The
  // arguments were checked earlier, so a bad colour raises even with such an index.
  if (index < 1 || index >= gradient->handleCount()) Py_RETURN_NONE;
  GradientHandle& handle = gradient->handles[size_t(index)];
  handle.color[0] = rgb[0];
  handle.color[1] = rgb[1];
  handle.color[2] = rgb[2];
  handle.color[3] = 0.0f;
  handle.weightFraction = std::clamp(weight, 0.0f, 1.0f);
  // The stored midpoint is the absolute one (files keep it, the hash reads it): it follows.
  gradient->updateWeights(index, false);
  touched(p_self);
  Py_RETURN_NONE;
}

PyObject* getColor(PyObject* p_self, PyObject* p_args) {
  int index = 0;
  if (!PyArg_ParseTuple(p_args, "i:getColor", &index)) return nullptr;
  GradientData* gradient = gradientOf(p_self);
  if (!gradient) return nullptr;
  // Same range as in setColor. None therefore means an index with no readable stop, while a lost
  // gradient raises an exception.
  if (index < 1 || index >= gradient->handleCount()) Py_RETURN_NONE;
  const GradientHandle& handle = gradient->handles[size_t(index)];
  PyObject* color = pyFromVec3(handle.color);
  if (!color) return nullptr;
  PyObject* weight = pyFromFloat(handle.weightFraction);
  if (!weight) {
    Py_DECREF(color);
    return nullptr;
  }
  // PyTuple_Pack takes its own references, so the two local ones are released whether or not it
  // succeeds; on failure the null result passes its exception on.
  PyObject* result = PyTuple_Pack(2, color, weight);
  Py_DECREF(color);
  Py_DECREF(weight);
  return result;
}

// The count includes stop 0, so the usable indices run from 1 to count - 1.
PyObject* getColorCount(PyObject* p_self, PyObject*) {
  GradientData* gradient = gradientOf(p_self);
  return gradient ? pyFromInt(gradient->handleCount()) : nullptr;
}

PyObject* reset(PyObject* p_self, PyObject*) {
  GradientData* gradient = gradientOf(p_self);
  if (!gradient) return nullptr;
  gradient->resetToDefault();
  touched(p_self);
  Py_RETURN_NONE;
}

PyMethodDef kMethods[] = {
    {"addColor", &addColor, METH_VARARGS,
     "addColor(color: List[float], position: float, weight: float)\nAppends a colour stop (position and weight "
     "clamped to 0..1)."},
    {"setColor", &setColor, METH_VARARGS,
     "setColor(index: int, color: List[float], weight: float)\nSets stop index's colour and weight (index 1 and "
     "up)."},
    {"getColor", &getColor, METH_VARARGS,
     "getColor(index: int) -> Tuple[List[float], float]\nStop index's colour and weight; None for index 0 and "
     "indices past the end."},
    {"getColorCount", &getColorCount, METH_NOARGS, "getColorCount() -> int\nThe number of stops."},
    {"reset", &reset, METH_NOARGS, "reset()\nBlack at 0 and white at 1."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Installed as tp_new for all the data types, so calling the class from a script always raises.
// newLayerData gets round it by calling tp_alloc directly.
PyObject* refuseLayerDataConstruction(PyTypeObject* p_type, PyObject*, PyObject*) {
  const bool spline = p_type == orvoType(T_Spline);
  raiseLogged(PyExc_Exception, spline ? "This class cannot be constructed, it can only be created by "
                                              "orvo.Spline properties."
                                            : "This class cannot be constructed, it can only be created by "
                                              "orvo.TextureProjectLayer properties.");
  return nullptr;
}

// Takes new references to the owner and the effect, and none to p_data, which must lie inside
// p_effect to stay valid as long as the record. A null owner, effect or data is accepted here, but
// layerDataValue then refuses the object.
PyObject* newLayerData(int p_orvoType, PyObject* p_owner, Effect* p_effect, void* p_data) {
  PyTypeObject* type = orvoType(OrvoType(p_orvoType));
  PyObject* object = type->tp_alloc(type, 0);
  if (!object) return nullptr;
  PyLayerData* record = recordOf(object);
  Py_XINCREF(p_owner);
  record->owner = p_owner;
  if (p_effect) p_effect->addReference();
  record->effect = p_effect;
  record->data = p_data;
  return object;
}

// Call this on each access instead of keeping the result, because the layer can change its effect
// between calls. p_owner of newLayerData must have been a PyTextureProjectLayer, as the cast is
// unchecked. The record's reference keeps the old effect alive, so no new effect can get its
// address and comparing pointers is enough: if the layer moves from effect A to B, the record
// still holds A, the comparison fails and p_lostText is raised.
void* layerDataValue(PyObject* p_object, const char* p_lostText) {
  PyLayerData* record = recordOf(p_object);
  const auto* owner = reinterpret_cast<const PyTextureProjectLayer*>(record->owner);
  // The pointer is good while the owner's layer still has the effect the pointer points into.
  const bool kept = record->data && owner && owner->layer && record->effect &&
                    owner->layer->contentEffect.get() == record->effect;
  if (!kept) {
    raiseLogged(PyExc_RuntimeError, p_lostText);
    return nullptr;
  }
  return record->data;
}

// These slots belong together: a type with Py_TPFLAGS_HAVE_GC needs a traverse function, and its
// instances carry a collector header that only PyObject_GC_Del frees correctly. They have to be
// set before PyType_Ready.
void layerDataTraverseClearDealloc(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyLayerData);
  r_type.tp_flags |= Py_TPFLAGS_HAVE_GC;
  r_type.tp_free = &PyObject_GC_Del;
  r_type.tp_dealloc = &dataDealloc;
  r_type.tp_traverse = &dataTraverse;
  r_type.tp_clear = &dataClear;
  r_type.tp_new = &refuseLayerDataConstruction;
}

// The shared slots supply lifetime handling and the refusing constructor; only the method table is
// particular to this type.
void fillGradientDataType(PyTypeObject& r_type) {
  layerDataTraverseClearDealloc(r_type);
  r_type.tp_methods = kMethods;
}

}  // namespace orvo
