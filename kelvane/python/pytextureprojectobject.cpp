// orvo.TextureProjectObject: the constructor, the working and export settings, the viewport
// compositor choice, linked materials and layers. Settings of the map options go through a copy
// handed to LayerProject::setMapOptions, which rescales the export size and the padding and
// queues the project's updates; nothing here records an undo step.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "app/editor.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/smartreference.h"
#include "layers/compositor.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/layertypecatalogue.h"
#include "layers/paintersceneobject.h"
#include "layers/quantumcompositor.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pytextureproject.h"
#include "python/wrappers.h"
#include "scene/fourcc.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// Raised when the wrapper is marked dead, and by projectOf also when the object is of another kind
// or has no project.
constexpr const char* kGone = "The Scene Object doesn't exist anymore";
// Raised for a wrapper still marked alive whose id leads to no texture project in the current
// scene.
constexpr const char* kWrongObject = "The Scene Object doesn't exist or is of incorrect type";
constexpr const char* kNoHandle = "Failed to get scene object handle for texture project.";
constexpr const char* kBadUndersample = "viewportUndersample requires a valid value of 1, 2, 4 or 8.";
// The upper bound for the working size and the export size alike. Values outside the range are
// clamped, not refused.
constexpr int32_t kLargestSize = 16384;

// Null when there is no editor, so callers test the result before they use it.
Scene* scriptScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// ---- Construction ----

PyObject* textureProjectNew(PyTypeObject*, PyObject*, PyObject*) {
  // The constructor ignores its arguments. It needs a scene with a root, because the new object is
  // attached there before it is wrapped.
  Scene* scene = scriptScene();
  if (!scene || !scene->root) {
    raiseLogged(PyExc_RuntimeError, "no scene is open");
    return nullptr;
  }
  // The smart references keep the object and the project alive while they are put together, and
  // let go of them on every way out.
  SmartReference<PainterSceneObject> object(new PainterSceneObject(scene, false));
  object->name = "Texture Project";
  SmartReference<LayerProject> project(new LayerProject());
  object->setProject(project);
  // A new project starts without project maps, in the tangent orientation the preferences name
  // for new projects.
  project->clearChannelList();
  // Only a preference of exactly 1 selects orientation 1; any other stored value falls back to 0.
  project->mapOptions.tangentHandedness = preferences().defaultTangentHandedness == 1 ? 1 : 0;
  // The object enters the scene only after its project is set and configured, so whatever reacts
  // to the new child finds it complete.
  scene->root->addChild(SmartReference<SceneObject>(object.get()), false);
  return wrapSceneObject(object.get());
}

// ---- The object of a wrapper ----

// The attribute path: the scene-object converter, then the project.
bool projectOf(PyObject* p_self, PainterSceneObject*& r_object, LayerProject*& r_project) {
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_self, object)) return false;
  // The type code is compared first because static_cast checks nothing: for another kind of scene
  // object it would give a pointer to the wrong class.
  auto* painter = object->getTypeCode() == fourCC("PNTO") ? static_cast<PainterSceneObject*>(object) : nullptr;
  if (!painter || !painter->project()) {
    raiseLogged(PyExc_ReferenceError, kGone);
    return false;
  }
  r_object = painter;
  r_project = painter->project();
  return true;
}

// Returns true when the assignment has to stop, with the error already set. Python calls a setter
// with a null value for a del statement.
bool refuseDeletion(PyObject* p_value) {
  if (p_value) return false;
  PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
  return true;
}

// Map options: a copy changed by p_change and applied whole.
template <class Change>
void updateMapOptions(LayerProject& r_project, Change p_change) {
  // The change is made to the copy, so the project's own options stay as they were until
  // setMapOptions receives the new set. Fields that p_change does not touch keep their current
  // values.
  ProjectMapOptions options;
  options.copy(r_project.mapOptions);
  p_change(options);
  r_project.setMapOptions(options);
}

// ---- Attributes ----

enum IntField : int {
  // getInt and setInt switch on these numbers, and the last one, the output height, is handled by
  // their default branch. A field added here needs a case of its own in both, or it would read and
  // write the export height.
  INT_PROJECT_WIDTH,
  INT_PROJECT_HEIGHT,
  INT_VIEWPORT_UNDERSAMPLE,
  INT_PREVIEW_UNDERSAMPLE,
  INT_PADDING,
  INT_OUTPUT_WIDTH,
  INT_OUTPUT_HEIGHT,
};
// The numbers of each enum start at 0, so INT_PROJECT_WIDTH, BOOL_BUMP_DETAIL, FLOAT_BUMP_WEIGHT
// and TEXT_QUALITY are all 0. A closure has a meaning only together with the getter and setter of
// its own kind.
enum BoolField : int { BOOL_BUMP_DETAIL, BOOL_PARALLAX, BOOL_THICKNESS_SCATTER };
enum FloatField : int { FLOAT_BUMP_WEIGHT, FLOAT_THRESHOLD_CENTER, FLOAT_THRESHOLD_RANGE };
enum TextField : int { TEXT_QUALITY, TEXT_WORKFLOW, TEXT_OUTPUT_PATH, TEXT_BASE_NAME };

// Closures are the field numbers themselves.
int fieldOf(void* p_closure) { return int(reinterpret_cast<intptr_t>(p_closure)); }
// The number travels in the pointer's own bits and fieldOf reads it back. Field 0 becomes a null
// pointer, which is fine because the closure is not dereferenced.
void* closure(int p_field) { return reinterpret_cast<void*>(intptr_t(p_field)); }

// Serves two places: the working sizes, undersampling and padding come from the map options, the
// output sizes from the export preset.
PyObject* getInt(PyObject* p_self, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  if (!projectOf(p_self, object, project)) return nullptr;
  const ProjectMapOptions& o = project->mapOptions;
  switch (fieldOf(p_closure)) {
    case INT_PROJECT_WIDTH: return pyFromInt(o.projectWidth);
    case INT_PROJECT_HEIGHT: return pyFromInt(o.projectHeight);
    case INT_VIEWPORT_UNDERSAMPLE: return pyFromInt(o.viewportUndersample);
    case INT_PREVIEW_UNDERSAMPLE: return pyFromInt(o.previewUndersample);
    case INT_PADDING: return pyFromInt(o.paddingSize);
    case INT_OUTPUT_WIDTH: return pyFromInt(project->exportPreset.outputWidth);
    default: return pyFromInt(project->exportPreset.outputHeight);
  }
}

int setInt(PyObject* p_self, PyObject* p_value, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  int32_t value = 0;
  // The order matters: the deletion test stands before the conversion, so attrToInt is not given a
  // null value. The chain stops at the first failure, which leaves that step's error as the one
  // Python sees.
  if (!projectOf(p_self, object, project) || refuseDeletion(p_value) || !attrToInt(p_value, value)) return -1;
  const int field = fieldOf(p_closure);
  switch (field) {
    case INT_PROJECT_WIDTH:
    case INT_PROJECT_HEIGHT: {
      // Clamped without an error, so 0 becomes 1 and 20000 becomes 16384.
      const int32_t size = std::clamp(value, 1, kLargestSize);
      updateMapOptions(*project, [&](ProjectMapOptions& o) {
        (field == INT_PROJECT_WIDTH ? o.projectWidth : o.projectHeight) = size;
      });
      return 0;
    }
    case INT_VIEWPORT_UNDERSAMPLE:
      // Unlike the sizes, a wrong divisor is refused: 3 raises a ValueError and leaves the project
      // unchanged.
      if (value != 1 && value != 2 && value != 4 && value != 8) {
        raiseLogged(PyExc_ValueError, kBadUndersample);
        return -1;
      }
      updateMapOptions(*project, [&](ProjectMapOptions& o) { o.viewportUndersample = value; });
      return 0;
    case INT_PREVIEW_UNDERSAMPLE:
      // The value is clamped to 1 to 4 before allowedUndersample picks a divisor, so 0 counts as 1
      // and 9 as 4, and only 3 is left to be settled.
      updateMapOptions(*project, [&](ProjectMapOptions& o) { o.previewUndersample = allowedUndersample(std::clamp(value, 1, 4)); });
      return 0;
    case INT_PADDING:
      // Clamped as well: -5 is stored as 0 and 70000 as 65535.
      updateMapOptions(*project, [&](ProjectMapOptions& o) { o.paddingSize = std::clamp(value, 0, 65535); });
      return 0;
    // The export sizes are written straight into the preset and do not pass through setMapOptions.
    // Since a change of the working size rescales them, a script that wants exact output sizes has
    // to set them after projectWidth and projectHeight.
    case INT_OUTPUT_WIDTH: project->exportPreset.outputWidth = std::clamp(value, 1, kLargestSize); return 0;
    default: project->exportPreset.outputHeight = std::clamp(value, 1, kLargestSize); return 0;
  }
}

// The last field is read by the default branch, so a new boolean needs its own case here and its
// own test in setBool.
PyObject* getBool(PyObject* p_self, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  if (!projectOf(p_self, object, project)) return nullptr;
  const ProjectMapOptions& o = project->mapOptions;
  switch (fieldOf(p_closure)) {
    case BOOL_BUMP_DETAIL: return pyFromBool(o.useBumpAsDetailNormals);
    case BOOL_PARALLAX: return pyFromBool(o.useHeightAsParallax);
    default: return pyFromBool(o.useThicknessAsScatter);
  }
}

int setBool(PyObject* p_self, PyObject* p_value, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  bool value = false;
  if (!projectOf(p_self, object, project) || !attrToExactBool(p_value, value)) return -1;
  const int field = fieldOf(p_closure);
  // All three switches go through the map options, so each assignment applies a whole set of
  // options, even when the value is the one already there.
  updateMapOptions(*project, [&](ProjectMapOptions& o) {
    if (field == BOOL_BUMP_DETAIL) o.useBumpAsDetailNormals = value;
    else if (field == BOOL_PARALLAX) o.useHeightAsParallax = value;
    else o.useThicknessAsScatter = value;
  });
  return 0;
}

PyObject* getFloat(PyObject* p_self, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  if (!projectOf(p_self, object, project)) return nullptr;
  const ProjectMapOptions& o = project->mapOptions;
  switch (fieldOf(p_closure)) {
    case FLOAT_BUMP_WEIGHT: return pyFromFloat(o.bumpDetailWeight);
    case FLOAT_THRESHOLD_CENTER: return pyFromFloat(o.metalnessThresholdCenter);
    default: return pyFromFloat(o.metalnessThresholdRange);
  }
}

// Any finite value is stored as it is; NaN and the infinities would reach every composite.
int setFloat(PyObject* p_self, PyObject* p_value, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  float value = 0.0f;
  // The conversion runs before any change, so a refused value leaves the options untouched.
  if (!projectOf(p_self, object, project) || !attrToFiniteFloat(p_value, value)) return -1;
  const int field = fieldOf(p_closure);
  // There is no clamping here: a negative weight or range is stored as given.
  updateMapOptions(*project, [&](ProjectMapOptions& o) {
    if (field == FLOAT_BUMP_WEIGHT) o.bumpDetailWeight = value;
    else if (field == FLOAT_THRESHOLD_CENTER) o.metalnessThresholdCenter = value;
    else o.metalnessThresholdRange = value;
  });
  return 0;
}

PyObject* getText(PyObject* p_self, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  if (!projectOf(p_self, object, project)) return nullptr;
  switch (fieldOf(p_closure)) {
    case TEXT_QUALITY: {
      // The live compositor is made at the project's first composite: until then (a new project,
      // one just read from a scene) the kind it will be made of is the project's setting.
      const uint32_t tag = project->liveCompositor ? project->liveCompositor->typeTag() : project->compositorL;
      // A compositor of neither known kind reads as an empty string, not as an error.
      return pyFromString(tag == kQuantumTag ? "fast" : tag == effectTag("FULL") ? "full" : "");
    }
    // Only 1 reads as "specular"; any other stored number is shown as "metalness".
    case TEXT_WORKFLOW: return pyFromString(project->mapOptions.reflectionWorkflow == 1 ? "specular" : "metalness");
    case TEXT_OUTPUT_PATH: return pyFromString(project->exportPath);
    default: return pyFromString(project->exportBaseName);
  }
}

// The text is converted before the field is chosen, so the same conversion serves all four. The
// texts for quality and workflow are matched in any case; the path and the base name keep theirs.
int setText(PyObject* p_self, PyObject* p_value, void* p_closure) {
  PainterSceneObject* object = nullptr;
  LayerProject* project = nullptr;
  std::string text;
  if (!projectOf(p_self, object, project) || !attrToString(p_value, text)) return -1;
  switch (fieldOf(p_closure)) {
    case TEXT_QUALITY: {
      // "fast" composites through the quantum compositor; every other text through full ones.
      const bool changed = project->setCompositorType(lowered(text) == "fast" ? "Fast" : "Full");
      if (!changed && !project->loading) project->requestUpdate(32, "Live compositor switched");
      return 0;
    }
    case TEXT_WORKFLOW: {
      const std::string name = lowered(text);
      // A text that is neither name leaves the workflow as it is and raises nothing, though the
      // unchanged options are still applied.
      updateMapOptions(*project, [&](ProjectMapOptions& o) {
        if (name == "metalness") o.reflectionWorkflow = 0;
        else if (name == "specular") o.reflectionWorkflow = 1;
      });
      return 0;
    }
    case TEXT_OUTPUT_PATH:
      // The stored folder ends in a slash, so "out" becomes "out/" and "out/" stays as it is. An
      // empty path is left empty, because a lone slash would name the root of the file system.
      if (!text.empty() && text.back() != '/') text += '/';
      project->exportPath = text;
      return 0;
    default: project->exportBaseName = text; return 0;
  }
}

// Each row ties a name to a getter, a setter and a field number. The closure has to come from the
// enum that belongs to the row's functions, and the compiler cannot check this, since all closures
// are plain pointers.
PyGetSetDef kAttributes[] = {
    {"projectWidth", &getInt, &setInt, "projectWidth: int\nWorking width in pixels (1 to 16384).",
     closure(INT_PROJECT_WIDTH)},
    {"projectHeight", &getInt, &setInt, "projectHeight: int\nWorking height in pixels (1 to 16384).",
     closure(INT_PROJECT_HEIGHT)},
    {"viewportUndersample", &getInt, &setInt, "viewportUndersample: int\nViewport resolution divisor: 1, 2, 4 or 8.",
     closure(INT_VIEWPORT_UNDERSAMPLE)},
    {"previewUndersample", &getInt, &setInt,
     "previewUndersample: int\nDivisor of the preview while painting: 1, 2 or 4 (3 is read as 2).", closure(INT_PREVIEW_UNDERSAMPLE)},
    {"viewportQuality", &getText, &setText,
     "viewportQuality: str\n\"fast\" (quantum compositor) or \"full\" (full compositor).", closure(TEXT_QUALITY)},
    {"paddingSize", &getInt, &setInt, "paddingSize: int\nUV padding in pixels (0 to 65535).", closure(INT_PADDING)},
    {"useBumpAsDetailNormals", &getBool, &setBool,
     "useBumpAsDetailNormals: bool\nThe bump map adds detail to the normal map.", closure(BOOL_BUMP_DETAIL)},
    {"bumpDetailWeight", &getFloat, &setFloat, "bumpDetailWeight: float\nStrength of the bump detail.",
     closure(FLOAT_BUMP_WEIGHT)},
    {"useHeightAsParallax", &getBool, &setBool, "useHeightAsParallax: bool\nThe height map drives parallax.",
     closure(BOOL_PARALLAX)},
    {"useThicknessAsScatter", &getBool, &setBool,
     "useThicknessAsScatter: bool\nThe thickness map drives subsurface scattering.", closure(BOOL_THICKNESS_SCATTER)},
    {"reflectionWorkflow", &getText, &setText, "reflectionWorkflow: str\n\"metalness\" or \"specular\".",
     closure(TEXT_WORKFLOW)},
    {"metalnessThresholdCenter", &getFloat, &setFloat,
     "metalnessThresholdCenter: float\nCentre of the metalness threshold.", closure(FLOAT_THRESHOLD_CENTER)},
    {"metalnessThresholdRange", &getFloat, &setFloat,
     "metalnessThresholdRange: float\nRange of the metalness threshold.", closure(FLOAT_THRESHOLD_RANGE)},
    {"outputPath", &getText, &setText,
     "outputPath: str\nThe folder output maps are exported into; a relative one lies beside the scene file, once the "
     "scene has one.",
     closure(TEXT_OUTPUT_PATH)},
    {"outputPathBaseName", &getText, &setText,
     "outputPathBaseName: str\nThe start of every exported file's name.", closure(TEXT_BASE_NAME)},
    {"outputWidth", &getInt, &setInt, "outputWidth: int\nExport width in pixels (1 to 16384).",
     closure(INT_OUTPUT_WIDTH)},
    {"outputHeight", &getInt, &setInt, "outputHeight: int\nExport height in pixels (1 to 16384).",
     closure(INT_OUTPUT_HEIGHT)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Methods ----

// The layers are taken from a copy: a wrap replaces a module attribute, which can run plugin
// code (a replaced value's __del__) that edits the list being read.
PyObject* layerList(std::vector<SmartReference<Layer>> p_layers) {
  // The list is created at its full length with null items. The parameter is taken by value, so it
  // holds a reference to each layer until all of them are wrapped.
  PyObject* list = PyList_New(Py_ssize_t(p_layers.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < p_layers.size(); ++i) {
    PyObject* item = wrapLayer(p_layers[i].get());
    if (!item) {
      // Releases the wrappers already stored along with the list; the items not reached yet are
      // null and are skipped.
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  return list;
}

PyObject* addLinkedMaterial(PyObject* p_self, PyObject* p_args) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // A call without an argument and a call with None take the same path, because None is the
  // default.
  PyObject* value = Py_None;
  if (!PyArg_ParseTuple(p_args, "|O", &value)) return nullptr;
  SmartReference<MaterialResource> material;
  if (value == Py_None) {
    // The cached "Default", or one made from the template text and registered under that name.
    material = createMaterial("Default", nullptr, true);
    if (!material) {
      raiseLogged(PyExc_RuntimeError, "no default material");
      return nullptr;
    }
  } else {
    MaterialResource* given = nullptr;
    if (!attrToMaterial(value, given)) return nullptr;
    // Held in a smart reference like the default material, so both branches end with an owned
    // material and share the link call below.
    material = SmartReference<MaterialResource>(given);
  }
  object->linkMaterial(material.get(), 0);
  Py_RETURN_NONE;
}

// Looks the type name up in the catalogue, decides between the layer stack and a mask stack, and
// returns the wrapper of the new layer. The argument is converted before the project is resolved,
// and the type is checked before anything is added, so an unknown name leaves the project
// unchanged.
PyObject* addLayer(PyObject* p_self, PyObject* p_arg) {
  std::string name;
  if (!argumentText(p_arg, name)) return nullptr;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  LayerProject& project = *object->project();
  const std::string wanted = lowered(name);
  // 0 stands for "not found", both in the loop below and in the test after it, so a catalogue
  // entry with tag 0 could not be added by name.
  uint32_t tag = 0;
  for (const LayerTypeCategory& category : layerTypeCatalogue()) {
    for (const LayerTypeCategory::Entry& entry : category.entries) {
      if (lowered(entry.name) == wanted) {
        tag = entry.tag;
        // Leaves the inner loop only; the test on the tag after it ends the outer one. The first
        // match in catalogue order wins.
        break;
      }
    }
    if (tag) break;
  }
  if (!tag) {
    raiseLogged(PyExc_ValueError, "Layer type does not exist.");
    return nullptr;
  }
  // A selected layer of this project editing its mask takes the new layer into its mask stack.
  // The selected layer of another project says nothing about this one: its mask mode would put
  // the new layer into the mask stack of whatever layer this project has selected.
  const Layer* selected = currentSelectedLayer();
  const bool intoMask = selected && selected->maskMode && selected->getProject() == &project;
  SmartReference<Layer> layer = intoMask ? project.addLayer(tag, true) : project.addLayerOfType(tag);
  if (!layer) {
    raiseLogged(PyExc_RuntimeError, "The layer could not be added.");
    return nullptr;
  }
  // The smart reference keeps the layer alive while it is being wrapped, even if code run by the
  // wrapping removes it from the project.
  return wrapLayer(layer.get());
}

PyObject* getSelectedLayers(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // The selection is copied into the parameter here, which gives layerList a list that later edits
  // cannot change.
  return layerList(object->project()->selection);
}

// Looks at the direct children of the root only, not inside groups or masks. The comparison is
// exact, so "Fill" does not find a layer named "fill", although addLayer ignores case in type
// names.
PyObject* findLayerByName(PyObject* p_self, PyObject* p_arg) {
  std::string name;
  if (!argumentText(p_arg, name)) return nullptr;
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  const Layer* root = object->project()->root.get();
  // A project without a root layer finds nothing and gives None, the same answer as for an unknown
  // name. Null children are passed over.
  if (root)
    for (const SmartReference<Layer>& child : root->children)
      if (child && child->name == name) return wrapLayer(child.get());
  Py_RETURN_NONE;
}

PyObject* getAllLayers(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  const Layer* root = object->project()->root.get();
  // Without a root the result is an empty list, not None, so scripts can loop over it without a
  // test.
  return layerList(root ? root->children : std::vector<SmartReference<Layer>>());
}

// Goes through findTextureProject and not resolveTextureProject, so a dead wrapper, a missing
// object and a missing project all give the same RuntimeError and not a ReferenceError.
PyObject* getActiveLayer(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = findTextureProject(p_self);
  if (!object) {
    raiseLogged(PyExc_RuntimeError, kNoHandle);
    return nullptr;
  }
  const std::vector<SmartReference<Layer>>& selection = object->project()->selection;
  // The test has to come before front(), which is undefined on an empty vector.
  if (selection.empty()) Py_RETURN_NONE;
  return wrapLayer(selection.front().get());
}

PyObject* getAllLayerTypes(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // Starts empty and grows, because the entries are spread over several categories and their total
  // is not known in advance.
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  for (const LayerTypeCategory& category : layerTypeCatalogue()) {
    for (const LayerTypeCategory::Entry& entry : category.entries) {
      PyObject* text = pyFromString(entry.name);
      // Covers both failures at once: text is null if the string could not be made and still owned
      // if the append failed. Py_XDECREF below handles either case.
      if (!text || PyList_Append(list, text) < 0) {
        Py_XDECREF(text);
        Py_DECREF(list);
        return nullptr;
      }
      // PyList_Append takes a reference of its own, unlike PyList_SET_ITEM in layerList, so the
      // local one has to be released here.
      Py_DECREF(text);
    }
  }
  return list;
}

PyObject* recomposite(PyObject* p_self, PyObject*) {
  PainterSceneObject* object = nullptr;
  if (!resolveTextureProject(p_self, object)) return nullptr;
  // The project is held for the composite: nothing it runs may drop the last reference.
  SmartReference<LayerProject> project(object->project());
  // The links are renewed before the composite starts, so it works with the current materials.
  project->relinkAllMaterials();
  project->recomposite(true, true, false);
  Py_RETURN_NONE;
}

// The rows are static because buildMethodTable receives only a pointer to the first of them and
// walks on to the null row.
const PyMethodDef* objectMethods() {
  static const PyMethodDef rows[] = {
      {"addLinkedMaterial", &addLinkedMaterial, METH_VARARGS,
       "addLinkedMaterial(mat: orvo.Material)\nLinks the material (the \"Default\" material when none is given) to "
       "the project."},
      {"addLayer", &addLayer, METH_O,
       "addLayer(layerType: str) -> orvo.TextureProjectLayer\nAdds a layer of the type (a name of "
       "getAllLayerTypes(), in any case) at the selection."},
      {"getSelectedLayers", &getSelectedLayers, METH_NOARGS,
       "getSelectedLayers() -> List[orvo.TextureProjectLayer]\nThe selected layers, in selection order."},
      {"findLayerByName", &findLayerByName, METH_O,
       "findLayerByName(layerType: str) -> orvo.TextureProjectLayer\nThe first top-level layer of exactly this name, "
       "or None."},
      {"getAllLayers", &getAllLayers, METH_NOARGS,
       "getAllLayers() -> List[orvo.TextureProjectLayer]\nThe top-level layers, in order."},
      {"getActiveLayer", &getActiveLayer, METH_NOARGS,
       "getActiveLayer() -> orvo.TextureProjectLayer\nThe first selected layer, or None."},
      {"getAllLayerTypes", &getAllLayerTypes, METH_NOARGS,
       "getAllLayerTypes() -> List[str]\nThe names addLayer takes, in catalogue order."},
      {"recomposite", &recomposite, METH_NOARGS, "recomposite()\nRelinks the materials and composites every map."},
      {nullptr, nullptr, 0, nullptr},
  };
  return rows;
}

// The type's whole method table: the rows above, the maps' and the output maps'.
PyMethodDef g_methods[64];

// Python takes one method array per type, so the three tables are joined here. Counting starts at
// 0 on each call, so running it again rewrites the same rows instead of adding to them.
void buildMethodTable() {
  size_t n = 0;
  // The bound n + 1 < 64 keeps one place free for the closing null row, which leaves room for 63
  // methods. The two tables defined here and beside the project maps take 16 of them, so 47 are
  // left for the output maps; rows beyond that would be dropped without a message.
  for (const PyMethodDef* rows : {objectMethods(), textureProjectMapMethods(), textureProjectOutputMapMethods()})
    for (const PyMethodDef* row = rows; row->ml_name && n + 1 < sizeof(g_methods) / sizeof(g_methods[0]); ++row)
      g_methods[n++] = *row;
  g_methods[n] = PyMethodDef{nullptr, nullptr, 0, nullptr};
}

}  // namespace

std::string lowered(std::string p_text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes of non-ASCII text have where char is signed. The text is changed byte by byte, so
  // multi-byte characters are not lowered as a unit.
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

// The converter's own error is cleared and replaced, so every method that takes text through here
// reports the same TypeError. Attribute setters call attrToString directly and keep its message.
bool argumentText(PyObject* p_value, std::string& r_text) {
  if (attrToString(p_value, r_text)) return true;
  PyErr_Clear();
  raiseLogged(PyExc_TypeError, "invalid argument, conversion failed");
  return false;
}

// Finds the object afresh by its id on each call, so a wrapper does not rely on a pointer that may
// have become stale. It returns null without setting a Python error, and the caller has to raise
// one.
PainterSceneObject* findTextureProject(PyObject* p_wrapper) {
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_wrapper);
  Scene* scene = scriptScene();
  // An id of 0 counts as no object, so it is turned away before the scene is searched.
  if (!wrapper->alive || wrapper->uid == 0 || !scene || !scene->root) return nullptr;
  SceneObject* found = scene->findObjectById(wrapper->uid);
  if (!found || found->getTypeCode() != fourCC("PNTO")) return nullptr;
  auto* painter = static_cast<PainterSceneObject*>(found);
  // An object without a project is treated as not found. Callers rely on this and use
  // object->project() without a test of their own.
  return painter->project() ? painter : nullptr;
}

// Tests the alive flag itself, though findTextureProject does so too, to tell a deleted object
// from one that cannot be found. r_object is written only on success, and on failure the Python
// error is set.
bool resolveTextureProject(PyObject* p_wrapper, PainterSceneObject*& r_object) {
  if (!reinterpret_cast<PySceneObjectWrapper*>(p_wrapper)->alive) {
    raiseLogged(PyExc_ReferenceError, kGone);
    return false;
  }
  PainterSceneObject* found = findTextureProject(p_wrapper);
  if (!found) {
    raiseLogged(PyExc_ReferenceError, kWrongObject);
    return false;
  }
  r_object = found;
  return true;
}

// Must run before the type is made ready, because PyType_Ready builds the type's attributes from
// these tables. The joined table is filled before its address is handed over.
void fillTextureProjectObjectType(PyTypeObject& r_type) {
  buildMethodTable();
  r_type.tp_new = &textureProjectNew;
  r_type.tp_getset = kAttributes;
  r_type.tp_methods = g_methods;
}

}  // namespace orvo
