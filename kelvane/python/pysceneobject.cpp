/*
 * Connects Python scene-object wrappers to the live scene tree: the constructor, methods,
 * attribute accessors and comparison of one extension type. Nearly every entry point first
 * resolves its wrapper to a live object, stops with the pending Python error if that fails, and
 * then works on the object directly. The current scene is looked up through the editor on each
 * call and never kept here, so calls that need it handle its absence themselves. Keying runs in
 * two steps: the property set writes its keys, then selectNewKeys selects them and sets their
 * interpolation. The tables and slot functions take effect through fillSceneObjectType.
 */
#include "python/pysceneobject.h"

#include <cstring>
#include <string>

#include "anim/animatedpropertyset.h"
#include "anim/keyframe.h"
#include "app/editor.h"
#include "core/bounds.h"
#include "core/log.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/propertycurveeditor.h"
#include "gui/windowregistry.h"
#include "python/wrappers.h"
#include "scene/externalsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"
#include "scene/transformsceneobject.h"

namespace orvo {

namespace {

// Null while there is no editor, so callers have to test the result before using it.
Scene* currentScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// False means a Python error is already pending; callers return nullptr or -1 at once and must not
// raise another.
bool self(PyObject* p_self, SceneObject*& r_object) { return attrToSceneObject(p_self, r_object); }

// ---- Constructor ----

PyObject* sceneObjectNew(PyTypeObject*, PyObject*, PyObject*) {
  // The Python constructor arguments are ignored. The new object goes directly below the root, so
  // a scene without a root is refused as well.
  Scene* scene = currentScene();
  if (!scene || !scene->root) {
    raiseLogged(PyExc_RuntimeError, "There is no scene to add the Object to");
    return nullptr;
  }
  // A plain Object made from Python is a group. The local reference owns it until the root has
  // taken it as a child.
  SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
  group->name = "Object";
  scene->root->addChild(SmartReference<SceneObject>(group.get()), false);
  return wrapSceneObject(group.get());
}

// ---- Methods ----

PyObject* duplicate(PyObject* p_self, PyObject* p_args) {
  // An empty name stands for no name, so duplicate() and duplicate('') both keep the name the
  // editor gave the copy.
  const char* name = "";
  if (!PyArg_ParseTuple(p_args, "|s", &name)) return nullptr;
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return nullptr;
  SmartReference<SceneObject> copy = Editor::Main ? Editor::Main->duplicateObject(object) : nullptr;
  if (!copy) {
    raiseLogged(PyExc_Exception, "Unable to duplicate Object");
    return nullptr;
  }
  if (name[0] != '\0') copy->name = name;
  return wrapSceneObject(copy.get());
}

PyObject* destroy(PyObject* p_self, PyObject*) {
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return nullptr;
  // Without a current scene nothing is deleted and the call still returns None. The Python wrapper
  // outlives the object; its uid stays readable because it is stored in the wrapper.
  if (Scene* scene = currentScene()) SceneOutline(*scene).deleteObject(object);
  Py_RETURN_NONE;
}

PyObject* getChildren(PyObject* p_self, PyObject*) {
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return nullptr;
  const auto& children = object->getChildren();
  // The list is created at its final size and starts with empty slots, so each index below must be
  // filled before the list reaches Python.
  PyObject* list = PyList_New(Py_ssize_t(children.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < children.size(); ++i) {
    PyObject* item = wrapSceneObject(children[i].get());
    if (!item) {
      // Releasing the list also releases the items already placed in it; slots not yet filled are
      // skipped.
      Py_DECREF(list);
      return nullptr;
    }
    // The list takes over the item's reference, so there is no release after this line.
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

PyObject* findInChildren(PyObject* p_self, PyObject* p_args) {
  const char* search = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &search)) return nullptr;
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return nullptr;
  Scene* scene = currentScene();
  // The search starts at this object. A missing scene and a missing match end in the same
  // exception, so scripts have to catch it rather than test for None.
  SceneObject* found = scene ? scene->findObjectByPath(search, object) : nullptr;
  if (!found) {
    raiseLogged(PyExc_Exception, "Unable to find Object");
    return nullptr;
  }
  return wrapSceneObject(found);
}

}  // namespace

// Selection and interpolation are separate: the first needs the Keyframes window, the second
// changes the key data even when that window is not found.
void selectNewKeys(uint32_t p_frame, const char* p_lerp, AnimatedPropertySet* p_keyed) {
  if (!p_lerp || !*p_lerp) return;
  auto* keyframes = dynamic_cast<AnimatedPropertyEditor*>(WindowRegistry::findWindow("animprops"));
  PropertyCurveEditor* editor = keyframes ? keyframes->getCurveEditor() : nullptr;
  if (editor) {
    // The keys may have been created a moment ago, so the window catches up with the scene before
    // the editor looks for them by frame.
    keyframes->syncWithScene(false);
    editor->selectKeysAtFrame(p_frame);
  }
  // The selection at the frame holds every object's keys there; only the keyed owner's keys
  // change their interpolation (and tangent weights).
  int32_t mode = 0;
  // A name that is no interpolation mode stops here, with the keys at the frame already selected
  // but their modes unchanged.
  if (!keyFrameModeFromName(p_lerp, mode) || !p_keyed) return;
  for (uint32_t i = 0; i < p_keyed->getAnimatedPropertyCount(); ++i) {
    AnimatedProperty* property = p_keyed->getAnimatedProperty(i);
    const uint32_t count = property ? property->keys.getKeyFrameCount() : 0;
    for (uint32_t k = 0; k < count; ++k)
      if (property->keys.keys()[k].frame == p_frame) property->setKeyMode(k, mode);
  }
  // Refreshed last, so that the buttons show the modes just assigned.
  if (editor) keyframes->refreshInterpolationButtons();
}

namespace {

// Keys go to the timeline's current frame, or to frame 0 without a scene. They must be set before
// selectNewKeys runs, which only works on keys that exist. An object without a property set gets
// no keys, and the null set is passed on, which selectNewKeys accepts.
PyObject* setKeyframe(PyObject* p_self, PyObject* p_args) {
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return nullptr;
  const char* lerp = "";
  if (!PyArg_ParseTuple(p_args, "|s", &lerp)) return nullptr;
  Scene* scene = currentScene();
  const uint32_t frame = scene ? scene->timeline.frame : 0;
  AnimatedPropertySet* set = object->getPropertySet();
  if (set) set->setKeysAtFrame(frame, true);
  selectNewKeys(frame, lerp, set);
  Py_RETURN_NONE;
}

PyObject* getBounds(PyObject* p_self, PyObject*) {
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return nullptr;
  Bounds box;
  // Having no bounds is a normal result and gives None, not an exception.
  if (!object->getBounds(box)) Py_RETURN_NONE;
  const float low[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
  const float high[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
  PyObject* a = pyFromVec3(low);
  PyObject* b = pyFromVec3(high);
  // One of the two may have been created although the other failed, so both are released with the
  // variant that accepts null.
  if (!a || !b) {
    Py_XDECREF(a);
    Py_XDECREF(b);
    return nullptr;
  }
  // The N format hands both references to the new list without adding to them, so neither is
  // released afterwards.
  return Py_BuildValue("[NN]", a, b);
}

PyMethodDef kMethods[] = {
    {"duplicate", &duplicate, METH_VARARGS,
     "duplicate(name: str = '') -> orvo.SceneObject\nDuplicates the object; the copy is named name when given, else "
     "after the object with \" Copy\" appended."},
    {"destroy", &destroy, METH_NOARGS, "destroy()\nDeletes the object from the scene."},
    {"getChildren", &getChildren, METH_NOARGS,
     "getChildren() -> List[orvo.SceneObject]\nThe object's direct children, in order."},
    {"findInChildren", &findInChildren, METH_VARARGS,
     "findInChildren(searchStr: str) -> orvo.SceneObject\nThe first object named searchStr (or matching the path "
     "searchStr, parts split by '/', '*' matching any name), starting with this object."},
    {"setKeyframe", &setKeyframe, METH_VARARGS,
     "setKeyframe(lerp: str)\nSets a key on every animated property at the timeline's current frame."},
    {"getBounds", &getBounds, METH_NOARGS,
     "getBounds() -> List[List[float]]\n[[min x, min y, min z], [max x, max y, max z]], or None without bounds."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- Attributes ----

PyObject* getName(PyObject* p_self, void*) {
  SceneObject* object = nullptr;
  return self(p_self, object) ? pyFromString(object->name) : nullptr;
}

// An empty name is accepted without an error and changes nothing.
int setName(PyObject* p_self, PyObject* p_value, void*) {
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return -1;
  std::string name;
  if (!attrToString(p_value, name)) return -1;
  if (!name.empty()) object->name = name;
  return 0;
}

PyObject* getParent(PyObject* p_self, void*) {
  SceneObject* object = nullptr;
  return self(p_self, object) ? wrapSceneObject(object->getParent()) : nullptr;
}

// Only a value that does not resolve to an object raises. A refused move is logged and reported as
// success, so a script has to read parent back to learn whether it happened.
int setParent(PyObject* p_self, PyObject* p_value, void*) {
  SceneObject* object = nullptr;
  if (!self(p_self, object)) return -1;
  SceneObject* parent = nullptr;
  if (!attrToSceneObject(p_value, parent)) return -1;
  // The walk begins at the new parent itself, so parenting an object to itself is refused too.
  // With A above B above C, setting A's parent to C visits C, B and then A, and stops there; the
  // move would have closed a loop.
  for (SceneObject* walk = parent; walk; walk = walk->getParent()) {
    if (walk == object) {
      logError("cannot parent an object to one of its children");
      return 0;
    }
  }
  if (object->flags & SOF_FIXED_PARENT) {
    logError("object does not permit reparenting");
    return 0;
  }
  std::string reason;
  if (!ExternalSceneObject::mayMoveInto(*parent, *object, reason)) {
    logError("%s", reason.c_str());
    return 0;
  }
  // Index 0 makes the object the first child of its new parent. The temporary reference holds the
  // object during the move.
  parent->insertChild(SmartReference<SceneObject>(object), 0);
  return 0;
}

// Reads the effective state while the setter changes the object's own hidden state, so after
// visible = True the value can still read False below a hidden ancestor.
PyObject* getVisible(PyObject* p_self, void*) {
  SceneObject* object = nullptr;
  return self(p_self, object) ? pyFromBool(!object->isEffectivelyHidden()) : nullptr;
}

int setVisible(PyObject* p_self, PyObject* p_value, void*) {
  SceneObject* object = nullptr;
  bool visible = false;
  if (!self(p_self, object) || !attrToBool(p_value, visible)) return -1;
  object->setHidden(!visible, true);
  return 0;
}

PyObject* getLocked(PyObject* p_self, void*) {
  SceneObject* object = nullptr;
  return self(p_self, object) ? pyFromBool((object->flags & SOF_LOCKED) != 0) : nullptr;
}

int setLocked(PyObject* p_self, PyObject* p_value, void*) {
  SceneObject* object = nullptr;
  bool locked = false;
  if (!self(p_self, object) || !attrToBool(p_value, locked)) return -1;
  // Locking goes through the outline instead of writing the flag here; without a scene the
  // assignment has no effect and still succeeds.
  if (Scene* scene = currentScene()) {
    SceneOutline outline(*scene);
    if (locked)
      outline.lockObject(object);
    else
      outline.unlockObject(object);
  }
  return 0;
}

PyObject* getCollapsed(PyObject* p_self, void*) {
  SceneObject* object = nullptr;
  return self(p_self, object) ? pyFromBool((object->flags & SOF_COLLAPSED) != 0) : nullptr;
}

// Assigning True to an object without children clears the flag rather than raising, so it reads
// back False.
int setCollapsed(PyObject* p_self, PyObject* p_value, void*) {
  SceneObject* object = nullptr;
  bool collapsed = false;
  if (!self(p_self, object) || !attrToBool(p_value, collapsed)) return -1;
  // Only a row with children can be collapsed.
  if (collapsed && object->getChildCount() > 0)
    object->flags |= SOF_COLLAPSED;
  else
    object->flags &= ~uint32_t(SOF_COLLAPSED);
  return 0;
}

// Taken from the wrapper without resolving the object. Python sees the low 32 bits as a signed
// number: 5 stays 5, while 4294967295 becomes -1. Comparisons use the full 64 bits.
PyObject* getUid(PyObject* p_self, void*) {
  const uint64_t uid = reinterpret_cast<PySceneObjectWrapper*>(p_self)->uid;
  return PyLong_FromLong(long(int32_t(uint32_t(uid & 0xFFFFFFFFu))));
}

// Every path fails; the setter exists to choose the error. Deletion arrives as a null value, and
// True or False count as int here because Python's bool derives from it.
int setUid(PyObject*, PyObject* p_value, void*) {
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return -1;
  }
  if (PyLong_Check(p_value)) {
    raiseLogged(PyExc_ValueError, "You cannot set a scene object's uid.");
    return -1;
  }
  PyErr_SetString(PyExc_TypeError, "The attribute value must be an int");
  return -1;
}

PyGetSetDef kAttributes[] = {
    {"name", &getName, &setName, "name: str\nThe object's name; an empty text leaves it unchanged.", nullptr},
    {"parent", &getParent, &setParent, "parent: orvo.SceneObject\nThe parent object (None for the root).", nullptr},
    {"visible", &getVisible, &setVisible, "visible: bool\nFalse when the object or one of its ancestors is hidden.",
     nullptr},
    {"locked", &getLocked, &setLocked, "locked: bool\nLocked objects are neither selected nor moved in the views.",
     nullptr},
    {"collapsed", &getCollapsed, &setCollapsed, "collapsed: bool\nCollapsed in the scene outline.", nullptr},
    {"uid", &getUid, &setUid, "uid: int\nThe object's unique id; readable after the object is gone.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Comparison ----

// The uid of a resolvable scene-object wrapper; None on the right counts as 0. False (the
// failure logged, nothing pending) otherwise.
bool comparableUid(PyObject* p_value, bool p_right, uint64_t& r_uid) {
  if (p_right && p_value == Py_None) {
    r_uid = 0;
    return true;
  }
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_value, object)) {
    // A comparison returns a normal result after this failure, and Python does not allow a result
    // together with a pending error.
    PyErr_Clear();
    return false;
  }
  r_uid = object->uid;
  return true;
}

// Ordering follows the uids, not names or tree positions. If either side cannot be resolved the
// result is False for every operator, != included; None on the right takes part as uid 0.
PyObject* compare(PyObject* p_left, PyObject* p_right, int p_op) {
  uint64_t a = 0, b = 0;
  bool result = false;
  if (comparableUid(p_left, false, a) && comparableUid(p_right, true, b)) {
    switch (p_op) {
      case Py_LT: result = a < b; break;
      case Py_LE: result = a <= b; break;
      case Py_EQ: result = a == b; break;
      case Py_NE: result = a != b; break;
      case Py_GT: result = a > b; break;
      case Py_GE: result = a >= b; break;
      default: break;
    }
  }
  return pyFromBool(result);
}

}  // namespace

// The tables are static because the type keeps pointers to them. The slots have to be filled
// before Python readies the type, since that step reads them.
void fillSceneObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &sceneObjectNew;
  r_type.tp_dealloc = &sceneObjectWrapperDealloc;
  r_type.tp_methods = kMethods;
  r_type.tp_getset = kAttributes;
  r_type.tp_richcompare = &compare;
  // Equality goes by uid and no matching hash is offered, so hash() raises TypeError and wrappers
  // cannot be dictionary keys or set members.
  r_type.tp_hash = &PyObject_HashNotImplemented;
}

}  // namespace orvo
