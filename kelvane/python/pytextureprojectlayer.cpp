// orvo.TextureProjectLayer: the tree operations, blend modes, name, visibility, opacity, mask
// colour and project maps of one layer, and wrapLayer, which gives every layer object the type
// built from its effect. Setters only store: no undo step, no event, no composite request.
#include <cstddef>
#include <string>
#include <vector>

#include "app/editor.h"
#include "core/actionnames.h"
#include "core/smartreference.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "layers/layertypecatalogue.h"
#include "layers/maskbasecolor.h"
#include "layers/paintersceneobject.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pylayer.h"
#include "python/pytextureproject.h"
#include "python/wrappers.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr const char* kLost = "Lost reference to this Layer.";
constexpr const char* kConversion = "invalid argument, conversion failed";
constexpr const char* kBadMap = "You can only get the blend mode from a valid project map.";
constexpr const char* kBadMode = "You must supply a valid blend mode to set this layer with.";

PyTextureProjectLayer* recordOf(PyObject* p_self) { return reinterpret_cast<PyTextureProjectLayer*>(p_self); }

// The record's layer; null with the lost-reference error raised.
Layer* layerOrRaise(PyObject* p_self) {
  Layer* layer = recordOf(p_self)->layer;
  if (!layer) raiseLogged(PyExc_RuntimeError, kLost);
  return layer;
}

// Python calls a setter with a null value for del. True means the deletion was refused and a
// TypeError is set, so the caller returns -1 at once.
bool refuseDeletion(PyObject* p_value) {
  if (p_value) return false;
  PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
  return true;
}

// The texture-project object of the current scene that owns the project.
SceneObject* ownerObjectOf(const LayerProject* p_project) {
  Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
  if (!p_project || !p_project->owner || !scene || !scene->root) return nullptr;
  // The project's owner pointer is compared, not followed: the object used is the one the lookup
  // by id returns. Its type code is checked before the cast, and it must still carry this very
  // project.
  SceneObject* found = scene->findObjectById(p_project->ownerObjectId);
  if (!found || found != p_project->owner || found->getTypeCode() != fourCC("PNTO")) return nullptr;
  return static_cast<PainterSceneObject*>(found)->project() == p_project ? found : nullptr;
}

// The layer's project as the tree operations find it. False (lost reference raised) when the
// layer was wrapped inside a texture project whose object is no longer in the current scene;
// otherwise r_project is the layer's project, which is none for a removed layer.
bool projectOf(PyObject* p_self, Layer& r_layer, LayerProject*& r_project) {
  r_project = nullptr;
  PyObject* wrapper = recordOf(p_self)->project;
  LayerProject* project = r_layer.getProject();
  if (wrapper) {
    // A layer with no project passes as long as the wrapped object is still there, and r_project
    // stays null; a layer whose project differs from the object's current one counts as lost. A
    // record without a project wrapper skips the check.
    PainterSceneObject* object = findTextureProject(wrapper);
    if (!object || (project && project != object->project())) {
      raiseLogged(PyExc_RuntimeError, kLost);
      return false;
    }
  }
  r_project = project;
  return true;
}

// A layer object for a layer of p_self's tree: when the layer's project is no longer shown
// (its scene was replaced), the new object remembers p_self's project, so its tree operations
// report the lost reference too.
PyObject* wrapRelated(Layer* p_layer, PyObject* p_self) {
  PyObject* object = wrapLayer(p_layer);
  // wrapLayer gives None for a null layer, and None has no layer record to read, so it is passed
  // on before recordOf.
  if (!object || object == Py_None) return object;
  PyObject* known = recordOf(p_self)->project;
  PyTextureProjectLayer* record = recordOf(object);
  if (!record->project && known) {
    Py_INCREF(known);
    record->project = known;
  }
  return object;
}

// A list of layer objects, or None for an empty list. The layers are taken from a copy: a wrap
// replaces a module attribute, which can run plugin code (a replaced value's __del__) that edits
// the list being read.
PyObject* layerListOrNone(std::vector<SmartReference<Layer>> p_layers, PyObject* p_self) {
  if (p_layers.empty()) Py_RETURN_NONE;
  PyObject* list = PyList_New(Py_ssize_t(p_layers.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < p_layers.size(); ++i) {
    PyObject* item = wrapRelated(p_layers[i].get(), p_self);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

int indexIn(const std::vector<SmartReference<Layer>>& p_list, const Layer* p_layer) {
  for (size_t i = 0; i < p_list.size(); ++i)
    if (p_list[i].get() == p_layer) return int(i);
  return -1;
}

// ---- Methods ----

PyObject* addChild(PyObject* p_self, PyObject* p_args, bool p_mask) {
  // Shared by both add methods; p_mask picks the list that receives the child and the error text.
  // The catalogue turns the name into a tag, and the project creates the layer from it.
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  SmartReference<Layer> keep(layer);
  LayerProject* project = nullptr;
  if (!projectOf(p_self, *layer, project)) return nullptr;
  const char* text = nullptr;
  if (!PyArg_ParseTuple(p_args, p_mask ? "|s:addMaskChild" : "|s:addContentChild", &text)) return nullptr;
  const std::string wanted = lowered(text ? text : "");
  uint32_t tag = 0;
  for (const LayerTypeCategory& category : layerTypeCatalogue()) {
    for (const LayerTypeCategory::Entry& entry : category.entries) {
      // Entries with tag 0 are skipped, because 0 stands for not found here. The first match wins,
      // and the test of tag after this loop ends the outer one too.
      if (entry.tag && lowered(entry.name) == wanted) {
        tag = entry.tag;
        break;
      }
    }
    if (tag) break;
  }
  SmartReference<Layer> child = tag && project ? project->newEffectLayer(tag) : nullptr;
  if (!child) {
    raiseLogged(PyExc_RuntimeError, p_mask ? "Failed to create layer mask child." : "Failed to create layer color child.");
    return nullptr;
  }
  if (p_mask) layer->insertMask(child, nullptr);
  else layer->insertChild(child, nullptr);
  // The insert is judged by the parent link: if the layer did not take the child, the link does
  // not point to it, and the local reference lets the new layer go.
  if (child->parent != layer) {
    raiseLogged(PyExc_RuntimeError, p_mask ? "Failed to create layer mask child." : "Failed to create layer color child.");
    return nullptr;
  }
  child->inheritColorTag();
  project->dirty = true;
  return wrapLayer(child.get());
}

PyObject* addContentChild(PyObject* p_self, PyObject* p_args) { return addChild(p_self, p_args, false); }
PyObject* addMaskChild(PyObject* p_self, PyObject* p_args) { return addChild(p_self, p_args, true); }

// The project-map index of a method's text argument; -1 with the error raised.
int mapArgument(PyObject* p_value) {
  // A conversion error is replaced by a logged TypeError, and an unknown map name raises
  // ValueError. Callers need only test for a negative result, which they must do before using it
  // as an array index.
  std::string name;
  if (!attrToString(p_value, name)) {
    PyErr_Clear();
    raiseLogged(PyExc_TypeError, kConversion);
    return -1;
  }
  const int map = projectMapIndex(name);
  if (map < 0) raiseLogged(PyExc_ValueError, kBadMap);
  return map;
}

PyObject* getBlendMode(PyObject* p_self, PyObject* p_args) {
  PyObject* mapName = nullptr;
  if (!PyArg_ParseTuple(p_args, "O:getBlendMode", &mapName)) return nullptr;
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  const int map = mapArgument(mapName);
  if (map < 0) return nullptr;
  return pyFromString(blendModeName(layer->blendMode[map]));
}

PyObject* setBlendMode(PyObject* p_self, PyObject* p_args) {
  PyObject* mapName = nullptr;
  PyObject* modeName = nullptr;
  if (!PyArg_ParseTuple(p_args, "OO:setBlendMode", &mapName, &modeName)) return nullptr;
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  const int map = mapArgument(mapName);
  if (map < 0) return nullptr;
  std::string mode;
  if (!attrToString(modeName, mode)) {
    PyErr_Clear();
    raiseLogged(PyExc_TypeError, kConversion);
    return nullptr;
  }
  const std::string wanted = lowered(mode);
  // The position of the name is the stored value, so matching the third name stores 2. The layer
  // is unchanged when no name matches.
  for (int i = 0; i < kBlendModeCount; ++i) {
    if (lowered(blendModeName(i)) == wanted) {
      layer->blendMode[map] = i;
      Py_RETURN_NONE;
    }
  }
  raiseLogged(PyExc_ValueError, kBadMode);
  return nullptr;
}

PyObject* duplicate(PyObject* p_self, PyObject*) {
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  SmartReference<Layer> keep(layer);
  LayerProject* project = nullptr;
  if (!projectOf(p_self, *layer, project)) return nullptr;
  if (!project) Py_RETURN_NONE;
  SmartReference<Layer> copy = project->duplicateLayer(layer);
  if (!copy) Py_RETURN_NONE;
  return wrapLayer(copy.get());
}

PyObject* removeLayer(PyObject* p_self, PyObject*) {
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  SmartReference<Layer> keep(layer);
  LayerProject* project = nullptr;
  if (!projectOf(p_self, *layer, project)) return nullptr;
  // A layer without a project or a parent returns quietly, so a second remove() on the same object
  // does nothing.
  if (!project || !layer->parent) Py_RETURN_NONE;
  // The layer leaves whichever list of its parent holds it; the object keeps it.
  setPendingActionNameIfNone(layer->isMask() ? std::string("Delete Mask") : "Delete Layer (" + layer->name + ")");
  layer->parent->removeChild(layer);
  // The layer and any selected layer under it leave the selection, so Layer Settings lets them go.
  project->deselectDetached();
  project->dirty = true;
  Py_RETURN_NONE;
}

// Swaps the layer with a neighbour in its parent's content list. With three children, index 1 and
// step 1 swap with index 2, while index 2 and step 1 give 3 and change nothing. A layer held in
// the mask list is not found here, so nothing moves.
PyObject* move(PyObject* p_self, int p_step) {
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  Layer* parent = layer->parent;
  if (!parent) Py_RETURN_NONE;
  std::vector<SmartReference<Layer>> list = parent->children;
  const int at = indexIn(list, layer);
  const int to = at + p_step;
  if (at < 0 || list.size() < 2 || to < 0 || to >= int(list.size())) Py_RETURN_NONE;
  std::swap(list[size_t(at)], list[size_t(to)]);
  parent->children = list;
  Py_RETURN_NONE;
}

PyObject* moveUp(PyObject* p_self, PyObject*) { return move(p_self, -1); }
PyObject* moveDown(PyObject* p_self, PyObject*) { return move(p_self, 1); }

// A detached layer is in no stack, and a mask layer is in one by itself. For the rest the answer
// comes from the parent.
PyObject* isDescendantOfMask(PyObject* p_self, PyObject*) {
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  if (!layer->parent) Py_RETURN_FALSE;
  if (layer->isMask()) Py_RETURN_TRUE;
  return pyFromBool(layer->parent->isInMaskStack());
}

PyMethodDef kMethods[] = {
    {"addContentChild", &addContentChild, METH_VARARGS,
     "addContentChild(contentType: str) -> orvo.TextureProjectLayer\nAdds a new layer of the type (a name of "
     "getAllLayerTypes(), in any case) on top of this layer's content children."},
    {"addMaskChild", &addMaskChild, METH_VARARGS,
     "addMaskChild(maskType: str) -> orvo.TextureProjectLayer\nAdds a new layer of the type on top of this layer's "
     "mask stack."},
    {"getBlendMode", &getBlendMode, METH_VARARGS,
     "getBlendMode(projectMap: str)\nThe name of the blend mode for the project map."},
    {"setBlendMode", &setBlendMode, METH_VARARGS,
     "setBlendMode(projectMap: str, mode: str)\nSets the blend mode (a name, in any case) for the project map."},
    {"duplicate", &duplicate, METH_NOARGS,
     "duplicate() -> orvo.TextureProjectLayer\nA copy of the layer placed just below it; None outside a project."},
    {"remove", &removeLayer, METH_NOARGS, "remove()\nRemoves the layer from its project; the object keeps it."},
    {"moveUp", &moveUp, METH_NOARGS, "moveUp()\nSwaps the layer with the content layer before it."},
    {"moveDown", &moveDown, METH_NOARGS, "moveDown()\nSwaps the layer with the content layer after it."},
    {"isDescendantOfMask", &isDescendantOfMask, METH_NOARGS,
     "isDescendantOfMask()\nWhether the layer lies in a mask stack."},
    {nullptr, nullptr, 0, nullptr},
};

// T_OBJECT reads a null field as None instead of raising, and READONLY makes Python refuse
// assignment. The offset holds only for objects laid out as PyTextureProjectLayer, whose size
// fillTextureProjectLayerType sets as the basic size.
PyMemberDef kMembers[] = {
    {"maps", T_OBJECT, offsetof(PyTextureProjectLayer, maps), READONLY,
     "maps: orvo.TextureProjectLayerMaps\nThe per project map settings of the layer."},
    {nullptr, 0, 0, 0, nullptr},
};

// ---- Attributes ----

PyObject* getName(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  return layer ? pyFromString(layer->name) : nullptr;
}

int setName(PyObject* p_self, PyObject* p_value, void*) {
  std::string text;
  Layer* layer = layerOrRaise(p_self);
  if (!layer || !attrToString(p_value, text)) return -1;
  layer->name = text;
  return 0;
}

PyObject* getVisible(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  return layer ? pyFromBool(layer->visible) : nullptr;
}

int setVisible(PyObject* p_self, PyObject* p_value, void*) {
  bool value = false;
  Layer* layer = layerOrRaise(p_self);
  if (!layer || !attrToBool(p_value, value)) return -1;
  layer->visible = value;
  return 0;
}

PyObject* getOpacity(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  return layer ? pyFromFloat(layer->opacityMultiplier) : nullptr;
}

int setOpacity(PyObject* p_self, PyObject* p_value, void*) {
  float value = 0.0f;
  Layer* layer = layerOrRaise(p_self);
  if (!layer || !attrToFiniteFloat(p_value, value)) return -1;
  layer->opacityMultiplier = value;
  return 0;
}

PyObject* getMaskColor(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  const MaskBaseColor* base = maskBaseColorOf(layer->maskBaseEffect.get());
  return pyFromFloat(base ? base->maskValue() : 1.0f);
}

int setMaskColor(PyObject* p_self, PyObject* p_value, void*) {
  float value = 0.0f;
  Layer* layer = layerOrRaise(p_self);
  if (!layer || !attrToFiniteFloat(p_value, value)) return -1;
  // The value becomes a grey, with the same number in all three components. Without a mask base
  // there is nowhere to store it, and the assignment still succeeds.
  if (MaskBaseColor* base = maskBaseColorOf(layer->maskBaseEffect.get())) base->setColor(0, value, value, value);
  return 0;
}

PyObject* getUid(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  return layer ? PyLong_FromUnsignedLongLong(layer->uid) : nullptr;
}

int setUid(PyObject*, PyObject* p_value, void*) {
  // Deletion is ruled out first because PyLong_Check reads the object's type and cannot take a
  // null pointer. After that both branches fail: an int raises ValueError, another type TypeError.
  if (refuseDeletion(p_value)) return -1;
  if (PyLong_Check(p_value)) raiseLogged(PyExc_ValueError, "You cannot set a layer's uid.");
  else PyErr_SetString(PyExc_TypeError, "The attribute value must be an int");
  return -1;
}

PyObject* getActiveMaps(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  // A layer made after its project's maps were chosen still carries the bits of every map; only
  // the maps its project has (and Mask, which a mask layer works in) are the ones it works in.
  uint32_t maps = layer->channelMask;
  // With layer bits 1011 and project bits 0010, the project side becomes 0011 and so does the
  // result: maps 0 and 1 are listed and map 3 is dropped. A layer without a project lists its own
  // bits unfiltered.
  if (const LayerProject* project = layer->getProject()) maps &= project->channelMask | 1u;
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  for (int i = 0; i < kLayerChannels; ++i) {
    if (!(maps & (1u << i))) continue;
    PyObject* name = pyFromString(projectChannelName(i));
    if (!name || PyList_Append(list, name) < 0) {
      Py_XDECREF(name);
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_Append takes a reference of its own, unlike PyList_SET_ITEM, so this one has to be
    // released on success as well as on failure.
    Py_DECREF(name);
  }
  return list;
}

// Replaces the layer's map set with the maps named in the list. Anything but an exact list, such
// as a tuple, is ignored and the assignment reports success.
int setActiveMaps(PyObject* p_self, PyObject* p_value, void*) {
  if (refuseDeletion(p_value)) return -1;
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return -1;
  if (!PyList_CheckExact(p_value)) return 0;
  uint32_t mask = 0;
  bool refused = false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(p_value); ++i) {
    std::string name;
    if (!attrToString(PyList_GET_ITEM(p_value, i), name)) {
      // The exception is cleared so the remaining items can be converted. The failure is
      // remembered and raised as a TypeError at the end, after the valid names have been stored;
      // names matching no map are skipped without an error.
      PyErr_Clear();
      refused = true;
      continue;
    }
    const int map = projectMapIndex(name);
    if (map >= 0) mask |= 1u << map;
  }
  // The lower 24 bits, one for each project map name, are replaced and the bits above them are
  // kept: 0xff000003 with only map 2 named becomes 0xff000004.
  layer->channelMask = (layer->channelMask & ~0xffffffu) | mask;
  // The list names every channel the layer writes: none is held back for the project to give.
  layer->projectHeldChannels = 0;
  if (refused) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a string");
    return -1;
  }
  return 0;
}

PyObject* getParent(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  if (!layer) return nullptr;
  LayerProject* project = nullptr;
  if (!projectOf(p_self, *layer, project)) return nullptr;
  Layer* parent = layer->parent;
  // The project's root layer is not handed to plugins: layers directly under it report None, as
  // does a layer with no project.
  if (!project || !parent || parent == project->root.get()) Py_RETURN_NONE;
  return wrapRelated(parent, p_self);
}

// Raises the given text for an assignment, or a TypeError for a deletion, and returns -1 either
// way so that a setter can return the result directly.
int refuseTree(PyObject* p_value, const char* p_text) {
  if (refuseDeletion(p_value)) return -1;
  raiseLogged(PyExc_ValueError, p_text);
  return -1;
}

int setParent(PyObject*, PyObject* p_value, void*) {
  return refuseTree(p_value, "You cannot set a layer's parent. Use addContent/MaskChild(effect: str) instead.");
}

PyObject* getContentChildren(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  return layer ? layerListOrNone(layer->children, p_self) : nullptr;
}

int setContentChildren(PyObject*, PyObject* p_value, void*) {
  return refuseTree(p_value,
                    "You cannot set a layers content children. Use addContent/MaskChild(effect: str) instead.");
}

PyObject* getMaskChildren(PyObject* p_self, void*) {
  Layer* layer = layerOrRaise(p_self);
  return layer ? layerListOrNone(layer->masks, p_self) : nullptr;
}

int setMaskChildren(PyObject*, PyObject* p_value, void*) {
  return refuseTree(p_value, "You cannot set a layers mask children. Use addContent/MaskChild(effect: str) instead.");
}

// The read-only attributes have setters as well, so that assigning to them raises the explanatory
// errors above instead of Python's generic AttributeError.
PyGetSetDef kAttributes[] = {
    {"name", &getName, &setName, "name: str\nThe layer's name.", nullptr},
    {"visible", &getVisible, &setVisible, "visible: bool\nWhether the layer is shown.", nullptr},
    {"opacity", &getOpacity, &setOpacity, "opacity: float\nThe layer's opacity (stored unclamped).", nullptr},
    {"maskColor", &getMaskColor, &setMaskColor,
     "maskColor: float\nThe base value of the layer's mask stack; 1.0 for a layer without masks.", nullptr},
    {"uid", &getUid, &setUid, "uid: int\nThe layer's unique id (read only).", nullptr},
    {"activeProjectMaps", &getActiveMaps, &setActiveMaps,
     "activeProjectMaps: List[str]\nThe project maps the layer works in.", nullptr},
    {"parent", &getParent, &setParent,
     "parent: orvo.TextureProjectLayer\nThe group holding the layer; None at the top of the project.", nullptr},
    {"contentChildren", &getContentChildren, &setContentChildren,
     "contentChildren: List[orvo.TextureProjectLayer]\nThe content children in order; None without any.", nullptr},
    {"maskChildren", &getMaskChildren, &setMaskChildren,
     "maskChildren: List[orvo.TextureProjectLayer]\nThe mask layers in order; None without any.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// ---- The record ----

PyObject* refuseLayerConstruction(PyTypeObject*, PyObject*, PyObject*) {
  // wrapLayer allocates through tp_alloc, which does not go through tp_new, so this refusal meets
  // calls of the type from Python and not the wrapping done here.
  raiseLogged(PyExc_Exception,
              "This class cannot be constructed, it can only be created by orvo.TextureProjectObject.addLayer(type: "
              "str), orvo.TextureProjectLayer.add{Color/Mask}Child(type: str), or "
              "orvo.TextureProjectObject.getAllLayers().");
  return nullptr;
}

// The parameters must be called visit and arg, because the Py_VISIT macro uses those names; it
// also returns from the function on a nonzero result. An instance of a heap type owns a reference
// to its type, so that is visited too. The layer is not a Python object.
int layerObjectTraverse(PyObject* p_self, visitproc visit, void* arg) {
  PyTextureProjectLayer* record = recordOf(p_self);
  if (Py_TYPE(p_self)->tp_flags & Py_TPFLAGS_HEAPTYPE) Py_VISIT(Py_TYPE(p_self));
  Py_VISIT(record->maps);
  Py_VISIT(record->project);
  return 0;
}

// Breaks reference cycles for the collector and is reused by the destructor. Py_CLEAR sets a field
// to null before releasing the old value, so code run by that release does not find a dangling
// pointer. The layer reference is kept until destruction.
int layerObjectClear(PyObject* p_self) {
  PyTextureProjectLayer* record = recordOf(p_self);
  Py_CLEAR(record->maps);
  Py_CLEAR(record->project);
  return 0;
}

// Untracking comes first so that the collector does not visit a record being taken apart. The type
// is saved before the memory is freed and released last, because its tp_free and tp_flags are
// still needed.
void layerObjectDealloc(PyObject* p_self) {
  PyTypeObject* type = Py_TYPE(p_self);
  PyObject_GC_UnTrack(p_self);
  layerObjectClear(p_self);
  PyTextureProjectLayer* record = recordOf(p_self);
  if (record->layer) record->layer->dropReference();
  record->layer = nullptr;
  type->tp_free(p_self);
  if (type->tp_flags & Py_TPFLAGS_HEAPTYPE) Py_DECREF(type);
}

Layer* layerOfObject(PyObject* p_layerObject) {
  return p_layerObject ? recordOf(p_layerObject)->layer : nullptr;
}

// False when the layer's content effect is gone or has been replaced since wrapping, as its uid no
// longer matches the one wrapLayer recorded.
bool layerKeepsEffect(const PyTextureProjectLayer& p_object) {
  const Layer* layer = p_object.layer;
  return layer && layer->contentEffect && layer->contentEffect->uid == p_object.effectUid;
}

// Builds the layer's type, allocates an instance, fills its record and publishes the type on the
// module; the caller receives a new reference. Failure paths release what was obtained so far, and
// releasing the object runs layerObjectDealloc, which drops the layer reference.
PyObject* wrapLayer(Layer* p_layer) {
  if (!p_layer) Py_RETURN_NONE;
  SmartReference<Layer> keep(p_layer);
  PyTypeObject* type = buildLayerType(p_layer);
  if (!type) return nullptr;
  PyObject* object = type->tp_alloc(type, 0);
  if (!object) {
    Py_DECREF(type);
    return nullptr;
  }
  // The instance starts zero-filled, so if a later step fails, the destructor finds null in the
  // fields that were not set yet.
  PyTextureProjectLayer* record = recordOf(object);
  p_layer->addReference();
  record->layer = p_layer;
  record->effectUid = p_layer->contentEffect ? p_layer->contentEffect->uid : 0;
  // The project field stays null when the owner is not in the current scene. projectOf then has
  // nothing to check, unless wrapRelated fills the field from the object this layer was reached
  // through.
  if (SceneObject* owner = ownerObjectOf(p_layer->getProject())) {
    record->project = wrapSceneObject(owner);
    if (!record->project) {
      Py_DECREF(object);
      Py_DECREF(type);
      return nullptr;
    }
  }
  if (!buildLayerMaps(object)) {
    Py_DECREF(object);
    Py_DECREF(type);
    return nullptr;
  }
  // The module attribute named by the type's full name is the type of the layer wrapped last.
  PyObject* moduleName = PyUnicode_FromString("orvo");
  // PyImport_GetModule looks among the modules already loaded and does not import. Publishing is
  // optional: without the module, or when the assignment fails, the layer object is still
  // returned.
  PyObject* module = moduleName ? PyImport_GetModule(moduleName) : nullptr;
  Py_XDECREF(moduleName);
  if (module) {
    if (PyObject_SetAttrString(module, type->tp_name, reinterpret_cast<PyObject*>(type)) != 0) PyErr_Clear();
    Py_DECREF(module);
  }
  // The instance holds its own reference to its heap type, so the one from buildLayerType can go.
  Py_DECREF(type);
  return object;
}

// The GC flag, the traverse and clear functions and PyObject_GC_Del belong together: a collected
// object is allocated with a hidden header in front, which the matching free function accounts
// for. These slots have to be set before PyType_Ready.
void fillTextureProjectLayerType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyTextureProjectLayer);
  r_type.tp_flags |= Py_TPFLAGS_HAVE_GC;
  r_type.tp_free = &PyObject_GC_Del;
  r_type.tp_dealloc = &layerObjectDealloc;
  r_type.tp_traverse = &layerObjectTraverse;
  r_type.tp_clear = &layerObjectClear;
  r_type.tp_new = &refuseLayerConstruction;
  r_type.tp_methods = kMethods;
  r_type.tp_members = kMembers;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
