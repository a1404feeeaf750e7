// orvo.BakerTargetObject: the cage offsets, the cage opacity, the exclusion flag of a bake
// group's "Low" target, and the cage-offset estimate. Writes only store: no undo step, event or
// refresh.
#include <cfloat>
#include <cmath>
#include <string>

#include "app/editor.h"
#include "bake/bakerdestinationsceneobject.h"
#include "core/smartreference.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pybaker.h"
#include "python/wrappers.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr const char* kTargetGone = "The Scene Object doesn't exist anymore";
constexpr const char* kTargetWrongObject = "The Scene Object doesn't exist or is of incorrect type";

// Turns the Python wrapper into the live target, or raises ReferenceError and returns false.
// r_target is written on success alone. The getter, the setter and the method below call it first,
// so a target deleted between two Python statements ends in an exception instead of a stale
// pointer.
bool resolveBakerTarget(PyObject* p_self, BakerDestinationSceneObject*& r_target) {
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_self);
  if (!wrapper->alive) {
    raiseLogged(PyExc_ReferenceError, kTargetGone);
    return false;
  }
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  // An id of 0 is not looked up, and a null editor, scene or root counts as not found, so
  // findObjectById runs only where there is a tree to search.
  SceneObject* found = wrapper->uid != 0 && scene && scene->root ? scene->findObjectById(wrapper->uid) : nullptr;
  // The type code has to match before the static_cast below is valid, since the lookup can return
  // a scene object of another type.
  if (!found || found->getTypeCode() != fourCC("BKDO")) {
    raiseLogged(PyExc_ReferenceError, kTargetWrongObject);
    return false;
  }
  r_target = static_cast<BakerDestinationSceneObject*>(found);
  return true;
}

enum TargetField : int { T_MIN_OFFSET, T_MAX_OFFSET, T_EXCLUDE, T_CAGE_ALPHA };

// The field number itself travels in the closure pointer, so T_MIN_OFFSET arrives as a null
// closure and must not be taken for a missing one.
int targetField(void* p_closure) { return int(reinterpret_cast<intptr_t>(p_closure)); }

// Returns the member's address so that the getter and the setter share one mapping. Null stands
// for T_EXCLUDE, the one bool field; another field that is not a float would need its own branch
// in both callers.
float* floatField(BakerDestinationSceneObject& r_target, int p_field) {
  switch (p_field) {
    case T_MIN_OFFSET: return &r_target.minOffset;
    case T_MAX_OFFSET: return &r_target.maxOffset;
    case T_CAGE_ALPHA: return &r_target.cageOpacity;
    default: return nullptr;
  }
}

PyObject* getTarget(PyObject* p_self, void* p_closure) {
  BakerDestinationSceneObject* target = nullptr;
  if (!resolveBakerTarget(p_self, target)) return nullptr;
  if (float* value = floatField(*target, targetField(p_closure))) return pyFromFloat(*value);
  return pyFromBool(target->excludeWhenIgnoringGroups);
}

int setTarget(PyObject* p_self, PyObject* p_value, void* p_closure) {
  BakerDestinationSceneObject* target = nullptr;
  if (!resolveBakerTarget(p_self, target)) return -1;
  if (float* value = floatField(*target, targetField(p_closure)))
    // NaN and the infinities would make every cage ray meaningless.
    return attrToFiniteFloat(p_value, *value) ? 0 : -1;
  return attrToBool(p_value, target->excludeWhenIgnoringGroups) ? 0 : -1;
}

void* targetClosure(int p_field) { return reinterpret_cast<void*>(intptr_t(p_field)); }

PyGetSetDef kTargetAttributes[] = {
    {"minOffset", &getTarget, &setTarget, "minOffset: float\nThe minimum offset of the cage.",
     targetClosure(T_MIN_OFFSET)},
    {"maxOffset", &getTarget, &setTarget, "maxOffset: float\nThe maximum offset of the cage.",
     targetClosure(T_MAX_OFFSET)},
    {"excludeWhenIgnoringGroups", &getTarget, &setTarget,
     "excludeWhenIgnoringGroups: bool\nThe target is left out of the occluders of passes that ignore bake groups.",
     targetClosure(T_EXCLUDE)},
    {"cageAlpha", &getTarget, &setTarget, "cageAlpha: float\nThe opacity of the cage.", targetClosure(T_CAGE_ALPHA)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The estimate: the offset range from the size of the target's meshes, stored in minOffset
// and maxOffset, then the painted offset maps estimated within it against the "High" source
// (the panel's Estimate Offset). Without meshes the range stays as it was.
PyObject* estimateOffset(PyObject* p_self, PyObject*) {
  BakerDestinationSceneObject* target = nullptr;
  if (!resolveBakerTarget(p_self, target)) return nullptr;
  SmartReference<SceneObject> held(target);
  const float oldMin = target->minOffset, oldMax = target->maxOffset;
  // Both offsets go to -1 first, so a call that merely handed the stored values back would fail
  // the estimatedMin >= 0 test below.
  target->minOffset = target->maxOffset = -1.0f;
  float estimatedMin = 0.0f, estimatedMax = 0.0f;
  target->effectiveOffsets(estimatedMin, estimatedMax);
  // A usable range is finite, starts at 0 or above and does not run backwards: 0.1 to 0.4 passes,
  // as does 0.1 to 0.1, while 0.4 to 0.1 brings the old pair back.
  const bool found = std::isfinite(estimatedMin) && std::isfinite(estimatedMax) && estimatedMin >= 0.0f &&
                     estimatedMax >= estimatedMin;
  target->minOffset = found ? estimatedMin : oldMin;
  target->maxOffset = found ? estimatedMax : oldMax;
  if (found) target->estimateOffset();
  Py_RETURN_NONE;
}

PyMethodDef kTargetMethods[] = {
    {"estimateOffset", &estimateOffset, METH_NOARGS,
     "estimateOffset()\nSets the cage offsets from the target's meshes and estimates the offset maps."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The type object keeps pointers to these tables, so they must be static and end with their null
// rows.
void fillBakerTargetObjectType(PyTypeObject& r_type) {
  r_type.tp_getset = kTargetAttributes;
  r_type.tp_methods = kTargetMethods;
}

}  // namespace orvo
