// orvo.RenderObject: the scene's render object (RNDO) as plugins see it. Its five attributes
// hand out option objects owned by the wrapper, its two methods run the still and video renders
// on the main thread. Plugins never construct it; scene lookups wrap the object of each scene.
#include <cstdint>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/smartreference.h"
#include "finalrender/renderobjectrender.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pyrendertypes.h"
#include "python/wrappers.h"
#include "scene/fourcc.h"
#include "scene/rendersceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"

namespace orvo {

namespace {

const char* const kGone = "The Scene Object doesn't exist anymore";
// Goes with RuntimeError in the getters and the two list setters. Assigning options and starting a
// render use kGone with ReferenceError instead, through the short form of resolveRenderOwner.
const char* const kLost = "Lost reference to render object.";
const char* const kNoDelete = "Cannot delete the attribute";

// A render started from a plugin pumps the progress window, which may run plugin callbacks;
// one of them starting a second render would nest two renders of the same object.
bool g_renderRunning = false;

// Python signals "del" by passing a setter a null value. True means the exception is already set
// and the setter must return -1. The setters call this first, because their type checks would
// dereference the null.
bool refuseDeletion(PyObject* p_value) {
  if (p_value) return false;
  raiseLogged(PyExc_TypeError, kNoDelete);
  return true;
}

PyObject* renderObjectNew(PyTypeObject*, PyObject*, PyObject*) {
  raiseLogged(PyExc_TypeError, "RenderObject cannot be instantiated.");
  return nullptr;
}

// ---- images, videos ----

PyObject* getOutput(PyObject* p_self, void* p_closure) {
  // Resolved only to fail early when the render object is gone. The new option object is given the
  // wrapper, not this pointer.
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render, PyExc_RuntimeError, kLost)) return nullptr;
  return newRenderOutputOptions(p_self, p_closure != nullptr);
}

// Fails on every path: deletion with TypeError, assignment with ValueError. The closure only picks
// which attribute the message names.
int setOutput(PyObject*, PyObject* p_value, void* p_closure) {
  if (refuseDeletion(p_value)) return -1;
  raiseLogged(PyExc_ValueError,
              p_closure ? "You cannot set RenderObject.videos." : "You cannot set RenderObject.images.");
  return -1;
}

// ---- options ----

PyObject* getOptions(PyObject* p_self, void*) {
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render, PyExc_RuntimeError, kLost)) return nullptr;
  return newOwnedRenderOptions(p_self, *render);
}

int setOptions(PyObject* p_self, PyObject* p_value, void*) {
  // Deletion, type and owner are checked in this order before anything is copied, so a refused
  // assignment leaves the render object as it was.
  if (refuseDeletion(p_value)) return -1;
  if (!PyObject_TypeCheck(p_value, orvoType(T_RenderOptions))) {
    raiseLogged(PyExc_TypeError, "You must set orvo.RenderObject.options with an object of type orvo.RenderOptions.");
    return -1;
  }
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render)) return -1;
  copyRenderOptionsInto(p_value, *render);
  // Comes after the copy, so that a panel showing the render object is rebuilt from the new
  // values.
  reselectRenderObject(*render);
  return 0;
}

// ---- cameras, renderPasses ----

PyObject* getCameras(PyObject* p_self, void*) {
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render, PyExc_RuntimeError, kLost)) return nullptr;
  // The list is a snapshot: appending to it in Python does not change the render object. Its items
  // do write through to their entries, which they find by camera uid; if one camera is listed
  // twice, both items edit the first of the two entries.
  PyObject* list = PyList_New(Py_ssize_t(render->cameras.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < render->cameras.size(); ++i) {
    PyObject* item = newOwnedRenderEntry(p_self, render->cameras[i]);
    if (!item) {
      // Releasing the list also releases the items stored so far; slots not yet filled are null,
      // which the list's deallocation accepts.
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_SET_ITEM takes over the reference to the item, so there is no Py_DECREF after it.
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

PyObject* getPasses(PyObject* p_self, void*) {
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render, PyExc_RuntimeError, kLost)) return nullptr;
  PyObject* list = PyList_New(Py_ssize_t(render->renderPasses.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < render->renderPasses.size(); ++i) {
    // Each item holds a counted reference to the wrapper, so it stays usable after the plugin
    // drops its own. Passes are found again by pass index, where cameras go by uid.
    PyObject* item = newOwnedRenderEntry(p_self, render->renderPasses[i]);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

// A uid of 0 stands for no camera and is not looked up. The type code check also turns down a uid
// that belongs to another kind of object.
bool isCameraOf(const Scene& p_scene, uint64_t p_uid) {
  SceneObject* found = p_uid ? p_scene.findObjectById(p_uid) : nullptr;
  return found && found->getTypeCode() == fourCC("CAMO");
}

// Items that are no camera option object, or name no camera of the scene, are skipped.
int setCameras(PyObject* p_self, PyObject* p_value, void*) {
  if (refuseDeletion(p_value)) return -1;
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render, PyExc_RuntimeError, kLost)) return -1;
  // Lists and their subclasses pass; a tuple raises TypeError even if its items would fit.
  if (!PyList_Check(p_value)) {
    raiseLogged(PyExc_TypeError,
                "You must set orvo.RenderObject.cameras with an object of type List[orvo.RenderCameraOptions].");
    return -1;
  }
  // Built aside and moved in at the end, so the assignment replaces the whole list. Of two valid
  // cameras and a string, the two cameras remain in their order; an empty list clears the cameras,
  // and duplicates are kept.
  std::vector<RenderCamera> cameras;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(p_value); ++i) {
    RenderCamera entry;
    // Takes the copy held in the option object, without refreshing it from the list the object
    // came from.
    if (renderCameraEntryOf(PyList_GET_ITEM(p_value, i), entry) && render->getScene() &&
        isCameraOf(*render->getScene(), entry.uid))
      cameras.push_back(entry);
  }
  render->cameras = std::move(cameras);
  reselectRenderObject(*render);
  return 0;
}

int setPasses(PyObject* p_self, PyObject* p_value, void*) {
  if (refuseDeletion(p_value)) return -1;
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render, PyExc_RuntimeError, kLost)) return -1;
  if (!PyList_Check(p_value)) {
    raiseLogged(PyExc_TypeError,
                "You must set orvo.RenderObject.renderPasses with an object of type List[orvo.RenderPassOption].");
    return -1;
  }
  std::vector<RenderPass> passes;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(p_value); ++i) {
    RenderPass entry;
    // Only the item's type is tested: unlike a camera, a pass refers to nothing in the scene that
    // could be missing. Duplicates are kept here too.
    if (renderPassEntryOf(PyList_GET_ITEM(p_value, i), entry)) passes.push_back(entry);
  }
  render->renderPasses = std::move(passes);
  reselectRenderObject(*render);
  return 0;
}

// ---- renderImages, renderVideos ----

// The render object stays alive while it renders, whatever a callback does to the scene.
PyObject* runRender(PyObject* p_self, bool p_video) {
  RenderSceneObject* render = nullptr;
  if (!resolveRenderOwner(p_self, render)) return nullptr;
  // The flag is shared by all wrappers and by both kinds of render, so a callback of an image
  // render cannot start a video render through this method either.
  if (g_renderRunning) {
    raiseLogged(PyExc_RuntimeError, "a render is already running");
    return nullptr;
  }
  SmartReference<RenderSceneObject> held(render);
  // Clears the flag on every way out, an exception included. It must be created after the check
  // above: otherwise a refused nested call would clear the flag of the render still running.
  struct Running {
    Running() { g_renderRunning = true; }
    ~Running() { g_renderRunning = false; }
  } running;
  if (p_video)
    renderVideos(*held, false, false);
  else
    renderImages(*held, false, false);
  Py_RETURN_NONE;
}

PyObject* renderImagesPy(PyObject* p_self, PyObject*) { return runRender(p_self, false); }
PyObject* renderVideosPy(PyObject* p_self, PyObject*) { return runRender(p_self, true); }

// 0 becomes the null pointer and means images, 1 a non-null pointer and means videos; getOutput
// and setOutput test only for null.
void* closure(intptr_t p_value) { return reinterpret_cast<void*>(p_value); }

PyMethodDef kMethods[] = {
    {"renderImages", &renderImagesPy, METH_NOARGS,
     "renderImages()\nRenders every enabled camera with every enabled render pass to image files; returns when "
     "done."},
    {"renderVideos", &renderVideosPy, METH_NOARGS,
     "renderVideos()\nRenders every enabled camera with every enabled render pass to videos; returns when done."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kAttributes[] = {
    {"images", &getOutput, &setOutput, "images: orvo.RenderOutputOptions\nThe image output settings.", closure(0)},
    {"videos", &getOutput, &setOutput, "videos: orvo.RenderOutputOptions\nThe video output settings.", closure(1)},
    {"options", &getOptions, &setOptions,
     "options: orvo.RenderOptions\nA copy of the render settings and the watermark; assign one to change them.",
     nullptr},
    {"cameras", &getCameras, &setCameras,
     "cameras: List[orvo.RenderCamera]\nThe cameras to render, in order; assign a list to replace them.", nullptr},
    {"renderPasses", &getPasses, &setPasses,
     "renderPasses: List[orvo.RenderPass]\nThe render passes to render, in order; assign a list to replace them.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The wrapper stores a uid, not a pointer, so the object is searched in the current scene on each
// call. Null is returned without setting an exception, which is left to resolveRenderOwner. The
// type code check is what makes the cast valid. The pointer returned is not counted, so runRender
// takes a reference of its own.
RenderSceneObject* findRenderOwner(PyObject* p_owner) {
  if (!p_owner || !PyObject_TypeCheck(p_owner, orvoType(T_SceneObject))) return nullptr;
  const auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_owner);
  Scene* scene = pythonCurrentScene();
  if (!wrapper->alive || wrapper->uid == 0 || !scene) return nullptr;
  SceneObject* found = scene->findObjectById(wrapper->uid);
  return found && found->getTypeCode() == fourCC("RNDO") ? static_cast<RenderSceneObject*>(found) : nullptr;
}

bool resolveRenderOwner(PyObject* p_owner, RenderSceneObject*& r_render) {
  return resolveRenderOwner(p_owner, r_render, PyExc_ReferenceError, kGone);
}

// On failure the exception is set and r_render keeps its old value; on success r_render is not
// null.
bool resolveRenderOwner(PyObject* p_owner, RenderSceneObject*& r_render, PyObject* p_type, const char* p_text) {
  RenderSceneObject* render = findRenderOwner(p_owner);
  if (!render) {
    raiseLogged(p_type, p_text);
    return false;
  }
  r_render = render;
  return true;
}

void reselectRenderObject(RenderSceneObject& r_render) {
  Scene* scene = r_render.getScene();
  // Only the first selected object counts. With the render object first and a mesh second the
  // selection is announced again; with the mesh first nothing happens; with the render object
  // alone it is selected anew.
  if (!scene || scene->selection.empty() || scene->selection.front().get() != &r_render) return;
  // Selected with other objects, the panel is rebuilt from the selection as it stands: selecting
  // the render object alone would drop the others from the user's selection.
  if (scene->selection.size() > 1) SceneOutline(*scene).selectionChanged();
  else SceneOutline(*scene).selectObject(&r_render, false, false);
}

// The type stores pointers to both tables, which therefore live as long as the program. Setting
// tp_new to a function that raises is what stops plugins from calling the type.
void fillRenderObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &renderObjectNew;
  r_type.tp_methods = kMethods;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
