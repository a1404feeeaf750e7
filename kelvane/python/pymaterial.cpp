// orvo.Material and orvo.MaterialSubroutine: materials found by name in the resource cache,
// their sixteen shading slots, renaming, duplicating, exporting and destroying them, and the
// fields of one subroutine by name.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "anim/animatedpropertyset.h"
#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "core/log.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/materialpalette.h"
#include "editor/materialpreviewer.h"
#include "editor/materialwindow.h"
#include "image/image.h"
#include "editor/propertycurveeditor.h"
#include "gui/windowregistry.h"
#include "material/materialanimator.h"
#include "material/materialcreate.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfield.h"
#include "material/matfieldtexture.h"
#include "material/materialevents.h"
#include "material/srcustom.h"
#include "material/subroutineslots.h"
#include "python/orvomodule.h"
#include "python/pysceneobject.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pymaterialwindow.h"
#include "python/pyscenetypes.h"
#include "python/wrappers.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Lets scripts create, look up, edit, assign, render and delete materials, and read or write the
// fields of the subroutines in their slots. Most material methods start at lookupMaterial, which
// finds the material in the resource cache by the name the wrapper holds, so a released material
// is reported as invalid instead of being used. Slot attributes and slot words both come down to
// an index from 0 to 15, which is what the material itself takes. Edits that the Materials window
// shows are followed by a palette refresh when there is a palette, and creating, grouping and
// deleting have another route when there is no window. Subroutine wrappers hold their subroutine
// directly and reach its fields by name.
constexpr int32_t kSlots = 16;
// The position in this list is the slot number, so the order must stay in step with the word list
// in slotOfWord. Python compares attribute names by case: clearCoatReflection and
// clearcoatReflectivity have to be written exactly as they are here.
const char* const kSlotAttributes[kSlots] = {
    "displacement", "surface",   "albedo",         "diffusion",  "transmission",
    "reflection",   "microsurface", "reflectivity", "clearCoatReflection", "clearCoatMicrosurface",
    "clearcoatReflectivity", "emission", "occlusion", "transparency", "extra", "texture"};

// The slot named by a slot word (compared lower-cased); -1 for none.
int32_t slotOfWord(std::string p_word) {
  // These words differ from the attribute names: the clear coat words contain a space, and the
  // last slot is "merge". "Clearcoat Reflection" is lower-cased and gives 8, while
  // "clearCoatReflection" has no space and gives -1.
  static const char* const words[kSlots] = {
      "displacement", "surface",   "albedo",       "diffusion",           "transmission", "reflection",
      "microsurface", "reflectivity", "clearcoat reflection", "clearcoat microsurface", "clearcoat reflectivity",
      "emission",     "occlusion", "transparency", "extra",               "merge"};
  // The cast matters for bytes above 0x7f: where char is signed they would be negative, and
  // std::tolower is undefined for such values.
  for (char& c : p_word) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The two aliases return fixed indexes, 11 for "emission" and 15 for "merge", and must be
  // changed with the list if its order changes.
  if (p_word == "emissive") return 11;
  if (p_word == "texture") return 15;
  for (int32_t i = 0; i < kSlots; ++i)
    if (p_word == words[i]) return i;
  return -1;
}

// The cache keeps other kinds of resource under names too, so the type code is checked before the
// cast. A texture with this name gives nullptr, just like an unused name.
MaterialResource* materialNamed(const std::string& p_name) {
  Resource* found = findResource(p_name.c_str());
  return found && found->typeCode() == RESOURCE_MATERIAL ? static_cast<MaterialResource*>(found) : nullptr;
}

// The methods' lookup: ValueError "invalid material" (logged) when the name finds none.
bool lookupMaterial(PyObject* p_self, MaterialResource*& r_material) {
  auto* wrapper = reinterpret_cast<PyMaterialWrapper*>(p_self);
  // Both the alive flag and the name pointer are tested before the name is read. The material is
  // looked up again on each call, so a result from an earlier call is never reused.
  r_material = wrapper->alive && wrapper->name ? materialNamed(*wrapper->name) : nullptr;
  if (!r_material) {
    raiseLogged(PyExc_ValueError, "invalid material");
    return false;
  }
  return true;
}

// A name becomes a file name on export and in packs: separators, "..", control characters
// and the reserved leading "_" are refused, as is the empty name.
bool validMaterialName(const std::string& p_name) {
  // A name of blanks only shows as no name under the swatch, so it counts as empty.
  if (p_name.find_first_not_of(' ') == std::string::npos || p_name[0] == '_' ||
      p_name.find("..") != std::string::npos)
    return false;
  // The cast keeps UTF-8 names usable: where char is signed, the bytes of an accented letter would
  // be negative and count as below 0x20.
  for (char c : p_name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

// "p_stem N" with the smallest N from 1 up that no cache entry uses.
std::string freeName(const std::string& p_stem, bool p_parentheses) {
  // With "Material 1" taken, the stem "Material " gives "Material 2"; with parentheses, the stem
  // "Steel" gives "Steel (1)". Any kind of resource blocks a name. Nothing is reserved here, so
  // the caller has to register the name before another search runs.
  for (uint32_t n = 1;; ++n) {
    const std::string name = p_parentheses ? p_stem + " (" + std::to_string(n) + ")" : p_stem + std::to_string(n);
    if (!findResource(name.c_str())) return name;
  }
}

// Copies the fields of p_from that p_to has under the same name and kind.
void copyFieldValues(const MaterialSubroutine& p_from, MaterialSubroutine& r_to) {
  // Fields that the target lacks, or has under another kind, are skipped, and the target's other
  // fields keep their values. This lets values pass between subroutines without both having the
  // same fields.
  for (const SmartReference<MatField>& source : p_from.fields()) {
    SmartReference<MatField> target = r_to.findField(source->getName().c_str());
    if (target && target->getTypeCode() == source->getTypeCode()) target->copyFrom(*source);
  }
}

// ---- orvo.Material ----

PyObject* materialNew(PyTypeObject*, PyObject* p_args, PyObject* p_keywords) {
  static const char* keywords[] = {"name", "filepath", nullptr};
  const char* name = "";
  const char* filepath = "";
  // Both arguments are optional, and one that is left out keeps its empty default, which the code
  // below reads as "choose a name" and "no file".
  if (!PyArg_ParseTupleAndKeywords(p_args, p_keywords, "|ss", const_cast<char**>(keywords), &name, &filepath))
    return nullptr;
  std::string chosen = name;
  // An empty name is not looked up, since it only asks for a generated one. A resource of any kind
  // with the given name is enough to refuse it.
  if (!chosen.empty() && findResource(chosen.c_str())) {
    raiseLogged(PyExc_NameError,
                "Couldn't create Material, a Material with the same name already exists. Use orvo.findMaterial, to get "
                "Existing Materials.");
    return nullptr;
  }
  // The generated name goes through the same validation as a given one. The trailing space in the
  // stem separates the word from the number.
  if (chosen.empty()) chosen = freeName("Material ", false);
  if (!validMaterialName(chosen)) {
    raiseLogged(PyExc_NameError, "Invalid Material Name");
    return nullptr;
  }
  SmartReference<MaterialResource> made;
  if (*filepath) {
    // The Materials window's palette imports every material file kind it knows; without the
    // window (tools) the file is read as a material file and registered under the name.
    const std::string path = absoluteFromWorkingFolder(filepath);
    // Both routes take the name chosen above, not one from the file, so the caller finds the
    // material under the name it asked for.
    if (MaterialPalette* palette = pythonMaterialPalette()) {
      made = palette->importMaterial(path.c_str(), chosen.c_str());
    } else {
      made = loadMaterial(chosen.c_str(), path.c_str(), false);
      if (made) registerResource(made.get(), chosen.c_str());
    }
    if (!made) {
      raiseLogged(PyExc_FileNotFoundError, "Couldn't import Material");
      return nullptr;
    }
  } else {
    made = createMaterial(chosen.c_str(), nullptr, true);
    if (!made) {
      raiseLogged(PyExc_RuntimeError, "Couldn't create Material");
      return nullptr;
    }
  }
  // The local reference ends with this function; after that the methods reach the material through
  // its name in the cache.
  return wrapMaterial(made.get());
}

// Reads the name kept in the wrapper without a cache lookup, so it still answers after the
// material is gone.
PyObject* getName(PyObject* p_self, void*) {
  auto* wrapper = reinterpret_cast<PyMaterialWrapper*>(p_self);
  return pyFromString(wrapper->name ? *wrapper->name : std::string());
}

int setName(PyObject* p_self, PyObject* p_value, void*) {
  std::string text;
  MaterialResource* material = nullptr;
  // The value is converted before the material is looked up, so a value that is not text is
  // reported even when the material no longer exists.
  if (!attrToString(p_value, text) || !lookupMaterial(p_self, material)) return -1;
  if (!validMaterialName(text)) {
    raiseLogged(PyExc_NameError, "Invalid Material Name");
    return -1;
  }
  auto* wrapper = reinterpret_cast<PyMaterialWrapper*>(p_self);
  // This has to come before the cache check: the material's own entry would be found there, and
  // setting an unchanged name would be refused.
  if (text == *wrapper->name) return 0;
  // The cache keeps one entry per name: another material's name is refused rather than
  // leaving one of the two outside the cache.
  if (findResource(text.c_str())) {
    raiseLogged(PyExc_NameError, "Invalid Material Name");
    return -1;
  }
  // The cache may hold the last reference to the material. This one keeps it alive between leaving
  // the cache under the old name and entering it under the new one.
  SmartReference<MaterialResource> keep(material);
  // Copied now because the wrapper's name is overwritten below, and the event still needs the old
  // one.
  const std::string oldName = *wrapper->name;
  releaseResource(material);
  registerResource(material, text.c_str());
  *wrapper->name = text;
  if (MaterialPalette* palette = pythonMaterialPalette()) {
    // Palette entries carry a name of their own beside the material, so each entry for this
    // material is updated before the palette is rebuilt.
    for (const SmartReference<MaterialPalette::MaterialRef>& entry : palette->materials)
      if (entry->material.get() == material) entry->name = text;
    palette->rebuild();
  }
  // Texture projects keep their linked materials by name: they follow the rename as they do a
  // rename in the palette.
  SmartReference<EventMaterialChange> event = makeReference<EventMaterialChange>(material);
  event->nameChanged = true;
  event->oldName = oldName;
  // Posted last, when the cache, the wrapper and the palette already hold the new name, so a
  // listener that looks the material up finds it.
  postEvent(std::move(event));
  return 0;
}

// Serves all sixteen slot attributes. The closure is not an address but the slot number itself,
// stored in the pointer by fillMaterialType.
PyObject* getSlot(PyObject* p_self, void* p_closure) {
  MaterialResource* material = nullptr;
  if (!attrToMaterial(p_self, material)) return nullptr;
  SmartReference<MaterialSubroutine> sub = material->getSubroutine(int32_t(reinterpret_cast<intptr_t>(p_closure)));
  return wrapSubroutine(sub.get());
}

// Assigning a subroutine copies it and never shares it: the given one stays where it is, and later
// edits to it do not reach this material.
int setSlot(PyObject* p_self, PyObject* p_value, void* p_closure) {
  const int32_t slot = int32_t(reinterpret_cast<intptr_t>(p_closure));
  // Python calls the setter with a null value for a del statement, so this check must come before
  // the value is used.
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return -1;
  }
  if (!PyObject_TypeCheck(p_value, orvoType(T_MaterialSubroutine))) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a MaterialSubroutine");
    return -1;
  }
  auto* given = reinterpret_cast<PySubroutineWrapper*>(p_value);
  if (!given->alive || !given->subroutine) {
    PyErr_SetString(PyExc_TypeError, "The MaterialSubroutine doesn't exist anymore");
    return -1;
  }
  MaterialResource* material = nullptr;
  if (!attrToMaterial(p_self, material)) return -1;
  MaterialSubroutine& source = *given->subroutine;
  SmartReference<MaterialSubroutine> current = material->getSubroutine(slot);
  // With the same class already in the slot, the values are copied into the existing subroutine,
  // which keeps its identity, so wrappers that hold it stay connected to the slot. Assigning a
  // slot's subroutine to itself copies nothing.
  if (current && current->getClassName() == source.getClassName()) {
    if (current.get() != &source) copyFieldValues(source, *current);
  } else {
    SubroutinePlacement placement{material, slot};
    // A different class needs a new subroutine, made for this material and slot. It is filled
    // before it is placed, so the slot never shows it with default values, and a failure here
    // leaves the old one in the slot.
    SmartReference<MaterialSubroutine> made = createSubroutineByClassName(placement, source.getClassName().c_str());
    if (!made) {
      PyErr_SetString(PyExc_TypeError, "The MaterialSubroutine doesn't exist anymore");
      return -1;
    }
    copyFieldValues(source, *made);
    material->placeSubroutine(slot, made);
  }
  // Needed after both branches, as copied values and a replaced subroutine can each change the
  // shader.
  material->compileShaders(0, false);
  return 0;
}

// Raises the IndexError itself, so callers only need to return. They call it last in their
// condition, after parsing and the material lookup, so at most one of these errors is raised.
bool slotArgument(const char* p_word, int32_t& r_slot) {
  r_slot = slotOfWord(p_word);
  if (r_slot >= 0) return true;
  PyErr_SetString(PyExc_IndexError, "Unknown subroutine, name must be valid subroutine name in UI.");
  return false;
}

PyObject* getSubroutine(PyObject* p_self, PyObject* p_args) {
  const char* word = nullptr;
  MaterialResource* material = nullptr;
  int32_t slot = 0;
  // The order of the conditions matters: the word is null until parsing succeeds, and the short
  // circuit keeps slotArgument from reading it before then.
  if (!PyArg_ParseTuple(p_args, "s", &word) || !lookupMaterial(p_self, material) || !slotArgument(word, slot))
    return nullptr;
  return wrapSubroutine(material->getSubroutine(slot).get());
}

PyObject* setSubroutine(PyObject* p_self, PyObject* p_args) {
  const char* word = nullptr;
  const char* shader = nullptr;
  MaterialResource* material = nullptr;
  int32_t slot = 0;
  if (!PyArg_ParseTuple(p_args, "ss", &word, &shader) || !lookupMaterial(p_self, material) ||
      !slotArgument(word, slot))
    return nullptr;
  bool changed = false;
  // The call reports through the flag whether the slot changed. A shader name that changes nothing
  // raises no error here, and the method still returns None.
  material->setSubroutine(shader, slot, changed, true);
  if (MaterialPalette* palette = pythonMaterialPalette())
    if (changed && palette->getSelectedMaterial().get() == material) palette->showSelection();
  Py_RETURN_NONE;
}

PyObject* duplicate(PyObject* p_self, PyObject* p_args) {
  const char* name = "";
  MaterialResource* material = nullptr;
  if (!PyArg_ParseTuple(p_args, "|s", &name) || !lookupMaterial(p_self, material)) return nullptr;
  setPendingActionNameIfNone(std::string("Duplicate Material (") + (material->name() ? material->name() : "") + ")");
  // The copy is made by writing the material as text and creating a new material from that text,
  // so what it inherits is what the text holds. The group is set separately below.
  const std::string text = material->toString();
  std::string chosen = name;
  // Without a name, a copy of "Steel" becomes "Steel (1)", or "Steel (2)" when that one exists.
  if (chosen.empty()) chosen = freeName(material->name() ? material->name() : "Material", true);
  SmartReference<MaterialResource> copy;
  // A bad name, a taken name and a failed creation all leave the copy null and end in the same
  // exception.
  if (validMaterialName(chosen) && !findResource(chosen.c_str())) copy = createMaterial(chosen.c_str(), text.c_str(), true);
  if (!copy) {
    raiseLogged(PyExc_Exception, "Unable to duplicate Material");
    return nullptr;
  }
  copy->setMaterialGroup(material->getMaterialGroup());
  if (MaterialPalette* palette = pythonMaterialPalette()) palette->rebuild();
  return wrapMaterial(copy.get());
}

PyObject* destroyMaterial(PyObject* p_self, PyObject*) {
  MaterialResource* material = nullptr;
  if (!lookupMaterial(p_self, material)) return nullptr;
  // The palette's delete: one undo step, and sub-meshes that used the material take the default
  // one, so that what the scene shows is what it saves.
  SmartReference<MaterialResource> held(material);
  // The extra reference taken above keeps the material readable after the palette has deleted it,
  // because its name is still needed in the next check.
  if (MaterialPalette* palette = pythonMaterialPalette()) palette->deleteMaterial(held);
  // True when there is no palette or the palette left the material in the cache. The pointer is
  // compared because another resource could be stored under the name. After a complete palette
  // delete this is false and the work is not done twice.
  if (material->name() && findResource(material->name()) == material) {
    // The label is built before the release, while the material is still registered under its
    // name.
    setPendingActionNameIfNone(std::string("Delete Material (") + material->name() + ")");
    material->setMaterialGroup(nullptr);
    releaseResource(material);
    // Runs after the release, so the material is already out of the cache when the scene replaces
    // what it lost. The wrapper is not changed; its later calls fail in lookupMaterial once the
    // name finds no material.
    if (Scene* scene = pythonCurrentScene()) reassignRemovedMaterials(*scene);
  }
  Py_RETURN_NONE;
}

// Written beside the target and renamed over it; a failed write keeps the older file and raises.
PyObject* exportFile(PyObject* p_self, PyObject* p_args) {
  const char* path = nullptr;
  MaterialResource* material = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &path) || !lookupMaterial(p_self, material)) return nullptr;
  if (!*path) {
    raiseLogged(PyExc_TypeError, "Path must not be empty");
    return nullptr;
  }
  const std::string target = absoluteFromWorkingFolder(path);
  if (!exportMaterialFile(*material, target.c_str())) {
    // The message holds the resolved path, so a script that passed a relative one can see where
    // the write was tried.
    raiseLogged(PyExc_OSError, ("Unable to export the material to " + target).c_str());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* getGroup(PyObject* p_self, PyObject*) {
  MaterialResource* material = nullptr;
  if (!lookupMaterial(p_self, material)) return nullptr;
  MaterialGroup* group = material->getMaterialGroup();
  // A material without a group reads as an empty text, which setGroup accepts as "no group", so a
  // value read here can be passed back to it.
  return pyFromString(group ? group->name : std::string());
}

// The scene's group of that name joins the list when there is none yet.
PyObject* setGroup(PyObject* p_self, PyObject* p_args) {
  const char* name = nullptr;
  MaterialResource* material = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &name) || !lookupMaterial(p_self, material)) return nullptr;
  // Leaving a group needs no scene, so this case is finished before the scene is asked for.
  if (!*name) {
    material->setMaterialGroup(nullptr);
    if (MaterialPalette* palette = pythonMaterialPalette()) palette->rebuild();
    Py_RETURN_NONE;
  }
  Scene* scene = pythonCurrentScene();
  if (!scene) {
    raiseLogged(PyExc_RuntimeError, "There is no scene to add the group to");
    return nullptr;
  }
  SmartReference<MaterialGroup> group;
  // The loop does not stop at the first match: if two groups share the name, the later one in the
  // list is used.
  for (const SmartReference<MaterialGroup>& candidate : scene->materialGroups)
    if (candidate && candidate->name == name) group = candidate;
  if (!group) {
    // The Materials window's add-group command, which leaves the palette's selected material
    // where it is: only the material named here changes group. Without the window the group
    // joins the scene's list directly under the same undo label.
    if (MaterialWindow* window = pythonMaterialWindow()) {
      group = SmartReference<MaterialGroup>(window->addMaterialGroup(name, false));
    } else {
      group = SmartReference<MaterialGroup>(new MaterialGroup(name));
      scene->materialGroups.push_back(group);
      setPendingActionNameIfNone("Add Material Group");
    }
  }
  // Reached with either an existing or a newly added group, so asking twice for the same new name
  // puts both materials into one group.
  material->setMaterialGroup(group.get());
  if (MaterialPalette* palette = pythonMaterialPalette()) palette->rebuild();
  Py_RETURN_NONE;
}

void assignBelow(SceneObject& r_object, MaterialResource* p_material, bool p_children) {
  // The type code makes the cast below valid. Other objects take no material themselves but are
  // still walked for sub-meshes beneath them; with p_children false, such an object changes
  // nothing.
  if (r_object.getTypeCode() == fourCC("SMHO")) {
    static_cast<SubMeshSceneObject&>(r_object).setMaterial(SmartReference<MaterialResource>(p_material));
    postMaterialAssigned(p_material, &r_object);
  }
  if (!p_children) return;
  // The walk goes over a list of its own with references, so the children stay alive and the list
  // stays fixed while materials are set and events are posted.
  const std::vector<SmartReference<SceneObject>> children = r_object.getChildren();
  for (const SmartReference<SceneObject>& child : children)
    if (child) assignBelow(*child, p_material, true);
}

PyObject* assign(PyObject* p_self, PyObject* p_args) {
  PyObject* target = nullptr;
  // A borrowed reference used as the default, so nothing has to be released, whether or not the
  // argument is given.
  PyObject* children = Py_True;
  if (!PyArg_ParseTuple(p_args, "O|O", &target, &children)) return nullptr;
  MaterialResource* material = nullptr;
  SceneObject* object = nullptr;
  if (!attrToMaterial(p_self, material) || !attrToSceneObject(target, object)) return nullptr;
  // Any Python object is accepted here, and -1 means that its truth test raised. This is settled
  // before the first assignment, so such an error leaves the scene untouched.
  const int includeChildren = PyObject_IsTrue(children);
  if (includeChildren < 0) return nullptr;
  assignBelow(*object, material, includeChildren != 0);
  Py_RETURN_NONE;
}

PyObject* getAssignedObjects(PyObject* p_self, PyObject*) {
  MaterialResource* material = nullptr;
  if (!lookupMaterial(p_self, material)) return nullptr;
  std::vector<SmartReference<SceneObject>> found;
  // Without a scene the result is an empty list, not an error. Only sub-mesh objects are
  // collected, which is what allows the cast in the loop.
  if (Scene* scene = pythonCurrentScene()) scene->collectObjectsOfType(found, fourCC("SMHO"));
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  for (const SmartReference<SceneObject>& object : found) {
    if (static_cast<SubMeshSceneObject*>(object.get())->getMaterial().get() != material) continue;
    PyObject* item = wrapSceneObject(object.get());
    // PyList_Append takes a reference of its own, so the item is released after success as well as
    // after failure. It may be null on the failure path, hence Py_XDECREF there.
    if (!item || PyList_Append(list, item) < 0) {
      Py_XDECREF(item);
      Py_DECREF(list);
      return nullptr;
    }
    Py_DECREF(item);
  }
  return list;
}

// The position of "extra" in both slot lists; it has to move with them.
constexpr int32_t kExtraSlot = 14;

PyObject* setCustomShader(PyObject* p_self, PyObject* p_args) {
  const char* file = nullptr;
  MaterialResource* material = nullptr;
  if (!PyArg_ParseTuple(p_args, "s", &file) || !lookupMaterial(p_self, material)) return nullptr;
  bool changed = false;
  // An empty file name clears the slot by setting an empty shader name, and returns before the
  // compile below.
  if (!*file) {
    material->setSubroutine("", kExtraSlot, changed, true);
    Py_RETURN_NONE;
  }
  // The slot is set by shader name, "Custom", but checked below by class name, "SRCustom"; the two
  // are not interchangeable.
  material->setSubroutine("Custom", kExtraSlot, changed, false);
  SmartReference<MaterialSubroutine> sub = material->getSubroutine(kExtraSlot);
  // The class is checked because the cast does not check it. If the slot holds something else
  // after the call above, the file name is not stored.
  if (sub && sub->getClassName() == "SRCustom") {
    auto* custom = static_cast<SRCustom*>(sub.get());
    custom->setShaderFile(file);
    custom->reloadShader();
  }
  // Comes after the file is set and read, so the compile sees the new shader and not the one
  // before it.
  material->compileShaders(0, false);
  Py_RETURN_NONE;
}

PyObject* getCustomShader(PyObject* p_self, PyObject*) {
  MaterialResource* material = nullptr;
  if (!lookupMaterial(p_self, material)) return nullptr;
  SmartReference<MaterialSubroutine> sub = material->getSubroutine(kExtraSlot);
  // Any other subroutine in the slot, or none, reads as an empty text, the same value that clears
  // the slot in setCustomShader.
  if (sub && sub->getClassName() == "SRCustom") return pyFromString(static_cast<SRCustom*>(sub.get())->shaderFile());
  return pyFromString("");
}

// Keys every animated property of the material at the timeline's current frame; with a mode name
// the keys at that frame are selected in the Keyframes window's curve editor, and the material's
// keys there take that interpolation (the curve editor's selection holds objects' keys only).
PyObject* setKeyframe(PyObject* p_self, PyObject* p_args) {
  const char* lerp = "";
  MaterialResource* material = nullptr;
  if (!PyArg_ParseTuple(p_args, "|s", &lerp) || !lookupMaterial(p_self, material)) return nullptr;
  Scene* scene = pythonCurrentScene();
  // Without a scene there is no timeline, and frame 0 is used.
  const uint32_t frame = scene ? scene->timeline.frame : 0;
  MaterialAnimator* animator = material->getAnimator();
  // A material may have no animator, or an animator without a property set. No key is set then,
  // but selectNewKeys is still called, with a null set.
  AnimatedPropertySet* set = animator ? animator->getPropertySet() : nullptr;
  // The keys are set before the selection call, so that the keys at this frame exist when it looks
  // for them.
  if (set) set->setKeysAtFrame(frame, true);
  selectNewKeys(frame, lerp, set);
  Py_RETURN_NONE;
}

// The material on the previewer's ball into a new BGRA8 image; None when no render target can
// be made or the preview cannot be rendered at that size.
PyObject* renderPreview(PyObject* p_self, PyObject* p_args) {
  int width = 0, height = 0;
  MaterialResource* material = nullptr;
  if (!PyArg_ParseTuple(p_args, "ii", &width, &height) || !lookupMaterial(p_self, material)) return nullptr;
  // The texture description stores its sizes in 16 bits: 65536 would wrap to 0, so larger values
  // are turned away before the narrowing below. Sizes of zero or less, and a renderer that has not
  // been started, give None as well.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || !cpr::Render::isInitialized()) Py_RETURN_NONE;
  cpr::TextureDesc desc;
  desc.width = uint16_t(width);
  desc.height = uint16_t(height);
  desc.sRGB = 1;
  desc.renderTarget = 1;
  cpr::Texture texture;
  cpr::Output output;
  if (!texture.createWithData(desc, nullptr) || !output.createFromTexture(&texture, nullptr)) Py_RETURN_NONE;
  {
    // The previewer lives only in this block and is released before the pixels are read back; the
    // picture itself stays in the texture.
    SmartReference<MaterialPreviewer> previewer(new MaterialPreviewer());
    if (!previewer->render(SmartReference<MaterialResource>(material), &output, false)) {
      logError("Material.renderPreview - the preview cannot be rendered at %i x %i", width, height);
      Py_RETURN_NONE;
    }
  }
  ImageDesc imageDesc;
  imageDesc.width = desc.width;
  imageDesc.height = desc.height;
  // The image takes its format from the texture description, because the copy below moves the
  // pixels as they are and both sides must have the same layout.
  imageDesc.format = desc.format;
  ImageHandle image = createImage(imageDesc);
  // Without this check the copy would ask for the memory of a level that was never created.
  if (!hasLevels(image)) Py_RETURN_NONE;
  // The output is a local object. The previous one is put back after the copy, or the renderer
  // would go on pointing at an output destroyed when this function returns.
  cpr::Output* previous = cpr::Render::getOutput();
  cpr::Render::setOutput(&output);
  cpr::Render::copyOutputToMemory(image->level(0, 0).data, cpr::Rect{0, 0, int32_t(desc.width), int32_t(desc.height)}, 0);
  cpr::Render::setOutput(previous);
  return wrapImage(image.get());
}

// The flag decides what a function receives: METH_NOARGS passes null as the second argument, so a
// function that parses arguments must be listed with METH_VARARGS.
PyMethodDef kMaterialMethods[] = {
    {"getSubroutine", &getSubroutine, METH_VARARGS,
     "getSubroutine(subroutine: str) -> orvo.MaterialSubroutine\nThe subroutine of the slot named by a slot word."},
    {"setSubroutine", &setSubroutine, METH_VARARGS,
     "setSubroutine(subroutine: str, shader: str)\nPuts the subroutine with that shader name into the slot."},
    {"duplicate", &duplicate, METH_VARARGS, "duplicate(name: str = '') -> orvo.Material\nA copy of the material."},
    {"destroy", &destroyMaterial, METH_NOARGS, "destroy()\nDeletes the material."},
    {"exportFile", &exportFile, METH_VARARGS, "exportFile(path: str)\nWrites the material to a material file."},
    {"getGroup", &getGroup, METH_NOARGS, "getGroup() -> str\nThe material's group; '' for none."},
    {"setGroup", &setGroup, METH_VARARGS, "setGroup(name: str)\nMoves the material into a group; '' for none."},
    {"assign", &assign, METH_VARARGS,
     "assign(object: orvo.SceneObject, includeChildren: bool = True)\nGives sub-meshes the material."},
    {"getAssignedObjects", &getAssignedObjects, METH_NOARGS,
     "getAssignedObjects() -> List[orvo.SceneObject]\nThe sub-meshes using the material."},
    {"setCustomShader", &setCustomShader, METH_VARARGS, "setCustomShader(shaderFile: str)\nThe custom shader file."},
    {"getCustomShader", &getCustomShader, METH_NOARGS, "getCustomShader() -> str\nThe custom shader file."},
    {"renderPreview", &renderPreview, METH_VARARGS,
     "renderPreview(width: int, height: int) -> orvo.Image\nThe material rendered on the preview mesh."},
    {"setKeyframe", &setKeyframe, METH_VARARGS,
     "setKeyframe(lerp: str)\nKeys the material's animated properties at the timeline's current frame."},
    {nullptr, nullptr, 0, nullptr},
};

// Holds 18 rows: the name, sixteen slots and the null row that ends the table. It is static
// because the Python type keeps a pointer to it.
PyGetSetDef g_materialAttributes[kSlots + 2];

// ---- orvo.MaterialSubroutine ----

bool heldSubroutine(PyObject* p_self, MaterialSubroutine*& r_subroutine) {
  r_subroutine = reinterpret_cast<PySubroutineWrapper*>(p_self)->subroutine;
  if (r_subroutine) return true;
  raiseLogged(PyExc_ReferenceError, "MaterialSubroutine was null");
  return false;
}

// Raises a ReferenceError when the wrapper holds no subroutine and a NameError when the subroutine
// has no such field. The field comes back in a counted reference, so it stays alive while the
// caller works with it.
bool fieldArgument(PyObject* p_self, const char* p_name, SmartReference<MatField>& r_field) {
  MaterialSubroutine* sub = nullptr;
  if (!heldSubroutine(p_self, sub)) return false;
  r_field = sub->findField(p_name);
  if (r_field) return true;
  raiseLogged(PyExc_NameError, "MatField not found");
  return false;
}

PyObject* subroutineName(PyObject* p_self, void*) {
  // Reading the name does not go through heldSubroutine, so an empty wrapper gives an empty text
  // where the methods raise an error.
  MaterialSubroutine* sub = reinterpret_cast<PySubroutineWrapper*>(p_self)->subroutine;
  return pyFromString(sub ? sub->getDisplayName() : std::string());
}

int setSubroutineName(PyObject*, PyObject* p_value, void*) {
  std::string text;
  // Both ways out return -1: a value that fails the text conversion keeps that error, and a proper
  // text gets the message that the name is read-only.
  if (!attrToString(p_value, text)) return -1;
  raiseLogged(PyExc_ValueError, "MaterialSubroutine.name cannot be set.");
  return -1;
}

PyObject* getFieldNames(PyObject* p_self, PyObject*) {
  MaterialSubroutine* sub = nullptr;
  if (!heldSubroutine(p_self, sub)) return nullptr;
  // The list is made at its final size and filled by PyList_SET_ITEM, which takes over each new
  // reference. For that reason nothing is released in the loop, unlike in getAssignedObjects.
  PyObject* list = PyList_New(Py_ssize_t(sub->fields().size()));
  if (!list) {
    raiseLogged(PyExc_MemoryError, "Out of Memory");
    return nullptr;
  }
  for (size_t i = 0; i < sub->fields().size(); ++i)
    PyList_SET_ITEM(list, Py_ssize_t(i), pyFromString(sub->fields()[i]->getName()));
  return list;
}

PyObject* getField(PyObject* p_self, PyObject* p_args) {
  const char* name = nullptr;
  SmartReference<MatField> field;
  if (!PyArg_ParseTuple(p_args, "s", &name) || !fieldArgument(p_self, name, field)) return nullptr;
  // The type code picks the class for the cast, so each case must match the class that reports
  // that code. An enum reads as the index of its choice, not as its text.
  switch (field->getTypeCode()) {
    case MATFIELD_BOOL: return pyFromBool(*static_cast<MatFieldBool*>(field.get())->value());
    case MATFIELD_COLOR: return pyFromVec3(static_cast<MatFieldColor*>(field.get())->value());
    case MATFIELD_FLOAT: return pyFromFloat(*static_cast<MatFieldFloat*>(field.get())->value());
    case MATFIELD_INT: return pyFromInt(*static_cast<MatFieldInt*>(field.get())->value());
    case MATFIELD_ENUM: return pyFromInt(*static_cast<MatFieldEnum*>(field.get())->value());
    case MATFIELD_TEXTURE: return wrapTexture(static_cast<MatFieldTexture*>(field.get())->box().texture());
    default: raiseLogged(PyExc_Exception, "FieldType not supported"); return nullptr;
  }
}

PyObject* setField(PyObject* p_self, PyObject* p_args) {
  const char* name = nullptr;
  PyObject* value = nullptr;
  SmartReference<MatField> field;
  if (!PyArg_ParseTuple(p_args, "sO", &name, &value) || !fieldArgument(p_self, name, field)) return nullptr;
  // Each refused value returns from inside its case, so the palette refresh at the end runs only
  // after the field has been written.
  switch (field->getTypeCode()) {
    case MATFIELD_BOOL: {
      bool v = false;
      if (!attrToExactBool(value, v)) return nullptr;
      *static_cast<MatFieldBool*>(field.get())->value() = v;
      break;
    }
    case MATFIELD_COLOR: {
      // Converted into a local array first, so a list that fails halfway leaves the field's colour
      // whole.
      float rgb[3] = {};
      if (!attrToColor3(value, rgb)) {
        // Only a TypeError gets the clearer message; any other exception from the conversion
        // reaches the script unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
          PyErr_Clear();
          raiseLogged(PyExc_TypeError, "The attribute value must be a list of 3 floats");
        }
        return nullptr;
      }
      float* target = static_cast<MatFieldColor*>(field.get())->value();
      // A list of 1.5, -0.2 and 0.5 is stored as 1, 0 and 0.5. std::fmax returns the other operand
      // for a NaN, so a NaN becomes 0.
      for (int i = 0; i < 3; ++i) target[i] = std::fmin(std::fmax(rgb[i], 0.0f), 1.0f);
      break;
    }
    case MATFIELD_FLOAT: {
      float v = 0.0f;
      if (!attrToFiniteFloat(value, v)) return nullptr;
      *static_cast<MatFieldFloat*>(field.get())->value() = v;
      break;
    }
    case MATFIELD_INT:
    case MATFIELD_ENUM: {
      int32_t v = 0;
      if (!attrToInt(value, v)) return nullptr;
      if (field->getTypeCode() == MATFIELD_ENUM) {
        // An index outside the choices would select no choice: it is clamped into the list.
        const auto& choices = static_cast<MatFieldEnum*>(field.get())->choices();
        // With four choices the last index is 3, so 7 is stored as 3 and -1 as 0. An empty list of
        // choices gives 0 instead of -1. Plain int fields are stored without limits.
        const int32_t last = choices.empty() ? 0 : int32_t(choices.size()) - 1;
        *static_cast<MatFieldEnum*>(field.get())->value() = v < 0 ? 0 : v > last ? last : v;
      } else {
        *static_cast<MatFieldInt*>(field.get())->value() = v;
      }
      break;
    }
    case MATFIELD_TEXTURE: {
      TextureBoxState& box = static_cast<MatFieldTexture*>(field.get())->box();
      TextureResource* texture = nullptr;
      SmartReference<TextureResource> taken;
      // A Texture object is taken directly and a non-empty text is loaded as a file. Any other
      // value, such as None or an empty text, leaves the reference null, which empties the box.
      if (PyObject_TypeCheck(value, orvoType(T_Texture)) && attrToTexture(value, texture)) {
        taken = texture;
      } else if (PyUnicode_Check(value) && PyUnicode_GetLength(value) > 0) {
        std::string path;
        if (attrToString(value, path)) {
          const TextureResource* current = box.texture();
          cpr::TextureDesc desc;
          // The new file takes over the colour space setting and the lowest flag bit of the
          // texture it replaces, so that changing the file does not change how the slot reads it.
          // With no texture in the box, both are 0.
          desc.sRGB = current ? current->desc().sRGB : 0;
          const uint32_t flags = current && (current->flags() & 1u) ? 1u : 0u;
          taken = getTextureResource(absoluteFromWorkingFolder(path).c_str(), desc, flags, true);
        }
      }
      // A failed conversion above can leave an exception pending. Returning None with one still
      // set makes Python raise a SystemError, so it is dropped and the box is simply emptied.
      PyErr_Clear();
      box.setTexture(taken, false);
      break;
    }
    default: raiseLogged(PyExc_Exception, "FieldType not supported"); return nullptr;
  }
  // The palette shows the change: its swatches, and the panel when this is its material.
  if (MaterialPalette* palette = pythonMaterialPalette()) {
    palette->rebuild();
    const MaterialSubroutine* edited = reinterpret_cast<PySubroutineWrapper*>(p_self)->subroutine;
    // The subroutine does not tell which material it belongs to, so the selected material's slots
    // are compared by address. The panel is refreshed only on a match, and one match is enough.
    if (SmartReference<MaterialResource> selected = palette->getSelectedMaterial())
      for (int32_t slot = 0; slot < kSlots; ++slot)
        if (selected->getSubroutine(slot).get() == edited) {
          palette->showSelection();
          break;
        }
  }
  Py_RETURN_NONE;
}

PyMethodDef kSubroutineMethods[] = {
    {"getFieldNames", &getFieldNames, METH_NOARGS, "getFieldNames() -> List[str]\nThe names of the fields."},
    {"getField", &getField, METH_VARARGS,
     "getField(name: str) -> Union[None, int, float, str, orvo.Texture]\nThe value of the named field."},
    {"setField", &setField, METH_VARARGS,
     "setField(name: str, value: Union[int, float, str, orvo.Texture])\nStores a value into the named field."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kSubroutineAttributes[] = {
    {"name", &subroutineName, &setSubroutineName, "name: str\nThe subroutine's shader name.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The table is filled here because its slot rows come from kSlotAttributes. Row 0 is the name and
// slot i goes to row i + 1, so "emission", slot 11, is row 12 and carries 11 as its closure. It
// must be complete before PyType_Ready reads it.
void fillMaterialType(PyTypeObject& r_type) {
  g_materialAttributes[0] = {"name", &getName, &setName, "name: str\nThe material's name.", nullptr};
  for (int32_t i = 0; i < kSlots; ++i)
    g_materialAttributes[i + 1] = {kSlotAttributes[i], &getSlot, &setSlot, "orvo.MaterialSubroutine",
                                   reinterpret_cast<void*>(intptr_t(i))};
  g_materialAttributes[kSlots + 1] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  r_type.tp_new = &materialNew;
  r_type.tp_methods = kMaterialMethods;
  r_type.tp_getset = g_materialAttributes;
}

// Sets only methods and attributes and gives the type no constructor here; the wrappers handed out
// by this code come from wrapSubroutine.
void fillMaterialSubroutineType(PyTypeObject& r_type) {
  r_type.tp_methods = kSubroutineMethods;
  r_type.tp_getset = kSubroutineAttributes;
}

}  // namespace orvo
