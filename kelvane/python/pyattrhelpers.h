// Small helpers shared by the scene-object types' setters: exact booleans, finite floats,
// three-number colour lists and making a named object in the current scene. Each returns
// false with a Python error set and leaves its out value untouched then.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>

#include "app/editor.h"
#include "core/smartreference.h"
#include "python/pythonapi.h"
#include "python/wrappers.h"
#include "scene/scene.h"

namespace orvo {

// Exactly True or False (1 and 0 are refused); a null value is a deletion.
inline bool attrToExactBool(PyObject* p_value, bool& r_value) { return attrToBool(p_value, r_value); }

// A float (ints too) that must be finite: NaN and the infinities would spread through lighting
// and bounds, so they are refused.
inline bool attrToFiniteFloat(PyObject* p_value, float& r_value) {
  float value = 0.0f;
  if (!attrToFloat(p_value, value)) return false;
  if (!std::isfinite(value)) {
    PyErr_SetString(PyExc_ValueError, "The attribute value must be a finite number");
    return false;
  }
  r_value = value;
  return true;
}

// A list of exactly three finite numbers; any failure of the list gives one TypeError text.
inline bool attrToColor3(PyObject* p_value, float (&r_value)[3]) {
  float value[3] = {};
  if (!attrToVec3(p_value, value)) return false;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(value[i])) {
      PyErr_SetString(PyExc_ValueError, "The attribute value must be a finite number");
      return false;
    }
  }
  for (int i = 0; i < 3; ++i) r_value[i] = value[i];
  return true;
}

// A list of exactly 16 finite numbers (a matrix).
inline bool attrToFiniteMatrix(PyObject* p_value, float (&r_value)[16]) {
  float value[16] = {};
  if (!attrToMatrix(p_value, value)) return false;
  for (int i = 0; i < 16; ++i) {
    if (!std::isfinite(value[i])) {
      PyErr_SetString(PyExc_ValueError, "The attribute value must be a finite number");
      return false;
    }
  }
  for (int i = 0; i < 16; ++i) r_value[i] = value[i];
  return true;
}

// Numbers a method was given that it stores: NaN and the infinities are refused (logged), as
// the readers of saved scenes would throw them away with the rest of the value.
inline bool finiteArguments(std::initializer_list<float> p_values) {
  for (const float value : p_values) {
    if (!std::isfinite(value)) {
      raiseLogged(PyExc_ValueError, "The arguments must be finite numbers");
      return false;
    }
  }
  return true;
}

inline Scene* pythonCurrentScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// A new object of type T named p_name, added to the current scene's root; its wrapper, or null
// with RuntimeError when there is no scene.
template <class T>
PyObject* newSceneObjectNamed(const char* p_name, T** r_made = nullptr) {
  Scene* scene = pythonCurrentScene();
  if (!scene || !scene->root) {
    raiseLogged(PyExc_RuntimeError, "There is no scene to add the Object to");
    return nullptr;
  }
  SmartReference<T> object(new T(scene));
  object->name = p_name;
  scene->addObject(SmartReference<SceneObject>(object.get()));
  if (r_made) *r_made = object.get();
  return wrapSceneObject(object.get());
}

// The live object behind a scene-object wrapper as T; ReferenceError when it is gone.
template <class T>
bool sceneObjectAs(PyObject* p_self, T*& r_object) {
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_self, object)) return false;
  r_object = dynamic_cast<T*>(object);
  if (!r_object) {
    raiseLogged(PyExc_ReferenceError, "The Scene Object doesn't exist anymore");
    return false;
  }
  return true;
}

}  // namespace orvo
