// The module functions of scenes, files and import (loadScene ... importMaterial), of finding,
// selecting, framing and grouping (findObject ... getSelectedMaterialGroup) and of program
// information (getKelvaneVersion ... getPreferences). They hold no state: everything is the
// editor's current scene, its resource cache and its windows.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/sceneaddcommands.h"
#include "core/actionnames.h"
#include "core/bounds.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "cpr/render.h"
#include "library/library.h"
#include "library/librarynode.h"
#include "material/materialresource.h"
#include "editor/materialpalette.h"
#include "material/materialevents.h"
#include "python/pymaterialwindow.h"
#include "python/orvomodule.h"
#include "python/orvotypes.h"
#include "python/pythonplugin.h"
#include "python/wrappers.h"
#include "renderer/tracebackend.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/documentsceneobject.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "scene/transformsceneobject.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

constexpr int64_t kProgramVersion = 4064;
constexpr const char* kSceneExtension = ".qxscene";

Scene* currentScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

}  // namespace

// Absolute: starts with '%' or '/', or has ':' second; anything else lies in the working folder.
std::string absoluteFromWorkingFolder(const std::string& p_path) {
  if (!p_path.empty() && (p_path[0] == '%' || p_path[0] == '/' || (p_path.size() > 1 && p_path[1] == ':')))
    return p_path;
  const std::string folder = getCurrentDirectory();
  if (folder.empty()) return p_path;
  return folder.back() == '/' ? folder + p_path : folder + "/" + p_path;
}

namespace {

bool hasSceneExtension(const std::string& p_path) {
  FileTypeSet set;
  addFileTypeByExtension(set, "qxscene");
  return set.count > 0 && pathHasFileType(p_path.c_str(), set) && p_path.back() != '.';
}

std::string scenePathFor(const std::string& p_path) {
  std::string path = absoluteFromWorkingFolder(p_path);
  if (!hasSceneExtension(path)) path += kSceneExtension;
  return path;
}

PyObject* raiseLoggedText(PyObject* p_type, const std::string& p_text) {
  raiseLogged(p_type, p_text.c_str());
  return nullptr;
}

// ---- Scenes, files and import ----

// Library assets the scene misses are requested; true when an entry is resolved afterwards.
bool requestMissingLibraryAssets() {
  Library* library = Editor::Main && Editor::Main->library ? Editor::Main->library.get() : nullptr;
  if (!library) return false;
  std::vector<MissingFile>& missing = missingFiles();
  for (size_t i = 0; i < missing.size(); ++i) {
    if (!missing[i].library) continue;
    Library::Node* asset = library->findAsset(missing[i].storedPath);
    if (!asset) continue;
    const std::string info = Library::nodeFolder(asset) + "/info.json";
    if (isFileReadable(info.c_str()) || library->isQueued(asset, kLibraryPayload)) continue;
    const std::string storedPath = missing[i].storedPath;
    library->queueAssetJob(asset, kLibraryPayload, [storedPath](Library::Node*, bool p_done) {
      if (!p_done) return;
      for (MissingFile& entry : missingFiles())
        if (entry.storedPath == storedPath) entry.downloaded = true;
    });
  }
  // The scene is read again with what arrived: the downloads run to their end.
  library->waitForJobs();
  for (const MissingFile& entry : missing)
    if (entry.downloaded || !entry.replacement.empty()) return true;
  return false;
}

// The first error line logged since p_logBefore, without its line end; empty when there is none.
std::string firstErrorSince(uint32_t p_logBefore) {
  LogEntry entry;
  for (uint32_t at = p_logBefore; at < logEntryCount(); ++at) {
    if (!getLogEntry(at, entry) || entry.level != LOG_ERROR) continue;
    while (!entry.text.empty() && (entry.text.back() == '\n' || entry.text.back() == '\r')) entry.text.pop_back();
    if (!entry.text.empty()) return entry.text;
  }
  return {};
}

// The same for a scene: "not found" only when the file is not there (nor the folder it would be
// in); a file that is there but is no scene, is cut short or cannot be opened says why.
std::string loadFailureText(const std::string& p_path, uint32_t p_logBefore) {
  struct stat info;
  if (::stat(p_path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
    return "File " + p_path + " not found";
  const std::string reason = firstErrorSince(p_logBefore);
  return "File " + p_path + " could not be loaded" + (reason.empty() ? std::string() : ": " + reason);
}

PyObject* loadScenePy(PyObject*, PyObject* p_args) {
  const char* text = nullptr;
  int download = 0;
  if (!PyArg_ParseTuple(p_args, "s|i", &text, &download)) return nullptr;
  std::string path = absoluteFromWorkingFolder(text);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!hasSceneExtension(path)) path += kSceneExtension;
  // A plugin's files stay out of the user's recent files: a batch script would push every scene
  // the user opened off the list.
  uint32_t logBefore = logEntryCount();
  bool loaded = Editor::Main && Editor::Main->loadScene(path, SCENE_OPEN_NORMAL, false, true);
  if (loaded && download != 0 && requestMissingLibraryAssets()) {
    logBefore = logEntryCount();
    loaded = Editor::Main->loadScene(path, SCENE_OPEN_NORMAL, false, true);
  }
  clearMissingFiles();
  if (!loaded) return raiseLoggedText(PyExc_FileNotFoundError, loadFailureText(path, logBefore));
  Py_RETURN_NONE;
}

PyObject* saveScenePy(PyObject*, PyObject* p_args) {
  const char* text = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &text)) return nullptr;
  Scene* scene = currentScene();
  std::string path = text[0] != '\0' ? scenePathFor(text) : (scene ? scene->filePath : std::string());
  if (path.empty())
    return raiseLoggedText(PyExc_RuntimeError, "no file path specified, and current scene does not have a file path");
  // A folder ("renders/") would get a hidden, nameless ".qxscene" inside it.
  if (text[0] != '\0' && std::string(text).back() == '/') {
    logError("cannot save the scene to \"%s\": the path names a folder, not a file", text);
    return raiseLoggedText(PyExc_RuntimeError, "unable to save scene");
  }
  if (!Editor::Main || !Editor::Main->saveScene(path, SCENE_SAVE_NORMAL, true))
    return raiseLoggedText(PyExc_RuntimeError, "unable to save scene");
  Py_RETURN_NONE;
}

PyObject* newScenePy(PyObject*, PyObject*) {
  if (Editor::Main) Editor::Main->newScene(false);
  Py_RETURN_NONE;
}

PyObject* getScenePathPy(PyObject*, PyObject*) {
  Scene* scene = currentScene();
  return pyFromString(scene ? scene->filePath : std::string());
}

PyObject* getSceneUnitScalePy(PyObject*, PyObject*) {
  static const float kMetres[] = {0.001f, 0.01f, 1.0f, 1000.0f, 0.0254f, 0.3048f, 0.9144f, 1609.344f};
  Scene* scene = currentScene();
  const int32_t unit = scene && scene->document ? scene->document->sceneUnits : 2;
  return PyFloat_FromDouble(double(kMetres[unit >= 0 && unit < 8 ? unit : 2]));
}

// A file that is not there is "not found"; one that is there but could not be imported says why,
// in the words of the first error its import logged (an OBJ with a NaN position, a folder, a
// corrupt file), so that the script does not go looking for a file it has.
std::string importFailureText(const std::string& p_path, uint32_t p_logBefore) {
  struct stat info;
  if (::stat(p_path.c_str(), &info) != 0 && errno == ENOENT) return "Modelfile " + p_path + " not found";
  const std::string reason = firstErrorSince(p_logBefore);
  if (!reason.empty()) return "Modelfile " + p_path + " could not be imported: " + reason;
  return "Modelfile " + p_path + " not found";
}

PyObject* importModelPy(PyObject*, PyObject* p_args) {
  const char* text = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &text)) return nullptr;
  if (text[0] == '\0') return raiseLoggedText(PyExc_FileNotFoundError, "no model files specified for import");
  const std::string path = absoluteFromWorkingFolder(text);
  Editor* editor = Editor::Main;
  // Every import is an undo step of its own, as one from the menu is: what the plugin changed
  // before it is recorded first (named as a callback's changes are), the import right after.
  // Imports made by the plugins' scene-change callbacks that these records run are left to the
  // next record, so that a callback that imports cannot start itself again without end.
  static int32_t s_recording = 0;
  const auto record = [editor] {
    if (!editor || s_recording > 0) return;
    ++s_recording;
    editor->commitHistory(false, false);
    --s_recording;
  };
  if (s_recording == 0) setCallbackActionNameIfNone("Python Action");
  record();
  const uint32_t logBefore = logEntryCount();
  SmartReference<SceneObject> imported = editor ? editor->importModel(path) : nullptr;
  if (!imported) return raiseLoggedText(PyExc_FileNotFoundError, importFailureText(path, logBefore));
  record();
  return wrapSceneObject(imported.get());
}

// The Materials window's palette imports the file (any kind it knows) under the name or a
// unique one.
PyObject* importMaterialPy(PyObject*, PyObject* p_args) {
  const char* text = nullptr;
  const char* name = "";
  if (!PyArg_ParseTuple(p_args, "s|s", &text, &name)) return nullptr;
  if (text[0] == '\0') return raiseLoggedText(PyExc_FileNotFoundError, "invalid path");
  MaterialPalette* palette = pythonMaterialPalette();
  if (!palette) Py_RETURN_NONE;
  const std::string path = absoluteFromWorkingFolder(text);
  SmartReference<MaterialResource> material = palette->importMaterial(path.c_str(), name[0] ? name : nullptr);
  if (!material) Py_RETURN_NONE;
  return wrapMaterial(material.get());
}

// ---- Finding, selecting, framing and grouping ----

PyObject* boxToList(const Bounds& p_box) {
  const float low[3] = {p_box.minimum.x, p_box.minimum.y, p_box.minimum.z};
  const float high[3] = {p_box.maximum.x, p_box.maximum.y, p_box.maximum.z};
  return Py_BuildValue("[NN]", pyFromVec3(low), pyFromVec3(high));
}

Bounds emptyBox() {
  const float inf = std::numeric_limits<float>::infinity();
  return Bounds{{inf, inf, inf}, {-inf, -inf, -inf}};
}

bool validBox(const Bounds& p_box) {
  return p_box.maximum.x >= p_box.minimum.x && p_box.maximum.y >= p_box.minimum.y &&
         p_box.maximum.z >= p_box.minimum.z;
}

Bounds sceneMeshBounds(Scene& r_scene) {
  if (r_scene.subMeshDrawList.empty()) return emptyBox();
  return r_scene.computeMeshBounds();
}

PyObject* findObjectPy(PyObject*, PyObject* p_args) {
  const char* text = nullptr;
  Py_ssize_t length = 0;
  if (!PyArg_ParseTuple(p_args, "s#", &text, &length)) return nullptr;
  Scene* scene = currentScene();
  return wrapSceneObject(scene ? scene->findObjectByPath(std::string(text, size_t(length))) : nullptr);
}

// The active camera when it may be moved; null (with the warning) otherwise.
CameraSceneObject* frameableCamera(bool p_needsViewport) {
  CameraSceneObject* camera = p_needsViewport && !getActiveViewport() ? nullptr : activeViewportCamera();
  if (!camera || (camera->flags & SOF_LOCKED)) {
    logWarning("nothing framed: no active unlocked camera");
    return nullptr;
  }
  return camera;
}

void frameBox(CameraSceneObject& r_camera, const Bounds& p_box) {
  if (!validBox(p_box)) return;
  const float box[6] = {p_box.minimum.x, p_box.minimum.y, p_box.minimum.z,
                        p_box.maximum.x, p_box.maximum.y, p_box.maximum.z};
  if (!r_camera.frameBounds(box)) logWarning("nothing framed: the bounds are too large to frame");
}

PyObject* frameObjectPy(PyObject*, PyObject* p_args) {
  PyObject* value = nullptr;
  if (!PyArg_ParseTuple(p_args, "O", &value)) return nullptr;
  SceneObject* object = nullptr;
  if (!attrToSceneObject(value, object)) return nullptr;
  CameraSceneObject* camera = frameableCamera(false);
  if (!camera) Py_RETURN_NONE;
  Bounds box = emptyBox();
  object->accumulateBounds(box, false, false);
  if (!validBox(box)) {
    box = emptyBox();
    object->accumulateBounds(box, false, true);
  }
  frameBox(*camera, box);
  Py_RETURN_NONE;
}

PyObject* frameScenePy(PyObject*, PyObject*) {
  Scene* scene = currentScene();
  CameraSceneObject* camera = frameableCamera(true);
  if (!scene || !camera) Py_RETURN_NONE;
  frameBox(*camera, sceneMeshBounds(*scene));
  Py_RETURN_NONE;
}

PyObject* getSceneBoundsPy(PyObject*, PyObject*) {
  Scene* scene = currentScene();
  return boxToList(scene ? sceneMeshBounds(*scene) : emptyBox());
}

PyObject* setSelectedObjectsPy(PyObject*, PyObject* p_args) {
  PyObject* list = nullptr;
  if (!PyArg_ParseTuple(p_args, "O!", &PyList_Type, &list)) return nullptr;
  if (PyList_GET_SIZE(list) == 0) Py_RETURN_FALSE;
  Scene* scene = currentScene();
  if (!scene) Py_RETURN_FALSE;
  SceneOutline outline(*scene);
  outline.selectObject(nullptr, false, false);
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    SceneObject* object = nullptr;
    if (!attrToSceneObject(PyList_GET_ITEM(list, i), object)) {
      PyErr_Clear();
      return raiseLoggedText(PyExc_TypeError,
                             "setSelectedObjects must recieve an array of objects that inherit `orvo.SceneObject`.");
    }
    if (SceneObject* found = scene->findObjectById(object->uid)) outline.selectObject(found, true, false);
  }
  Py_RETURN_TRUE;
}

PyObject* getSelectedObjectPy(PyObject*, PyObject*) {
  Scene* scene = currentScene();
  return wrapSceneObject(scene && !scene->selection.empty() ? scene->selection.front().get() : nullptr);
}

PyObject* listOf(const std::vector<SmartReference<SceneObject>>& p_objects) {
  PyObject* list = PyList_New(Py_ssize_t(p_objects.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < p_objects.size(); ++i) {
    PyObject* item = wrapSceneObject(p_objects[i].get());
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

PyObject* getSelectedObjectsPy(PyObject*, PyObject*) {
  Scene* scene = currentScene();
  // A copy: wrapping cannot change the scene's list, but the caller's list must not follow it.
  const std::vector<SmartReference<SceneObject>> selection =
      scene ? scene->selection : std::vector<SmartReference<SceneObject>>();
  return listOf(selection);
}

void collectSubtree(SceneObject* p_object, std::vector<SmartReference<SceneObject>>& r_objects) {
  r_objects.emplace_back(p_object);
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collectSubtree(child.get(), r_objects);
}

PyObject* getAllObjectsPy(PyObject*, PyObject*) {
  Scene* scene = currentScene();
  std::vector<SmartReference<SceneObject>> objects;
  if (scene && scene->root) collectSubtree(scene->root.get(), objects);
  return listOf(objects);
}

PyObject* groupObjectsPy(PyObject*, PyObject* p_args) {
  PyObject* list = nullptr;
  if (!PyArg_ParseTuple(p_args, "O!", &PyList_Type, &list)) return nullptr;
  if (PyList_GET_SIZE(list) == 0) Py_RETURN_NONE;
  Scene* scene = currentScene();
  if (!scene || !scene->root) Py_RETURN_NONE;
  // 1. Every item resolves before anything changes.
  std::vector<SceneObject*> objects;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    SceneObject* object = nullptr;
    if (!attrToSceneObject(PyList_GET_ITEM(list, i), object)) {
      PyErr_Clear();
      return raiseLoggedText(PyExc_TypeError,
                             "groupObjects must recieve an array of objects that inherit `orvo.SceneObject`.");
    }
    if (SceneObject* found = scene->findObjectById(object->uid)) objects.push_back(found);
  }
  // 2.
  SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
  group->name = "Group";
  scene->root->addChild(SmartReference<SceneObject>(group.get()), false);
  // 3. An object moves with a listed ancestor; the root (no parent) stays, and so does an
  // object bound to its parent (a sub-mesh outside its mesh would leave the mesh empty).
  for (SceneObject* object : objects) {
    if (!object->getParent() || (object->flags & SOF_FIXED_PARENT)) continue;
    bool ancestorListed = false;
    for (SceneObject* walk = object->getParent(); walk && !ancestorListed; walk = walk->getParent())
      for (SceneObject* other : objects)
        if (other == walk) ancestorListed = true;
    if (ancestorListed) continue;
    group->addChild(SmartReference<SceneObject>(object), false);
  }
  return wrapSceneObject(group.get());
}

PyObject* getAllMaterialsPy(PyObject*, PyObject*) {
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  SmartReference<ResourceCacheIterator> iterator;
  while (Resource* resource = nextResource(iterator)) {
    if (resource->typeCode() != fourCC("MATL")) continue;
    PyObject* item = wrapMaterial(static_cast<MaterialResource*>(resource));
    if (!item || PyList_Append(list, item) != 0) {
      Py_XDECREF(item);
      Py_DECREF(list);
      return nullptr;
    }
    Py_DECREF(item);
  }
  return list;
}

PyObject* findMaterialPy(PyObject*, PyObject* p_args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &name)) return nullptr;
  Resource* resource = findResource(name);
  if (!resource || resource->typeCode() != fourCC("MATL"))
    return raiseLoggedText(PyExc_ReferenceError, "Unable to find Material");
  return wrapMaterial(static_cast<MaterialResource*>(resource));
}

// The palette's selected swatch's material, else None.
PyObject* getSelectedMaterialPy(PyObject*, PyObject*) {
  MaterialPalette* palette = pythonMaterialPalette();
  SmartReference<MaterialResource> material = palette ? palette->getSelectedMaterial() : nullptr;
  if (!material) Py_RETURN_NONE;
  return wrapMaterial(material.get());
}

// The materials of the selected group (else the selected swatch's group) in the group's order;
// None when there is no such group or it is empty.
PyObject* getSelectedMaterialGroupPy(PyObject*, PyObject*) {
  MaterialPalette* palette = pythonMaterialPalette();
  SmartReference<MaterialGroup> group = palette ? palette->getSelectedGroup() : nullptr;
  if (!group || group->members().empty()) Py_RETURN_NONE;
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  for (MaterialResource* member : group->members()) {
    PyObject* wrapped = wrapMaterial(member);
    if (!wrapped || PyList_Append(list, wrapped) != 0) {
      Py_XDECREF(wrapped);
      Py_DECREF(list);
      return nullptr;
    }
    Py_DECREF(wrapped);
  }
  return list;
}

// ---- Program information, resources and singletons ----

PyObject* getKelvaneVersionPy(PyObject*, PyObject*) { return PyLong_FromLongLong(kProgramVersion); }

PyObject* getGraphicsAdapterNamePy(PyObject*, PyObject*) {
  return pyFromString(std::string(cpr::Render::getPlatformInfo().adapterName));
}

PyObject* getPluginPathPy(PyObject*, PyObject*) {
  // The console (no plugin, or the plugin without a file) gives "".
  PythonPlugin* plugin = PythonPlugin::current();
  return pyFromString(plugin ? plugin->path() : std::string());
}

PyObject* getTraceBackendTypePy(PyObject*, PyObject*) {
  SmartReference<TraceBackend> backend = Editor::Main ? Editor::Main->traceBackend : nullptr;
  if (!backend) return pyFromString("");
  switch (backend->type()) {
    case TRACE_BACKEND_GENERIC: return pyFromString("Generic");
    case TRACE_BACKEND_DXR: return pyFromString("DXR");
    default: return pyFromString("");
  }
}

// Walks the cache in name order and drops every entry only the cache holds, with an information
// line each; again while a walk dropped something (a dropped resource may have held others).
// Materials stay: they belong to the scene's palette whether an object uses them or not (the
// Materials window's entries hold each one; a headless run has no such window, and its scene
// lost every unassigned material, "Default" too, on its next save).
PyObject* freeUnusedResourcesPy(PyObject*, PyObject*) {
  bool removed = true;
  while (removed) {
    removed = false;
    std::vector<std::string> unused;
    SmartReference<ResourceCacheIterator> iterator;
    const char* name = nullptr;
    while (Resource* resource = nextResource(iterator, &name))
      if (resource->refCount() <= 1 && name && resource->typeCode() != RESOURCE_MATERIAL) unused.emplace_back(name);
    iterator = nullptr;
    for (const std::string& entry : unused) {
      Resource* resource = findResource(entry.c_str());
      if (!resource || resource->refCount() > 1) continue;
      logInfo("evicting resource: %s", entry.c_str());
      if (releaseResource(resource)) removed = true;
    }
  }
  Py_RETURN_NONE;
}

// A bare object of the type: its constructor refuses plugins, the object reaches program-wide state.
PyObject* bareObject(OrvoType p_type) {
  PyTypeObject* type = orvoType(p_type);
  return type->tp_alloc(type, 0);
}

PyObject* getTimelinePy(PyObject*, PyObject*) { return bareObject(T_Timeline); }
PyObject* getLibraryPy(PyObject*, PyObject*) { return bareObject(T_Library); }
PyObject* getPreferencesPy(PyObject*, PyObject*) { return bareObject(T_Preferences); }

}  // namespace

PyMethodDef kSceneFunctions[] = {
    {"loadScene", &loadScenePy, METH_VARARGS,
     "loadScene(filePath: str, downloadMissingLibraryAssets: bool = False)\nReplaces the current scene by the file's."},
    {"saveScene", &saveScenePy, METH_VARARGS,
     "saveScene(filePath: str)\nSaves the scene to the path, or to its own file for an empty path."},
    {"newScene", &newScenePy, METH_NOARGS, "newScene()\nReplaces the current scene by a new one, without a prompt."},
    {"getScenePath", &getScenePathPy, METH_NOARGS, "getScenePath() -> str\nThe scene's file path (\"\" for none)."},
    {"getSceneUnitScale", &getSceneUnitScalePy, METH_NOARGS,
     "getSceneUnitScale() -> float\nMetres per scene unit."},
    {"importModel", &importModelPy, METH_VARARGS,
     "importModel(filePath: str) -> orvo.SceneObject\nImports the model file; the object made for it."},
    {"importMaterial", &importMaterialPy, METH_VARARGS,
     "importMaterial(filePath: str, name: str = '') -> orvo.Material\nImports a material file into the palette."},
    {"findObject", &findObjectPy, METH_VARARGS,
     "findObject(searchString: str)\nThe object of that name or path ('/' separated, '*' any name), or None."},
    {"frameObject", &frameObjectPy, METH_VARARGS, "frameObject(object: SceneObject)\nFrames the object in the camera."},
    {"frameScene", &frameScenePy, METH_NOARGS, "frameScene()\nFrames the scene's meshes in the active camera."},
    {"getSceneBounds", &getSceneBoundsPy, METH_NOARGS,
     "getSceneBounds() -> List[List[float]]\n[[min x, min y, min z], [max x, max y, max z]] of the scene's meshes."},
    {"setSelectedObjects", &setSelectedObjectsPy, METH_VARARGS,
     "setSelectedObjects(objs: List[orvo.SceneObject]) -> bool\nSelects the objects in order; False for []."},
    {"getSelectedObject", &getSelectedObjectPy, METH_NOARGS,
     "getSelectedObject() -> orvo.SceneObject\nThe first selected object, or None."},
    {"getSelectedObjects", &getSelectedObjectsPy, METH_NOARGS,
     "getSelectedObjects() -> List[orvo.SceneObject]\nThe selected objects in selection order."},
    {"getAllObjects", &getAllObjectsPy, METH_NOARGS,
     "getAllObjects() -> List[orvo.SceneObject]\nThe root and every object under it, depth first."},
    {"groupObjects", &groupObjectsPy, METH_VARARGS,
     "groupObjects(list: List[orvo.SceneObject])\nMoves the objects into a new group under the root."},
    {"getAllMaterials", &getAllMaterialsPy, METH_NOARGS,
     "getAllMaterials() -> List[orvo.Material]\nEvery cached material, in name order."},
    {"findMaterial", &findMaterialPy, METH_VARARGS, "findMaterial(name: str) -> orvo.Material\nThe material of the name."},
    {"getSelectedMaterial", &getSelectedMaterialPy, METH_NOARGS,
     "getSelectedMaterial() -> orvo.Material\nThe palette's selected material, or None."},
    {"getSelectedMaterialGroup", &getSelectedMaterialGroupPy, METH_NOARGS,
     "getSelectedMaterialGroup() -> List[orvo.Material]\nThe materials of the palette's selected group, or None."},
    {"getKelvaneVersion", &getKelvaneVersionPy, METH_NOARGS, "getKelvaneVersion() -> int\nThe program version."},
    {"getGraphicsAdapterName", &getGraphicsAdapterNamePy, METH_NOARGS,
     "getGraphicsAdapterName() -> str\nThe graphics adapter chosen at start-up."},
    {"getPluginPath", &getPluginPathPy, METH_NOARGS, "getPluginPath() -> str\nThe running plugin's file."},
    {"getTraceBackendType", &getTraceBackendTypePy, METH_NOARGS,
     "getTraceBackendType() -> str\n\"Generic\" or \"DXR\"."},
    {"freeUnusedResources", &freeUnusedResourcesPy, METH_NOARGS,
     "freeUnusedResources()\nEvicts every cached resource nothing else uses."},
    {"getTimeline", &getTimelinePy, METH_NOARGS, "getTimeline() -> orvo.Timeline\nThe scene's timeline."},
    {"getLibrary", &getLibraryPy, METH_NOARGS, "getLibrary() -> orvo.Library\nThe asset library."},
    {"getPreferences", &getPreferencesPy, METH_NOARGS, "getPreferences() -> orvo.Preferences\nThe preferences."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace orvo
