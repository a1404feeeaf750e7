// orvo.BakerObject: the constructor, the output settings, texture sets, map handles, presets,
// texture-project links, the quick loader and the scripted bake. Attribute writes only store
// into the baker: no undo step, event or panel refresh.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/editor.h"
#include "bake/bakerequest.h"
#include "bake/bakerpass.h"
#include "bake/bakersceneobject.h"
#include "core/log.h"
#include "core/filesystem.h"
#include "core/path.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "core/smartreference.h"
#include "layers/paintersceneobject.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pybaker.h"
#include "python/pytextureproject.h"
#include "python/wrappers.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr const char* kBakerGone = "The Scene Object doesn't exist anymore";
constexpr const char* kBakerWrongObject = "The Scene Object doesn't exist or is of incorrect type";
constexpr const char* kNeedsTextureSets =
    "orvo.BakerObject.multipleTextureSets must be true before calling this function!";
constexpr const char* kSetIndexRange = "orvo.BakerObject texture set index out of range";
constexpr const char* kBakeFailed = "Bake failed - check output path to see if it's valid.";
constexpr const char* kSaveNeedsName = "orvo.BakerObject.savePreset requires a non-empty string argument.";
constexpr const char* kPresetMissing = "orvo.BakerOject.loadPreset could not find the preset passed to it.";
constexpr const char* kNoMap = "Map could not be found in BakerObject!";
constexpr const char* kLinkNeedsProject =
    "orvo.BakerObject.linkTextureProject(textureset, proj) requires a Texture Project as an argument.";
constexpr const char* kPresetExtension = ".qxbake";

// Null while there is no main editor; callers have to test the result before using it.
Scene* bakerScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// ---- Construction ----

PyObject* bakerNew(PyTypeObject*, PyObject*, PyObject*) {
  Scene* scene = bakerScene();
  // Tested before anything is created, so a refused call leaves no baker behind.
  if (!scene || !scene->root) {
    raiseLogged(PyExc_RuntimeError, "There is no scene to add the Object to");
    return nullptr;
  }
  // This reference keeps the baker alive until the function ends. After that the scene tree has to
  // hold it, since the wrapper returned to Python does not.
  SmartReference<BakerSceneObject> baker(new BakerSceneObject(scene));
  baker->name = "Bake Project";
  scene->root->addChild(SmartReference<SceneObject>(baker.get()), false);
  // The preset folder is made when missing; its "Default" preset, when readable, sets the maps.
  baker->loadDefaultPreset();
  return wrapSceneObject(baker.get());
}

// ---- Finding the baker ----

// The attribute path of kind C: the scene-object converter, then the type.
bool bakerOfAttribute(PyObject* p_self, BakerSceneObject*& r_baker) {
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_self, object)) return false;
  // The static_cast below checks nothing, so an object of another kind has to be turned away
  // first.
  if (object->getTypeCode() != fourCC("BAKO")) {
    raiseLogged(PyExc_ReferenceError, kBakerWrongObject);
    return false;
  }
  r_baker = static_cast<BakerSceneObject*>(object);
  return true;
}

// A null value means "del baker.outputPath" and the like; the conversions below then never see it.
bool refuseDeletion(PyObject* p_value) {
  if (p_value) return false;
  PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
  return true;
}

// ---- Attributes ----

enum BakerField : int {
  // The numbers travel as closures of the attribute rows. A new value needs its own case in
  // boolField or in the switches of getField and setField, because both treat whatever is left
  // over as the output height.
  F_OUTPUT_PATH,
  F_OUTPUT_BITS,
  F_OUTPUT_SAMPLES,
  F_EDGE_PADDING,
  F_EDGE_PADDING_SIZE,
  F_SINGLE_PSD,
  F_SOFTEN,
  F_HIDDEN_MESHES,
  F_IGNORE_TRANSFORMS,
  F_SMOOTH_CAGE,
  F_IGNORE_BACKFACES,
  F_FIX_MIRRORED,
  F_MULTIPLE_SETS,
  F_OUTPUT_WIDTH,
  F_OUTPUT_HEIGHT,
};

// The field number is the pointer value itself and is never dereferenced. F_OUTPUT_PATH is 0, so
// its closure is simply a null pointer.
int fieldOf(void* p_closure) { return int(reinterpret_cast<intptr_t>(p_closure)); }
void* closure(int p_field) { return reinterpret_cast<void*>(intptr_t(p_field)); }

// Kind C fields find the baker through the scene-object converter, kind R ones by uid.
bool usesConverter(int p_field) {
  switch (p_field) {
    case F_OUTPUT_BITS:
    case F_OUTPUT_SAMPLES:
    case F_EDGE_PADDING:
    case F_MULTIPLE_SETS:
    case F_OUTPUT_WIDTH:
    case F_OUTPUT_HEIGHT: return true;
    // A field not listed above is looked up through resolveBakerObject, and so is a newly added
    // one until it gets a case.
    default: return false;
  }
}

// Either way the caller gets a "BAKO" object or returns with the error that the chosen lookup set.
bool bakerOfField(PyObject* p_self, int p_field, BakerSceneObject*& r_baker) {
  return usesConverter(p_field) ? bakerOfAttribute(p_self, r_baker) : resolveBakerObject(p_self, r_baker);
}

// Indexed by paddingMode, so the order has to match the numbers setField assigns, with "Custom" at
// 3.
const char* const kPaddingNames[4] = {"None", "Moderate", "Extreme", "Custom"};

// This also decides whether a field is a bool at all: null sends getField and setField on to their
// other cases. The pointer leads into the baker and is meant for use within the same call.
bool* boolField(BakerSceneObject& r_baker, int p_field) {
  switch (p_field) {
    case F_SINGLE_PSD: return &r_baker.singlePsd;
    case F_HIDDEN_MESHES: return &r_baker.useHiddenMeshes;
    case F_IGNORE_TRANSFORMS: return &r_baker.ignoreTransforms;
    case F_SMOOTH_CAGE: return &r_baker.smoothCage;
    case F_IGNORE_BACKFACES: return &r_baker.ignoreBackFaces;
    case F_FIX_MIRRORED: return &r_baker.fixMirroredTangents;
    case F_MULTIPLE_SETS: return &r_baker.multipleTextureSets;
    default: return nullptr;
  }
}

PyObject* getField(PyObject* p_self, void* p_closure) {
  const int field = fieldOf(p_closure);
  BakerSceneObject* baker = nullptr;
  if (!bakerOfField(p_self, field, baker)) return nullptr;
  if (bool* flag = boolField(*baker, field)) return pyFromBool(*flag);
  switch (field) {
    case F_OUTPUT_PATH: return pyFromString(baker->outputPath);
    // The stored format works as a shift: 0 gives 8, 1 gives 16 and 2 gives 32. The clamp keeps
    // the answer to these three even when the stored number is outside the range.
    case F_OUTPUT_BITS: return pyFromInt(8 << std::clamp(baker->outputFormat, 0, 2));
    // The stored level is a power of four: level 2 gives 1 << 4 = 16 samples. Levels above 3 read
    // as 64.
    case F_OUTPUT_SAMPLES: return pyFromInt(1 << (2 * std::min<uint32_t>(baker->samples, 3)));
    case F_EDGE_PADDING: return pyFromString(kPaddingNames[std::clamp(baker->paddingMode, 0, 3)]);
    case F_EDGE_PADDING_SIZE: return pyFromFloat(baker->paddingSize);
    case F_SOFTEN: return pyFromFloat(baker->soften);
    case F_OUTPUT_WIDTH: return pyFromInt(int32_t(baker->master.width));
    default: return pyFromInt(int32_t(baker->master.height));
  }
}

int setField(PyObject* p_self, PyObject* p_value, void* p_closure) {
  const int field = fieldOf(p_closure);
  BakerSceneObject* baker = nullptr;
  // The baker is looked up before the value is examined, so deleting an attribute of a dead baker
  // reports the dead baker.
  if (!bakerOfField(p_self, field, baker) || refuseDeletion(p_value)) return -1;
  if (bool* flag = boolField(*baker, field)) {
    bool value = false;
    if (!attrToBool(p_value, value)) return -1;
    *flag = value;
    // The list follows the destination materials; the meshes follow the tangent flag, as the
    // panel's toggle does, so that the next bake sees it.
    if (field == F_MULTIPLE_SETS) baker->syncTextureSets();
    // This has to come after the flag is stored, as it works from the baker's new state. It also
    // runs when the assigned value equals the old one.
    if (field == F_FIX_MIRRORED) baker->applyFixMirroredTangents();
    return 0;
  }
  switch (field) {
    case F_OUTPUT_PATH:
      return attrToString(p_value, baker->outputPath) ? 0 : -1;
    case F_EDGE_PADDING_SIZE:
      return attrToFiniteFloat(p_value, baker->paddingSize) ? 0 : -1;
    case F_SOFTEN:
      return attrToFiniteFloat(p_value, baker->soften) ? 0 : -1;
    case F_EDGE_PADDING: {
      std::string text;
      if (!attrToString(p_value, text)) return -1;
      // Text that matches none of the spellings below ends as mode 0, "None", without an error.
      // That includes "EXTREME", since only the capitalised and the lower-case form are compared.
      int32_t mode = 0;
      if (text == "Moderate" || text == "moderate") mode = 1;
      else if (text == "Extreme" || text == "extreme") mode = 2;
      else if (text == "Custom" || text == "custom") mode = 3;
      baker->paddingMode = mode;
      // The baker keeps the custom mode a second time as a flag, so whoever sets one has to set
      // the other.
      baker->customPadding = mode == 3;
      return 0;
    }
    default: break;
  }
  // The four fields that get this far are all integers and share one conversion; a failed one
  // leaves the baker unchanged.
  int32_t value = 0;
  if (!attrToInt(p_value, value)) return -1;
  switch (field) {
    // Anything but 16 or 32 selects 8 bits without an error: 24 stores format 0.
    case F_OUTPUT_BITS: baker->outputFormat = value == 16 ? 1 : value == 32 ? 2 : 0; return 0;
    case F_OUTPUT_SAMPLES:
      // Only the four counts the baker knows; anything else keeps the current one.
      for (uint32_t level = 0; level < 4; ++level)
        if (value == (1 << (2 * level))) baker->samples = level;
      // For 16 the loop stored level 2, because 1 << 4 is 16. For 8 no level matched, and the
      // assignment still counts as a success.
      return 0;
    // Clamped while still signed, so -5 becomes 64 and not a huge unsigned number; 10000 becomes
    // 8192. Texture sets have limits of their own, in setSize.
    case F_OUTPUT_WIDTH: baker->master.width = uint32_t(std::clamp(value, 64, 8192)); return 0;
    default: baker->master.height = uint32_t(std::clamp(value, 64, 8192)); return 0;
  }
}

PyGetSetDef kBakerAttributes[] = {
    {"outputPath", &getField, &setField, "outputPath: str\nThe output file path; each map adds its suffix.",
     closure(F_OUTPUT_PATH)},
    {"outputBits", &getField, &setField, "outputBits: int\nBits per channel of the maps: 8, 16 or 32.",
     closure(F_OUTPUT_BITS)},
    {"outputSamples", &getField, &setField, "outputSamples: int\nSamples per texel: 1, 4, 16 or 64.",
     closure(F_OUTPUT_SAMPLES)},
    {"edgePadding", &getField, &setField,
     "edgePadding: str\nEdge padding: \"None\", \"Moderate\", \"Extreme\" or \"Custom\".", closure(F_EDGE_PADDING)},
    {"edgePaddingSize", &getField, &setField, "edgePaddingSize: float\nThe custom edge padding in pixels.",
     closure(F_EDGE_PADDING_SIZE)},
    {"outputSinglePsd", &getField, &setField, "outputSinglePsd: bool\nAll maps go into one PSD file.",
     closure(F_SINGLE_PSD)},
    {"outputSoften", &getField, &setField, "outputSoften: float\nSoftening of the result, 0.0 to 1.0.",
     closure(F_SOFTEN)},
    {"useHiddenMeshes", &getField, &setField, "useHiddenMeshes: bool\nHidden meshes take part in the bake.",
     closure(F_HIDDEN_MESHES)},
    {"ignoreTransforms", &getField, &setField, "ignoreTransforms: bool\nMesh transforms are ignored.",
     closure(F_IGNORE_TRANSFORMS)},
    {"smoothCage", &getField, &setField, "smoothCage: bool\nThe cage uses smooth vertex normals.",
     closure(F_SMOOTH_CAGE)},
    {"ignoreBackfaces", &getField, &setField, "ignoreBackfaces: bool\nBack faces are ignored.",
     closure(F_IGNORE_BACKFACES)},
    {"fixMirroredTangents", &getField, &setField, "fixMirroredTangents: bool\nMirrored tangents are fixed.",
     closure(F_FIX_MIRRORED)},
    {"multipleTextureSets", &getField, &setField,
     "multipleTextureSets: bool\nOne set of maps per low-poly material (the texture sets).", closure(F_MULTIPLE_SETS)},
    {"outputWidth", &getField, &setField, "outputWidth: int\nWidth of the maps in pixels (64 to 8192).",
     closure(F_OUTPUT_WIDTH)},
    {"outputHeight", &getField, &setField, "outputHeight: int\nHeight of the maps in pixels (64 to 8192).",
     closure(F_OUTPUT_HEIGHT)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Methods ----

// A texture-set method's baker: resolved, with texture sets on. The methods find it before they
// parse their arguments and again after: converting an argument (an object's __index__) runs
// plugin code, which may delete the baker or turn its texture sets off.
bool bakerWithSets(PyObject* p_self, BakerSceneObject*& r_baker) {
  if (!resolveBakerObject(p_self, r_baker)) return false;
  if (!r_baker->multipleTextureSets) {
    raiseLogged(PyExc_Exception, kNeedsTextureSets);
    return false;
  }
  return true;
}

// Null for an index outside the list. The methods below default their index to -1, so a call
// without arguments ends here as null and does not fall back to set 0. The pointer leads into the
// vector and is good only until the list changes.
BakerTextureSet* setAt(BakerSceneObject& r_baker, int p_index) {
  return p_index >= 0 && size_t(p_index) < r_baker.textureSets.size() ? &r_baker.textureSets[size_t(p_index)]
                                                                        : nullptr;
}

PyObject* bake(PyObject* p_self, PyObject*) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  // The scripted bake: files written, every pass, no dialog.
  BakeOptions options;
  options.writeFiles = true;
  options.quickPreview = false;
  options.interactive = false;
  // Holds the baker for the length of the bake, so that its removal from the scene meanwhile
  // cannot free it under the running call. The other methods with a "held" reference do this for
  // the same reason.
  SmartReference<SceneObject> held(baker);
  if (!baker->bake(options)) {
    raiseLogged(PyExc_Exception, kBakeFailed);
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* importModel(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  // After parsing, this points into the argument's own string, which lives as long as p_args does,
  // that is, for the whole call.
  const char* path = "";
  if (!PyArg_ParseTuple(p_args, "|s", &path)) return nullptr;
  // A file that cannot be read would only leave a dead entry in the list; the script is told,
  // as the module's importModel tells it.
  if (!isFileReadable(path) || folderExists(path)) {
    raiseLogged(PyExc_FileNotFoundError, ("orvo.BakerObject.importModel: cannot read " + std::string(path)).c_str());
    return nullptr;
  }
  SmartReference<SceneObject> held(baker);
  baker->addQuickLoaderFile(path);
  // The new file is taken to be the last entry, so its index is the size less one: 2 when the list
  // now holds three files. The pop_back below relies on the same order.
  if (!baker->reloadQuickLoader(int32_t(baker->quickLoaderFiles.size()) - 1)) {
    // Nothing in the file loaded (the reader said why): its entry goes again, the groups stand.
    baker->quickLoaderFiles.pop_back();
    // The window and the hook are both optional. When either is missing only the list is
    // corrected; otherwise the panel is rebuilt so that it does not show the removed entry.
    if (baker->quickLoaderWindow && bakerPanelHooks().buildQuickLoaderPanel)
      bakerPanelHooks().buildQuickLoaderPanel(*baker, *baker->quickLoaderWindow);
    raiseLogged(PyExc_RuntimeError, ("orvo.BakerObject.importModel: no model loaded from " + std::string(path)).c_str());
    return nullptr;
  }
  baker->lastModificationTime = baker->refreshQuickLoaderTimes();
  Py_RETURN_NONE;
}

PyObject* addGroup(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  const char* name = "Bake Group";
  if (!PyArg_ParseTuple(p_args, "|s", &name)) return nullptr;
  // The local reference keeps the group alive until its wrapper has been made. Without an argument
  // the group is named "Bake Group".
  SmartReference<SceneObject> group = baker->addGroup(name);
  return wrapSceneObject(group.get());
}

// A preset name is one file name in the preset folder: no folder separators, not "." or "..".
bool isPresetFileName(const std::string& p_name) {
  // Both kinds of slash are refused whatever the platform. Dots inside a name are allowed, so
  // "metal.v2" passes while ".." does not.
  return !p_name.empty() && p_name != "." && p_name != ".." && p_name.find_first_of("/\\") == std::string::npos;
}

// Raises the error itself, so callers only have to return null.
bool checkPresetName(const std::string& p_name) {
  if (isPresetFileName(p_name)) return true;
  const std::string text = "preset name " + p_name + " is not a file name";
  raiseLogged(PyExc_ValueError, text.c_str());
  return false;
}

// A preset file: one "BakeSO" block with the map flags and pass settings, written beside the
// target and renamed over it once whole, so a failed write leaves an older preset as it was.
bool writePresetFile(BakerSceneObject& r_baker, const std::string& p_path) {
  SafeFileWriter file(p_path.c_str());
  bool ok = file.isOpen();
  if (ok) {
    Serializer serializer(&file, STREAM_SCENE_FILE);
    Serializer::WriteBlock block("BakeSO", serializer);
    // The order of the chain matters: commit is reached only when the settings were written and
    // the block was closed, so it cannot put an incomplete file in place.
    ok = r_baker.writeMapSettings(block) && block.finish() && file.commit();
  }
  if (ok) return true;
  // A failure while writing the settings or closing the block may leave no error number in the
  // writer. EIO then stands in, so that the message still gives a reason.
  const int error = file.lastError() ? file.lastError() : EIO;
  const std::string text = "cannot write " + p_path + ": " + std::strerror(error);
  raiseLogged(PyExc_OSError, text.c_str());
  return false;
}

PyObject* savePreset(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  const char* name = "";
  if (!PyArg_ParseTuple(p_args, "|s", &name)) return nullptr;
  // Tested before checkPresetName so that an empty name gets its own message. A call without an
  // argument ends here too, because the default is empty.
  if (!*name) {
    raiseLogged(PyExc_Exception, kSaveNeedsName);
    return nullptr;
  }
  if (!checkPresetName(name)) return nullptr;
  std::string folder;
  if (!BakerSceneObject::presetFolder(folder)) {
    raiseLogged(PyExc_OSError, "cannot write the baker preset: there is no per-user data folder");
    return nullptr;
  }
  // The extension is added to the name as given: "metal" is written to metal.qxbake, and
  // "metal.qxbake" to metal.qxbake.qxbake.
  if (!writePresetFile(*baker, folder + "/" + name + kPresetExtension)) return nullptr;
  Py_RETURN_NONE;
}

// A folder can pass a plain read test on POSIX systems, so it is ruled out separately.
bool isRegularReadable(const std::string& p_path) {
  return isFileReadable(p_path.c_str()) && !folderExists(p_path.c_str());
}

PyObject* loadPreset(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  // Unlike savePreset, a call without an argument goes on and looks for a preset of this name.
  const char* given = "Bake Group";
  if (!PyArg_ParseTuple(p_args, "|s", &given)) return nullptr;
  const std::string name = given;
  // A full path is read as given; anything else must be a preset's own file name.
  const bool fullPath = !name.empty() && (name[0] == '/' || name[0] == '%');
  // An empty name is let through here; it produces no candidate and so ends in the not-found error
  // below and not in a ValueError.
  if (!name.empty() && !fullPath && !checkPresetName(name)) return nullptr;
  std::vector<std::string> candidates;
  std::string folder;
  // A name that starts with % and has no slash counts both ways: "%x" is tried first as %x.qxbake
  // in the preset folder, then as a path. "/tmp/a.qxbake" gives only the path.
  if (!name.empty() && isPresetFileName(name) && BakerSceneObject::presetFolder(folder))
    candidates.push_back(folder + "/" + name + kPresetExtension);
  if (fullPath) candidates.push_back(name);
  for (const std::string& path : candidates) {
    // A file without a whole "BakeSO" block (cut short, garbage) is refused by the reader
    // before any setting changes.
    if (isRegularReadable(path) && baker->loadPreset(path)) Py_RETURN_NONE;
  }
  // A file that exists but was refused by the reader ends here as well, so the error does not tell
  // a missing preset from an unusable one.
  raiseLogged(PyExc_FileNotFoundError, kPresetMissing);
  return nullptr;
}

PyObject* getTextureSetCount(PyObject* p_self, PyObject*) {
  BakerSceneObject* baker = nullptr;
  if (!bakerWithSets(p_self, baker)) return nullptr;
  return PyLong_FromSize_t(baker->textureSets.size());
}

PyObject* getTextureSetName(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!bakerWithSets(p_self, baker)) return nullptr;
  int index = -1;
  // The second lookup replaces the pointer from the first, which must not be used once the
  // arguments have been converted.
  if (!PyArg_ParseTuple(p_args, "|i", &index) || !bakerWithSets(p_self, baker)) return nullptr;
  const BakerTextureSet* set = setAt(*baker, index);
  // An index outside the list is an error here, while the enabled and size getters answer -1 for
  // it.
  if (!set) {
    raiseLogged(PyExc_IndexError, kSetIndexRange);
    return nullptr;
  }
  return pyFromString(set->name);
}

PyObject* getTextureSetEnabled(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!bakerWithSets(p_self, baker)) return nullptr;
  int index = -1;
  if (!PyArg_ParseTuple(p_args, "|i", &index) || !bakerWithSets(p_self, baker)) return nullptr;
  const BakerTextureSet* set = setAt(*baker, index);
  // The result is a Python bool for a set in the list and the integer -1 otherwise. Since -1
  // counts as true in a plain "if", a script has to compare against it.
  return set ? pyFromBool(set->enabled) : pyFromInt(-1);
}

PyObject* setTextureSetEnabled(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!bakerWithSets(p_self, baker)) return nullptr;
  int index = -1;
  // The "b" format takes True, False or an integer from 0 to 255. When the argument is left out
  // this stays 0, so the set is switched off.
  unsigned char enabled = 0;
  if (!PyArg_ParseTuple(p_args, "|ib", &index, &enabled) || !bakerWithSets(p_self, baker)) return nullptr;
  if (BakerTextureSet* set = setAt(*baker, index)) set->enabled = enabled != 0;
  Py_RETURN_NONE;
}

// The common body of the width and height setters. An index outside the list changes nothing and
// raises nothing. A size that is left out stays -1 and is clamped to 128; 20000 becomes 16384.
PyObject* setSize(PyObject* p_self, PyObject* p_args, bool p_width) {
  BakerSceneObject* baker = nullptr;
  if (!bakerWithSets(p_self, baker)) return nullptr;
  int index = -1, size = -1;
  if (!PyArg_ParseTuple(p_args, "|ii", &index, &size) || !bakerWithSets(p_self, baker)) return nullptr;
  if (BakerTextureSet* set = setAt(*baker, index))
    (p_width ? set->width : set->height) = uint32_t(std::clamp(size, 128, 16384));
  Py_RETURN_NONE;
}

PyObject* getSize(PyObject* p_self, PyObject* p_args, bool p_width) {
  BakerSceneObject* baker = nullptr;
  if (!bakerWithSets(p_self, baker)) return nullptr;
  int index = -1;
  if (!PyArg_ParseTuple(p_args, "|i", &index) || !bakerWithSets(p_self, baker)) return nullptr;
  const BakerTextureSet* set = setAt(*baker, index);
  return pyFromInt(set ? int32_t(p_width ? set->width : set->height) : -1);
}

// The method table needs functions with just the two usual arguments, so these four only fix the
// p_width flag.
PyObject* getTextureSetWidth(PyObject* p_self, PyObject* p_args) { return getSize(p_self, p_args, true); }
PyObject* getTextureSetHeight(PyObject* p_self, PyObject* p_args) { return getSize(p_self, p_args, false); }
PyObject* setTextureSetWidth(PyObject* p_self, PyObject* p_args) { return setSize(p_self, p_args, true); }
PyObject* setTextureSetHeight(PyObject* p_self, PyObject* p_args) { return setSize(p_self, p_args, false); }

PyObject* getAllMaps(PyObject* p_self, PyObject*) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  std::vector<BakerMapRef> maps;
  listBakerMaps(*baker, maps);
  // The slots of a new list are null until filled. If a handle cannot be made, dropping the list
  // releases the handles already stored and passes over the empty slots.
  PyObject* list = PyList_New(Py_ssize_t(maps.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < maps.size(); ++i) {
    PyObject* handle = wrapBakerMap(*baker, maps[i].map->displayName);
    if (!handle) {
      Py_DECREF(list);
      return nullptr;
    }
    // This takes over the reference to the handle, so no Py_DECREF follows.
    PyList_SET_ITEM(list, Py_ssize_t(i), handle);
  }
  return list;
}

PyObject* getMap(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  const char* name = "";
  if (!PyArg_ParseTuple(p_args, "|s", &name)) return nullptr;
  // wrapBakerMap accepts any name, so an unknown one has to be stopped here; otherwise the script
  // would get a handle that fails only when it is used.
  if (!findBakerMap(*baker, name).map) {
    raiseLogged(PyExc_Exception, kNoMap);
    return nullptr;
  }
  return wrapBakerMap(*baker, name);
}

PyObject* applyPreviewMaterial(PyObject* p_self, PyObject*) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  SmartReference<SceneObject> held(baker);
  baker->applyPreviewMaterials();
  Py_RETURN_NONE;
}

PyObject* linkTextureProject(PyObject* p_self, PyObject* p_args) {
  BakerSceneObject* baker = nullptr;
  if (!resolveBakerObject(p_self, baker)) return nullptr;
  const char* setName = "";
  PyObject* project = nullptr;
  // The project is optional for the parser, so that leaving it out leads to the message below. The
  // reference is borrowed from p_args and is not released here.
  if (!PyArg_ParseTuple(p_args, "|sO", &setName, &project)) return nullptr;
  if (!project) {
    raiseLogged(PyExc_ValueError, kLinkNeedsProject);
    return nullptr;
  }
  // A value that is no scene object at all ends the call with None and links nothing, whereas a
  // scene object that is no texture project raises below.
  if (!PyObject_TypeCheck(project, orvoType(T_SceneObject))) Py_RETURN_NONE;
  PainterSceneObject* painter = nullptr;
  if (!resolveTextureProject(project, painter)) {
    // The resolver's own error is cleared so that the script sees one ValueError, whatever the
    // reason the project was not found.
    PyErr_Clear();
    raiseLogged(PyExc_ValueError, kLinkNeedsProject);
    return nullptr;
  }
  SmartReference<SceneObject> held(baker);
  if (!baker->multipleTextureSets) {
    // With a single output the set name is ignored. The link is kept as the project's uid, not as
    // a reference, so it does not keep the project alive.
    baker->master.projectId = painter->uid;
    baker->pushMapsToProjects();
    Py_RETURN_NONE;
  }
  // Both names are compared in lower case and the loop goes on after a match, so "Body" links a
  // set "body" and a set "BODY" alike. When no set matches, nothing is linked and the call still
  // returns None.
  const std::string wanted = lowered(setName);
  for (BakerTextureSet& set : baker->textureSets) {
    if (lowered(set.name) != wanted) continue;
    set.projectId = painter->uid;
    baker->pushMapsToProjects();
  }
  Py_RETURN_NONE;
}

PyMethodDef kBakerMethods[] = {
    {"bake", &bake, METH_NOARGS, "bake()\nBakes every enabled map into the output files."},
    {"importModel", &importModel, METH_VARARGS,
     "importModel(path: str)\nAdds the model file to the quick loader and loads it into the bake groups."},
    {"addGroup", &addGroup, METH_VARARGS,
     "addGroup(name: str)\nAdds a bake group with a \"High\" source and a \"Low\" target; the group."},
    {"savePreset", &savePreset, METH_VARARGS,
     "savePreset(name: str)\nWrites the map settings as the preset of that name in the preset folder."},
    {"loadPreset", &loadPreset, METH_VARARGS,
     "loadPreset(name: str)\nReads the preset of that name, or the preset file at a full path."},
    {"getTextureSetCount", &getTextureSetCount, METH_NOARGS, "getTextureSetCount() -> int\nThe number of texture sets."},
    {"getTextureSetName", &getTextureSetName, METH_VARARGS, "getTextureSetName(i: int) -> str\nThe name of set i."},
    {"getTextureSetEnabled", &getTextureSetEnabled, METH_VARARGS,
     "getTextureSetEnabled(i: int) -> bool\nWhether set i bakes; -1 for an index outside the list."},
    {"setTextureSetEnabled", &setTextureSetEnabled, METH_VARARGS,
     "setTextureSetEnabled(i: int, enabled: bool)\nSwitches set i on or off."},
    {"getTextureSetWidth", &getTextureSetWidth, METH_VARARGS,
     "getTextureSetWidth(i: int) -> int\nWidth of set i; -1 for an index outside the list."},
    {"setTextureSetWidth", &setTextureSetWidth, METH_VARARGS,
     "setTextureSetWidth(i: int, width: int)\nSets the width of set i (128 to 16384)."},
    {"getTextureSetHeight", &getTextureSetHeight, METH_VARARGS,
     "getTextureSetHeight(i: int) -> int\nHeight of set i; -1 for an index outside the list."},
    {"setTextureSetHeight", &setTextureSetHeight, METH_VARARGS,
     "setTextureSetHeight(i: int, height: int)\nSets the height of set i (128 to 16384)."},
    {"getAllMaps", &getAllMaps, METH_NOARGS, "getAllMaps() -> List[orvo.BakerMap]\nEvery map of the baker, in order."},
    {"getMap", &getMap, METH_VARARGS, "getMap(name: str) -> orvo.BakerMap\nThe map of exactly that display name."},
    {"applyPreviewMaterial", &applyPreviewMaterial, METH_NOARGS,
     "applyPreviewMaterial()\nGives the low-poly meshes preview materials made from the baked maps."},
    {"linkTextureProject", &linkTextureProject, METH_VARARGS,
     "linkTextureProject(textureset: str, proj: orvo.TextureProjectObject) -> None\nThe baked maps of the output, "
     "or of the texture sets of that name (in any case), feed the project's input maps."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The wrapper is cast without a type check, so callers must pass an orvo.BakerObject wrapper and
// nothing else.
bool resolveBakerObject(PyObject* p_wrapper, BakerSceneObject*& r_baker) {
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_wrapper);
  if (!wrapper->alive) {
    raiseLogged(PyExc_ReferenceError, kBakerGone);
    return false;
  }
  Scene* scene = bakerScene();
  // A uid of 0 is not looked up, and a missing scene or root counts as not found. All these cases
  // leave a null that the test below reports.
  SceneObject* found = wrapper->uid != 0 && scene && scene->root ? scene->findObjectById(wrapper->uid) : nullptr;
  if (!found || found->getTypeCode() != fourCC("BAKO")) {
    raiseLogged(PyExc_ReferenceError, kBakerWrongObject);
    return false;
  }
  r_baker = static_cast<BakerSceneObject*>(found);
  return true;
}

// The type keeps pointers to both tables, which therefore have to be static and end with their
// empty rows.
void fillBakerObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &bakerNew;
  r_type.tp_getset = kBakerAttributes;
  r_type.tp_methods = kBakerMethods;
}

}  // namespace orvo
