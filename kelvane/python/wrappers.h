// Wrappers: the Python objects through which plugins reach program objects, the functions that
// make them, the converters that turn Python values into program values for setters and method
// arguments, the helpers for the other direction, and the text form of every orvo type.
//
// Kinds: a scene-object wrapper holds a uid and finds its object in the editor's current scene
// on every access; a material wrapper holds a material's name and finds it among the cached
// resources. Both are registered with the plugin that was current when they were made, die when
// the editor replaces its scene, and never come back to life.
//
// Converters return true, or false with a Python error set (the out value is untouched then).
// A null value means "the attribute is being deleted".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "python/pythonapi.h"

namespace orvo {

class Control;
class Image;
class MaterialResource;
class MaterialSubroutine;
class PythonPlugin;
class SceneObject;
class SmartReferenceObject;
class TextureResource;
template <class T>
class SmartReference;

struct PySceneObjectWrapper {
  PyObject_HEAD
  uint64_t uid;
  bool alive;
  PythonPlugin* plugin;  // the plugin whose set holds it; null when none
};

struct PyMaterialWrapper {
  PyObject_HEAD
  std::string* name;  // owned
  bool alive;
  PythonPlugin* plugin;
};

// A subroutine wrapper holds its subroutine; it dies with the scene like the two above.
struct PySubroutineWrapper {
  PyObject_HEAD
  MaterialSubroutine* subroutine;  // one counted reference, or null
  bool alive;
  PythonPlugin* plugin;
};

// Images, textures and controls: one counted reference keeps the object alive as long as the
// wrapper. Also the payload of the types whose members later work fills in (null there).
struct PyPlainWrapper {
  PyObject_HEAD
  SmartReferenceObject* object;  // one counted reference, or null
};

PyObject* wrapSceneObject(SceneObject* p_object);
PyObject* wrapMaterial(MaterialResource* p_material);
PyObject* wrapSubroutine(MaterialSubroutine* p_subroutine);
PyObject* wrapTexture(TextureResource* p_texture);
PyObject* wrapImage(Image* p_image);
// Takes over the reference; a control of a kind without a Python type gives null with
// NotImplementedError "The control is not implemented" (also logged).
PyObject* wrapControl(SmartReference<Control> p_control);

bool resolveSceneObject(PyObject* p_wrapper, SceneObject*& r_object);
bool attrToFloat(PyObject* p_value, float& r_value);
bool attrToInt(PyObject* p_value, int32_t& r_value);
bool attrToBool(PyObject* p_value, bool& r_value);
bool attrToString(PyObject* p_value, std::string& r_value);
bool attrToSceneObject(PyObject* p_value, SceneObject*& r_object);
bool attrToMaterial(PyObject* p_value, MaterialResource*& r_material);
bool attrToSubroutine(PyObject* p_value, MaterialSubroutine*& r_subroutine);
bool attrToTexture(PyObject* p_value, TextureResource*& r_texture);
// The held image, which may be null.
bool attrToImage(PyObject* p_value, Image*& r_image);
// One reference added to the held control (the out reference's previous object released).
bool attrToControl(PyObject* p_value, SmartReference<Control>& r_control);
bool attrToVec3(PyObject* p_value, float (&r_value)[3]);
bool attrToMatrix(PyObject* p_value, float (&r_value)[16]);
// Writes the text of the pending Python error to the log as an error line (the error stays
// pending): converters set their errors without logging them.
void logPendingPythonError();

PyObject* pyFromFloat(float p_value);
PyObject* pyFromInt(int32_t p_value);
PyObject* pyFromBool(bool p_value);
PyObject* pyFromString(const char* p_text);
PyObject* pyFromString(const std::string& p_text);
PyObject* pyFromVec3(const float* p_value);
PyObject* pyFromMatrix(const float* p_value);
// A new list of the p_count floats at p_value.
PyObject* pyFromFloats(const float* p_value, size_t p_count);

// The text form: the type's name, then " {" and one line per readable attribute of the type and
// its bases ("  name : value,"; texts quoted), then "}"; nested wrappers one level deeper, and
// " { ... }" from the ninth level on.
PyObject* reprAttributes(PyObject* p_object);

// Deallocation of the two registered kinds: the wrapper leaves the set it was registered in.
void sceneObjectWrapperDealloc(PyObject* p_object);
void materialWrapperDealloc(PyObject* p_object);
void subroutineWrapperDealloc(PyObject* p_object);
// Releases the counted reference of an image, texture or control wrapper.
void countedWrapperDealloc(PyObject* p_object);

// Raises p_type with p_text after writing it to the log as an error line.
void raiseLogged(PyObject* p_type, const char* p_text);

}  // namespace orvo
