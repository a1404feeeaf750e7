// orvo.RenderCameraOptions and orvo.RenderPassOptions: detached copies of one entry of a render
// object's camera list or render-pass list.
//
// An entry object finds its list entry by key (the camera uid, the pass index): before every
// read the first entry with the object's key is copied over the object's copy; after every
// write the first entry with the object's current key and the copy both take the new entry,
// so a changed camera or pass becomes the key from then on. An entry the list no longer holds
// leaves the copy as it is and a write changes nothing. Objects made by the constructors have
// no owner: they are building blocks for lists assigned to RenderObject.cameras/renderPasses.
#include <cctype>
#include <string>
#include <vector>

#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pyrendertypes.h"
#include "python/wrappers.h"
#include "render/scenerenderoptions.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr int32_t kPassCount = 28;

struct PyRenderEntry {
  PyObject_HEAD
  PyObject* owner;  // an orvo.RenderObject wrapper (counted), or null
  bool isCamera;    // which of the two copies the object's type uses
  RenderCamera camera;
  RenderPass pass;
};

PyRenderEntry& entryOf(PyObject* p_self) { return *reinterpret_cast<PyRenderEntry*>(p_self); }

template <class Entry>
std::vector<Entry>& listOf(RenderSceneObject& r_render);
template <>
std::vector<RenderCamera>& listOf(RenderSceneObject& r_render) {
  return r_render.cameras;
}
template <>
std::vector<RenderPass>& listOf(RenderSceneObject& r_render) {
  return r_render.renderPasses;
}

uint64_t keyOf(const RenderCamera& p_entry) { return uint64_t(p_entry.uid); }
uint64_t keyOf(const RenderPass& p_entry) { return uint64_t(int64_t(p_entry.renderPass)); }

template <class Entry>
Entry* findEntry(RenderSceneObject& r_render, const Entry& p_key) {
  for (Entry& entry : listOf<Entry>(r_render))
    if (keyOf(entry) == keyOf(p_key)) return &entry;
  return nullptr;
}

template <class Entry>
bool refresh(PyRenderEntry& r_self, Entry& r_copy) {
  if (!r_self.owner) return true;
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(r_self.owner, render)) return false;
  if (const Entry* found = findEntry(*render, r_copy)) r_copy = *found;
  return true;
}

template <class Entry>
bool writeBack(PyRenderEntry& r_self, Entry& r_copy, const Entry& p_new) {
  if (!r_self.owner) {
    r_copy = p_new;
    return true;
  }
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(r_self.owner, render)) return false;
  Entry* found = findEntry(*render, r_copy);
  if (!found) return true;
  *found = p_new;
  r_copy = p_new;
  reselectRenderObject(*render);
  return true;
}

bool refreshSelf(PyRenderEntry& r_self) {
  return r_self.isCamera ? refresh(r_self, r_self.camera) : refresh(r_self, r_self.pass);
}

// ---- enabled (both types) ----

PyObject* getEnabled(PyObject* p_self, void*) {
  PyRenderEntry& self = entryOf(p_self);
  if (!refreshSelf(self)) return nullptr;
  return pyFromBool(self.isCamera ? self.camera.enabled : self.pass.enabled);
}

int setEnabled(PyObject* p_self, PyObject* p_value, void*) {
  PyRenderEntry& self = entryOf(p_self);
  bool value = false;
  if (!attrToBool(p_value, value)) {
    logPendingPythonError();
    return -1;
  }
  bool ok;
  if (self.isCamera) {
    RenderCamera entry = self.camera;
    entry.enabled = value;
    ok = writeBack(self, self.camera, entry);
  } else {
    RenderPass entry = self.pass;
    entry.enabled = value;
    ok = writeBack(self, self.pass, entry);
  }
  return ok ? 0 : -1;
}

// ---- camera ----

PyObject* getCamera(PyObject* p_self, void*) {
  PyRenderEntry& self = entryOf(p_self);
  if (!refresh(self, self.camera)) return nullptr;
  Scene* scene = pythonCurrentScene();
  SceneObject* found = scene && self.camera.uid ? scene->findObjectById(self.camera.uid) : nullptr;
  if (!found || found->getTypeCode() != fourCC("CAMO")) {
    raiseLogged(PyExc_ReferenceError, "The Scene Object doesn't exist or is of incorrect type");
    return nullptr;
  }
  return wrapSceneObject(found);
}

// Any scene object is taken: one of another kind reads back as an error and is dropped when a
// render starts.
int setCamera(PyObject* p_self, PyObject* p_value, void*) {
  PyRenderEntry& self = entryOf(p_self);
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_value, object)) {
    // The gone-object error is logged by the lookup; the type error is not.
    if (PyErr_ExceptionMatches(PyExc_TypeError)) logPendingPythonError();
    return -1;
  }
  RenderCamera entry = self.camera;
  entry.uid = object->uid;
  return writeBack(self, self.camera, entry) ? 0 : -1;
}

// ---- renderPass ----

std::string lowered(std::string p_text) {
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

PyObject* getPass(PyObject* p_self, void*) {
  PyRenderEntry& self = entryOf(p_self);
  if (!refresh(self, self.pass)) return nullptr;
  return pyFromString(renderPassKindName(self.pass.renderPass));
}

int setPass(PyObject* p_self, PyObject* p_value, void*) {
  PyRenderEntry& self = entryOf(p_self);
  std::string text;
  if (!attrToString(p_value, text)) {
    logPendingPythonError();
    return -1;
  }
  const std::string wanted = lowered(text);
  for (int32_t i = 0; i < kPassCount; ++i) {
    if (wanted != lowered(renderPassKindName(i))) continue;
    RenderPass entry = self.pass;
    entry.renderPass = i;
    return writeBack(self, self.pass, entry) ? 0 : -1;
  }
  return 0;  // a text that names no pass changes nothing
}

// ---- The types ----

PyObject* entryNew(PyTypeObject* p_type, PyObject*, PyObject*) {
  auto* self = reinterpret_cast<PyRenderEntry*>(p_type->tp_alloc(p_type, 0));
  if (!self) return nullptr;
  self->owner = nullptr;
  self->isCamera = PyType_IsSubtype(p_type, orvoType(T_RenderCameraOptions));
  self->camera = RenderCamera{};
  self->pass = RenderPass{};
  return reinterpret_cast<PyObject*>(self);
}

void entryDealloc(PyObject* p_object) {
  Py_CLEAR(entryOf(p_object).owner);
  Py_TYPE(p_object)->tp_free(p_object);
}

PyGetSetDef kCameraAttributes[] = {
    {"enabled", &getEnabled, &setEnabled, "enabled: bool\nWhether the camera is rendered.", nullptr},
    {"camera", &getCamera, &setCamera, "camera: orvo.CameraObject\nThe camera to render through.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef kPassAttributes[] = {
    {"enabled", &getEnabled, &setEnabled, "enabled: bool\nWhether the render pass is rendered.", nullptr},
    {"renderPass", &getPass, &setPass, "renderPass: str\nThe render pass, such as \"Full Quality\" or \"Depth\".",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* newOwned(PyObject* p_owner, OrvoType p_type) {
  PyObject* made = entryNew(orvoType(p_type), nullptr, nullptr);
  if (!made) return nullptr;
  Py_INCREF(p_owner);
  entryOf(made).owner = p_owner;
  return made;
}

}  // namespace

PyObject* newOwnedRenderEntry(PyObject* p_owner, const RenderCamera& p_entry) {
  PyObject* made = newOwned(p_owner, T_RenderCameraOptions);
  if (made) entryOf(made).camera = p_entry;
  return made;
}

PyObject* newOwnedRenderEntry(PyObject* p_owner, const RenderPass& p_entry) {
  PyObject* made = newOwned(p_owner, T_RenderPassOptions);
  if (made) entryOf(made).pass = p_entry;
  return made;
}

bool renderCameraEntryOf(PyObject* p_value, RenderCamera& r_entry) {
  if (!p_value || !PyObject_TypeCheck(p_value, orvoType(T_RenderCameraOptions))) return false;
  r_entry = entryOf(p_value).camera;
  return true;
}

bool renderPassEntryOf(PyObject* p_value, RenderPass& r_entry) {
  if (!p_value || !PyObject_TypeCheck(p_value, orvoType(T_RenderPassOptions))) return false;
  r_entry = entryOf(p_value).pass;
  return true;
}

void fillRenderCameraOptionsType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyRenderEntry);
  r_type.tp_new = &entryNew;
  r_type.tp_dealloc = &entryDealloc;
  r_type.tp_getset = kCameraAttributes;
}

void fillRenderPassOptionsType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyRenderEntry);
  r_type.tp_new = &entryNew;
  r_type.tp_dealloc = &entryDealloc;
  r_type.tp_getset = kPassAttributes;
}

}  // namespace orvo
