#include "python/wrappers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/editor.h"
#include "core/log.h"
#include "gui/control.h"
#include "image/image.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "resource/textureresource.h"
#include "python/mainthreadguard.h"
#include "python/orvotypes.h"
#include "python/pylayer.h"
#include "python/pyuicontrols.h"
#include "python/pythonplugin.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

constexpr const char* kGoneSceneObject = "The Scene Object doesn't exist anymore";
constexpr int32_t kReprMaxDepth = 8;
int32_t g_reprDepth = 0;
// The program objects whose text is being written, outermost first (see reprIdentity).
std::vector<const void*> g_reprActive;

constexpr uint32_t code(const char (&p_text)[5]) { return fourCC(p_text); }

OrvoType sceneTypeFor(uint32_t p_code) {
  struct Row {
    uint32_t code;
    OrvoType type;
  };
  static const Row rows[] = {
      {code("BAKO"), T_BakerObject},     {code("BDRO"), T_BackdropObject},   {code("BKDO"), T_BakerTargetObject},
      {code("CAMO"), T_CameraObject},    {code("EXTO"), T_ExternalObject},   {code("FOGO"), T_FogObject},
      {code("GRPO"), T_TransformObject}, {code("LITO"), T_LightObject},      {code("MSHO"), T_MeshObject},
      {code("PNTO"), T_TextureProjectObject}, {code("RNDO"), T_RenderObject}, {code("SCAO"), T_ShadowCatcherObject},
      {code("SKYO"), T_SkyBoxObject},    {code("SMHO"), T_SubMeshObject},    {code("TTBL"), T_PyTurntableObject},
  };
  for (const Row& row : rows)
    if (row.code == p_code) return row.type;
  return T_SceneObject;
}

bool noValue(PyObject* p_value) {
  if (p_value) return false;
  PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
  return true;
}

}  // namespace

void raiseLogged(PyObject* p_type, const char* p_text) {
  logError("%s", p_text);
  PyErr_SetString(p_type, p_text);
}

PyObject* wrapSceneObject(SceneObject* p_object) {
  if (!p_object) Py_RETURN_NONE;
  PyTypeObject* type = orvoType(sceneTypeFor(p_object->getTypeCode()));
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(type->tp_alloc(type, 0));
  if (!wrapper) return nullptr;
  wrapper->uid = p_object->uid;
  wrapper->alive = true;
  wrapper->plugin = nullptr;
  if (PythonPlugin* plugin = PythonPlugin::current()) {
    plugin->addSceneObjectWrapper(wrapper);
    wrapper->plugin = plugin;
  }
  return reinterpret_cast<PyObject*>(wrapper);
}

void sceneObjectWrapperDealloc(PyObject* p_object) {
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_object);
  // The set it was registered in, which need not be the current plugin's.
  if (wrapper->plugin && PythonPlugin::exists(wrapper->plugin)) wrapper->plugin->removeSceneObjectWrapper(wrapper);
  Py_TYPE(p_object)->tp_free(p_object);
}

PyObject* wrapMaterial(MaterialResource* p_material) {
  if (!p_material) Py_RETURN_NONE;
  PyTypeObject* type = orvoType(T_Material);
  auto* wrapper = reinterpret_cast<PyMaterialWrapper*>(type->tp_alloc(type, 0));
  if (!wrapper) return nullptr;
  wrapper->name = new std::string(p_material->name() ? p_material->name() : "");
  wrapper->alive = true;
  wrapper->plugin = nullptr;
  if (PythonPlugin* plugin = PythonPlugin::current()) {
    plugin->addMaterialWrapper(wrapper);
    wrapper->plugin = plugin;
  }
  return reinterpret_cast<PyObject*>(wrapper);
}

void materialWrapperDealloc(PyObject* p_object) {
  auto* wrapper = reinterpret_cast<PyMaterialWrapper*>(p_object);
  if (wrapper->plugin && PythonPlugin::exists(wrapper->plugin)) wrapper->plugin->removeMaterialWrapper(wrapper);
  delete wrapper->name;
  wrapper->name = nullptr;
  Py_TYPE(p_object)->tp_free(p_object);
}

PyObject* wrapSubroutine(MaterialSubroutine* p_subroutine) {
  if (!p_subroutine) Py_RETURN_NONE;
  PyTypeObject* type = orvoType(T_MaterialSubroutine);
  auto* wrapper = reinterpret_cast<PySubroutineWrapper*>(type->tp_alloc(type, 0));
  if (!wrapper) return nullptr;
  p_subroutine->addReference();
  wrapper->subroutine = p_subroutine;
  wrapper->alive = true;
  wrapper->plugin = nullptr;
  if (PythonPlugin* plugin = PythonPlugin::current()) {
    plugin->addSubroutineWrapper(reinterpret_cast<PyObject*>(wrapper));
    wrapper->plugin = plugin;
  }
  return reinterpret_cast<PyObject*>(wrapper);
}

void subroutineWrapperDealloc(PyObject* p_object) {
  auto* wrapper = reinterpret_cast<PySubroutineWrapper*>(p_object);
  if (wrapper->plugin && PythonPlugin::exists(wrapper->plugin)) wrapper->plugin->removeSubroutineWrapper(p_object);
  if (wrapper->subroutine) wrapper->subroutine->dropReference();
  wrapper->subroutine = nullptr;
  Py_TYPE(p_object)->tp_free(p_object);
}

namespace {

PyObject* wrapCounted(OrvoType p_type, SmartReferenceObject* p_object) {
  if (!p_object) Py_RETURN_NONE;
  PyTypeObject* type = orvoType(p_type);
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(type->tp_alloc(type, 0));
  if (!wrapper) return nullptr;
  p_object->addReference();
  wrapper->object = p_object;
  return reinterpret_cast<PyObject*>(wrapper);
}

}  // namespace

PyObject* wrapTexture(TextureResource* p_texture) { return wrapCounted(T_Texture, p_texture); }

PyObject* wrapImage(Image* p_image) { return wrapCounted(T_Image, p_image); }

PyObject* wrapControl(SmartReference<Control> p_control) {
  struct Row {
    uint32_t code;
    OrvoType type;
  };
  static const Row rows[] = {
      {controlCode("AWND"), T_UIWindow},       {controlCode("PBTN"), T_UIButton},
      {controlCode("PCBX"), T_UICheckBox},     {controlCode("PCPK"), T_UIColorPicker},
      {controlCode("PDWR"), T_UIDrawer},       {controlCode("PLBX"), T_UIListBox},
      {controlCode("PSBX"), T_UIScrollBox},    {controlCode("PSLF"), T_UISliderFloat},
      {controlCode("PSLI"), T_UISliderInt},    {controlCode("PTFF"), T_UITextFieldFloat},
      {controlCode("PTFI"), T_UITextFieldInt}, {controlCode("PTFS"), T_UITextField},
      {controlCode("TEXT"), T_UILabel},
  };
  if (!p_control) Py_RETURN_NONE;
  const uint32_t typeCode = p_control->typeCode();
  for (const Row& row : rows)
    if (row.code == typeCode) {
      PyObject* wrapper = wrapCounted(row.type, p_control.get());
      registerControlWrapper(wrapper);
      return wrapper;
    }
  raiseLogged(PyExc_NotImplementedError, "The control is not implemented");
  return nullptr;
}

void countedWrapperDealloc(PyObject* p_object) {
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(p_object);
  if (wrapper->object) wrapper->object->dropReference();
  wrapper->object = nullptr;
  Py_TYPE(p_object)->tp_free(p_object);
}

bool resolveSceneObject(PyObject* p_wrapper, SceneObject*& r_object) {
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_wrapper);
  SceneObject* found = nullptr;
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  if (wrapper->alive && wrapper->uid != 0 && scene) found = scene->findObjectById(wrapper->uid);
  if (!found) {
    raiseLogged(PyExc_ReferenceError, kGoneSceneObject);
    return false;
  }
  r_object = found;
  return true;
}

bool attrToFloat(PyObject* p_value, float& r_value) {
  if (noValue(p_value)) return false;
  if (PyFloat_Check(p_value)) {
    r_value = static_cast<float>(PyFloat_AsDouble(p_value));
    return true;
  }
  if (PyLong_Check(p_value)) {
    const double value = PyLong_AsDouble(p_value);
    if (value == -1.0 && PyErr_Occurred()) return false;
    r_value = static_cast<float>(value);
    return true;
  }
  PyErr_SetString(PyExc_TypeError, "The attribute value must be a float");
  return false;
}

bool attrToInt(PyObject* p_value, int32_t& r_value) {
  if (noValue(p_value)) return false;
  if (!PyLong_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be an int");
    return false;
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(p_value, &overflow);
  // A value outside the 32-bit range is refused rather than wrapped around.
  if (overflow != 0 || value < INT32_MIN || value > INT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "The attribute value must fit a 32-bit int");
    return false;
  }
  r_value = static_cast<int32_t>(value);
  return true;
}

void logPendingPythonError() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (value) {
    if (PyObject* text = PyObject_Str(value)) {
      if (const char* utf8 = PyUnicode_AsUTF8(text)) logError("%s", utf8);
      Py_DECREF(text);
    }
    PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

bool attrToBool(PyObject* p_value, bool& r_value) {
  if (noValue(p_value)) return false;
  if (!PyBool_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a boolean");
    return false;
  }
  r_value = p_value == Py_True;
  return true;
}

bool attrToString(PyObject* p_value, std::string& r_value) {
  if (noValue(p_value)) return false;
  if (!PyUnicode_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a string");
    return false;
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(p_value, &size);
  if (!text) return false;
  // As the module functions' text arguments: a null character would end the text early
  // wherever it is used as a C string (a path, a name), so "a.png\0x" would open "a.png".
  if (std::memchr(text, '\0', static_cast<size_t>(size))) {
    PyErr_SetString(PyExc_ValueError, "embedded null character");
    return false;
  }
  r_value.assign(text, static_cast<size_t>(size));
  return true;
}

bool attrToSceneObject(PyObject* p_value, SceneObject*& r_object) {
  if (noValue(p_value)) return false;
  if (!PyObject_TypeCheck(p_value, orvoType(T_SceneObject))) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a Object");
    return false;
  }
  return resolveSceneObject(p_value, r_object);
}

bool attrToMaterial(PyObject* p_value, MaterialResource*& r_material) {
  if (noValue(p_value)) return false;
  if (!PyObject_TypeCheck(p_value, orvoType(T_Material))) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a Material");
    return false;
  }
  auto* wrapper = reinterpret_cast<PyMaterialWrapper*>(p_value);
  Resource* found = wrapper->alive && wrapper->name ? findResource(wrapper->name->c_str()) : nullptr;
  if (!found || found->typeCode() != RESOURCE_MATERIAL) {
    PyErr_SetString(PyExc_TypeError, "The Material doesn't exist anymore");
    return false;
  }
  r_material = static_cast<MaterialResource*>(found);
  return true;
}

bool attrToSubroutine(PyObject* p_value, MaterialSubroutine*& r_subroutine) {
  if (noValue(p_value)) return false;
  if (!PyObject_TypeCheck(p_value, orvoType(T_MaterialSubroutine))) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a MaterialSubroutine");
    return false;
  }
  auto* wrapper = reinterpret_cast<PySubroutineWrapper*>(p_value);
  if (!wrapper->alive || !wrapper->subroutine) {
    PyErr_SetString(PyExc_TypeError, "The MaterialSubroutine doesn't exist anymore");
    return false;
  }
  r_subroutine = wrapper->subroutine;
  return true;
}

bool attrToTexture(PyObject* p_value, TextureResource*& r_texture) {
  if (noValue(p_value)) return false;
  if (!PyObject_TypeCheck(p_value, orvoType(T_Texture))) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a Texture");
    return false;
  }
  auto* held = dynamic_cast<Resource*>(reinterpret_cast<PyPlainWrapper*>(p_value)->object);
  if (!held || held->typeCode() != RESOURCE_TEXTURE) {
    PyErr_SetString(PyExc_TypeError, "The Texture doesn't exist anymore");
    return false;
  }
  r_texture = static_cast<TextureResource*>(held);
  return true;
}

bool attrToImage(PyObject* p_value, Image*& r_image) {
  if (noValue(p_value)) return false;
  if (!PyObject_TypeCheck(p_value, orvoType(T_Image))) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be an Image");
    return false;
  }
  r_image = static_cast<Image*>(reinterpret_cast<PyPlainWrapper*>(p_value)->object);
  return true;
}

bool attrToControl(PyObject* p_value, SmartReference<Control>& r_control) {
  if (noValue(p_value)) return false;
  if (!PyObject_TypeCheck(p_value, orvoType(T_UIControl))) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a Control");
    return false;
  }
  auto* control = static_cast<Control*>(reinterpret_cast<PyPlainWrapper*>(p_value)->object);
  if (!control) {
    PyErr_SetString(PyExc_TypeError, "The Control doesn't exist anymore");
    return false;
  }
  r_control = SmartReference<Control>(control);
  return true;
}

namespace {

template <size_t N>
bool listOfFloats(PyObject* p_value, float (&r_value)[N], const char* p_message) {
  if (noValue(p_value)) return false;
  float values[N];
  bool ok = PyList_Check(p_value) && PyList_GET_SIZE(p_value) == Py_ssize_t(N);
  for (size_t i = 0; ok && i < N; ++i) ok = attrToFloat(PyList_GET_ITEM(p_value, Py_ssize_t(i)), values[i]);
  if (!ok) {
    // The list's error replaces an item's.
    PyErr_SetString(PyExc_TypeError, p_message);
    return false;
  }
  for (size_t i = 0; i < N; ++i) r_value[i] = values[i];
  return true;
}

}  // namespace

bool attrToVec3(PyObject* p_value, float (&r_value)[3]) {
  return listOfFloats(p_value, r_value, "The attribute value must be a list of 3 floats");
}

bool attrToMatrix(PyObject* p_value, float (&r_value)[16]) {
  return listOfFloats(p_value, r_value, "The attribute value must be a list of 16 floats");
}

PyObject* pyFromFloat(float p_value) { return PyFloat_FromDouble(double(p_value)); }
PyObject* pyFromInt(int32_t p_value) { return PyLong_FromLong(long(p_value)); }
PyObject* pyFromBool(bool p_value) { return PyBool_FromLong(p_value ? 1 : 0); }
PyObject* pyFromString(const char* p_text) { return PyUnicode_FromString(p_text ? p_text : ""); }
PyObject* pyFromString(const std::string& p_text) {
  return PyUnicode_FromStringAndSize(p_text.data(), Py_ssize_t(p_text.size()));
}

PyObject* pyFromFloats(const float* p_value, size_t p_count) {
  PyObject* list = PyList_New(Py_ssize_t(p_count));
  if (!list) return nullptr;
  for (size_t i = 0; i < p_count; ++i) {
    PyObject* item = pyFromFloat(p_value[i]);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

namespace {

// Appends the text of one attribute's value; false when reading or converting failed (the
// error is cleared).
bool appendEntry(std::string& r_text, const std::string& p_indent, const char* p_name, PyObject* p_value) {
  if (!p_value) {
    PyErr_Clear();
    return false;
  }
  PyObject* text = PyObject_Str(p_value);
  const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
  if (!utf8) {
    PyErr_Clear();
    Py_XDECREF(text);
    Py_DECREF(p_value);
    return false;
  }
  r_text += p_indent;
  r_text += p_name;
  r_text += " : ";
  if (PyUnicode_Check(p_value)) {
    r_text += '"';
    r_text += utf8;
    r_text += '"';
  } else {
    r_text += utf8;
  }
  r_text += ",\n";
  Py_DECREF(text);
  Py_DECREF(p_value);
  return true;
}

}  // namespace

PyObject* pyFromVec3(const float* p_value) { return pyFromFloats(p_value, 3); }
PyObject* pyFromMatrix(const float* p_value) { return pyFromFloats(p_value, 16); }

namespace {

// The program object behind a wrapper whose text can come back to it through new wrappers: a
// layer object shows its parent and its children, and each of those shows the layer again. Null
// for every other kind.
const void* reprIdentity(PyObject* p_object) {
  if (PyObject_TypeCheck(p_object, orvoType(T_TextureProjectLayer))) return layerOfObject(p_object);
  return nullptr;
}

}  // namespace

PyObject* reprAttributes(PyObject* p_object) {
  PyTypeObject* type = Py_TYPE(p_object);
  if (!requirePythonMainThread(type->tp_name)) return nullptr;
  std::string text = type->tp_name;
  // A layer met again inside its own text is cut short as the depth limit cuts: otherwise every
  // layer of a folder repeats the whole folder through its parent, and the text of one layer
  // among a few dozen grows to gigabytes.
  const void* identity = reprIdentity(p_object);
  if (g_reprDepth >= kReprMaxDepth ||
      (identity && std::find(g_reprActive.begin(), g_reprActive.end(), identity) != g_reprActive.end())) {
    text += " { ... }";
    return pyFromString(text);
  }
  ++g_reprDepth;
  g_reprActive.push_back(identity);
  const std::string indent(size_t(g_reprDepth) * 2, ' ');
  text += " {";
  bool any = false;
  for (PyTypeObject* t = type; t && t != &PyBaseObject_Type; t = t->tp_base) {
    for (PyGetSetDef* g = t->tp_getset; g && g->name; ++g) {
      if (!g->get) continue;
      if (!any) text += "\n";
      if (appendEntry(text, indent, g->name, g->get(p_object, g->closure))) {
        any = true;
      } else if (!any) {
        text.pop_back();
      }
    }
    for (PyMemberDef* m = t->tp_members; m && m->name; ++m) {
      if (!any) text += "\n";
      if (appendEntry(text, indent, m->name, PyMember_GetOne(reinterpret_cast<const char*>(p_object), m))) {
        any = true;
      } else if (!any) {
        text.pop_back();
      }
    }
  }
  if (any) text += std::string(size_t(g_reprDepth - 1) * 2, ' ');
  text += "}";
  --g_reprDepth;
  g_reprActive.pop_back();
  return pyFromString(text);
}

}  // namespace orvo
