/*
 * Connects Python attribute access on scene objects to the live C++ objects. Each getter or setter
 * first resolves the Python object to its scene object, then reads or writes it directly; setters
 * convert the Python value into a local before touching the object. Many attributes share one
 * getter and setter pair, and the closure stored in the attribute table tells the pair which
 * field, control or texture is meant. The constructors add a new object to the current scene's
 * root and return its wrapper. The fill functions at the end hang the tables and constructors on
 * the type objects, which has to happen before Python readies those types.
 */
#include "material/materialevents.h"
#include "python/pyobjecttypes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "anim/animationdeformer.h"
#include "app/editor.h"
#include "core/log.h"
#include "python/orvomodule.h"
#include "python/pyattrhelpers.h"
#include "python/wrappers.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/shadowcatchersceneobject.h"
#include "mesh/mesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/transformsceneobject.h"
#include "scene/turntablesceneobject.h"

namespace orvo {

namespace {

// Null when there is no editor, so callers test the result, and the scene's root as well, before
// using either.
Scene* currentScene() { return Editor::Main ? Editor::Main->getScene() : nullptr; }

// Python calls a setter with a null value for "del object.attribute". True means the TypeError is
// already set and the setter has to return -1.
bool deleting(PyObject* p_value) {
  if (p_value) return false;
  PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
  return true;
}

// Exactly a bool: 1 and 0 are refused.
bool exactBool(PyObject* p_value, bool& r_value) {
  // Must come before PyBool_Check, which reads the object's type and cannot take a null pointer.
  if (deleting(p_value)) return false;
  if (!PyBool_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a boolean");
    return false;
  }
  // True is a single object in Python, so comparing pointers is enough once the type is known to
  // be bool. r_value is written only here, so a refused value leaves the caller's variable as it
  // was.
  r_value = p_value == Py_True;
  return true;
}

// Shared constructor body for types that can be built from a Scene pointer and are SceneObjects.
// Every successful call changes the scene: the object is a child of the root before Python
// receives its wrapper.
template <class T>
PyObject* newInScene(const char* p_name) {
  Scene* scene = currentScene();
  if (!scene || !scene->root) {
    raiseLogged(PyExc_RuntimeError, "There is no scene to add the Object to");
    return nullptr;
  }
  // This local reference keeps the object alive from its creation until the wrapper has been made.
  SmartReference<T> object(new T(scene));
  object->name = p_name;
  scene->root->addChild(SmartReference<SceneObject>(object.get()), false);
  return wrapSceneObject(object.get());
}

// ---- orvo.TransformObject ----

PyObject* centerPivot(PyObject* p_self, PyObject*) {
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_self, object)) return nullptr;
  object->centerPivotOnBounds();
  Py_RETURN_NONE;
}

// These values travel inside the closure pointer of the attribute table. The first is zero, so a
// table row with a null closure would be taken for the translation.
enum TransformPart { PART_TRANSLATION, PART_ROTATION, PART_SCALE, PART_PIVOT };

// Returns a pointer into the object's own transform, not a copy: writing through it changes the
// object at once, without any notification. Any part that is not one of the three named cases
// falls to the pivot.
float* partOf(SceneObject& r_object, intptr_t p_part) {
  switch (p_part) {
    case PART_TRANSLATION: return r_object.transform.translation;
    case PART_ROTATION: return r_object.transform.rotation;
    case PART_SCALE: return r_object.transform.scale;
    default: return r_object.transform.pivot;
  }
}

PyObject* getPart(PyObject* p_self, void* p_closure) {
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_self, object)) return nullptr;
  return pyFromVec3(partOf(*object, reinterpret_cast<intptr_t>(p_closure)));
}

// Writes one of the four vectors, then tells the object. The whole list is converted into a local
// array first, so a list refused at its last element does not leave x and y already changed.
int setPart(PyObject* p_self, PyObject* p_value, void* p_closure) {
  SceneObject* object = nullptr;
  if (!attrToSceneObject(p_self, object)) return -1;
  float value[3];
  if (!attrToColor3(p_value, value)) return -1;
  const intptr_t part = reinterpret_cast<intptr_t>(p_closure);
  float* target = partOf(*object, part);
  for (int i = 0; i < 3; ++i) target[i] = value[i];
  // The pivot goes through setLocalTransform, with the matrix taken after the new pivot is stored.
  // The other three parts are already in place and only need the change passed on.
  if (part == PART_PIVOT)
    object->setLocalTransform(object->transform.getMatrix());
  else
    object->propagateTransformChanged();
  return 0;
}

PyMethodDef kTransformMethods[] = {
    {"centerPivot", &centerPivot, METH_NOARGS,
     "centerPivot()\nMoves the pivot to the centre of the object's bounds without moving the object."},
    {nullptr, nullptr, 0, nullptr},
};

// All rows share getPart and setPart and differ only in the closure. The row of nulls ends the
// table; Python reads on until it finds it.
PyGetSetDef kTransformAttributes[] = {
    {"position", &getPart, &setPart, "position: List[float]\nThe translation [x, y, z].",
     reinterpret_cast<void*>(intptr_t(PART_TRANSLATION))},
    {"rotation", &getPart, &setPart, "rotation: List[float]\nEuler angles [x, y, z] in degrees.",
     reinterpret_cast<void*>(intptr_t(PART_ROTATION))},
    {"scale", &getPart, &setPart, "scale: List[float]\nThe scale [x, y, z].",
     reinterpret_cast<void*>(intptr_t(PART_SCALE))},
    {"pivot", &getPart, &setPart, "pivot: List[float]\nThe point that rotation and scale keep fixed.",
     reinterpret_cast<void*>(intptr_t(PART_PIVOT))},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* transformNew(PyTypeObject*, PyObject*, PyObject*) { return newInScene<GroupSceneObject>("Object"); }

// ---- orvo.PyTurntableObject ----

PyObject* turntableNew(PyTypeObject*, PyObject*, PyObject*) { return newInScene<TurntableSceneObject>("Turntable"); }

PyObject* getEnabled(PyObject* p_self, void*) {
  TurntableSceneObject* object = nullptr;
  return sceneObjectAs(p_self, object) ? pyFromBool(object->enabled) : nullptr;
}

int setEnabled(PyObject* p_self, PyObject* p_value, void*) {
  TurntableSceneObject* object = nullptr;
  bool value = false;
  // The value is looked at only if the object resolved, and the flag is stored only if both steps
  // succeeded.
  if (!sceneObjectAs(p_self, object) || !exactBool(p_value, value)) return -1;
  object->enabled = value;
  return 0;
}

PyObject* getSpinRate(PyObject* p_self, void*) {
  TurntableSceneObject* object = nullptr;
  return sceneObjectAs(p_self, object) ? pyFromFloat(object->spinRate) : nullptr;
}

int setSpinRate(PyObject* p_self, PyObject* p_value, void*) {
  TurntableSceneObject* object = nullptr;
  float value = 0.0f;
  if (!sceneObjectAs(p_self, object) || !attrToFiniteFloat(p_value, value)) return -1;
  // Goes through the object's setter, whereas the enabled flag is a plain field write.
  object->setSpinRate(value);
  return 0;
}

PyGetSetDef kTurntableAttributes[] = {
    {"enabled", &getEnabled, &setEnabled, "enabled: bool\nWhether the turntable spins.", nullptr},
    {"spinRate", &getSpinRate, &setSpinRate, "spinRate: float\nDegrees per second.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- orvo.ShadowCatcherObject ----

PyObject* catcherNew(PyTypeObject*, PyObject*, PyObject*) {
  // Repeats the steps of newInScene for the catcher, so a change in how new objects join the scene
  // has to be made in both places.
  Scene* scene = currentScene();
  if (!scene || !scene->root) {
    raiseLogged(PyExc_RuntimeError, "There is no scene to add the Object to");
    return nullptr;
  }
  SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene));
  catcher->name = "Shadow Catcher";
  scene->root->addChild(SmartReference<SceneObject>(catcher.get()), false);
  return wrapSceneObject(catcher.get());
}

// The closure names the catcher's control and its kind: 'b' exact bool, 'f' float, 'c' channel,
// 'i' inverted-roughness (read as 1.0 or 0.0, written from any number).
struct CatcherValue {
  // Passed as it stands to getControlValue and setControlValue, so it has to match the catcher's
  // own name for the control; it can differ from the Python attribute, as "fadeChannel" does from
  // textureChannel.
  const char* control;
  // A letter without a case of its own is handled as a float by both the getter and the setter.
  char kind;
};

// The attribute table stores the addresses of these constants, so they must live as long as the
// Python type does.
const CatcherValue kSkyShadow = {"Sky Shadow", 'b'};
const CatcherValue kIndirectShadow = {"Indirect Shadow", 'b'};
const CatcherValue kEdgeFade = {"Edge Fade", 'b'};
const CatcherValue kFadeRadius = {"Fade Radius", 'f'};
const CatcherValue kFadeFalloff = {"Fade Falloff", 'f'};
const CatcherValue kFadeChannel = {"fadeChannel", 'c'};
const CatcherValue kOpacity = {"Opacity", 'f'};
const CatcherValue kRoughness = {"Roughness", 'f'};
const CatcherValue kRoughnessChannel = {"roughnessChannel", 'c'};
const CatcherValue kInvertRoughness = {"Invert Roughness", 'i'};
const CatcherValue kSpecularIntensity = {"Specular Intensity", 'f'};
const CatcherValue kSpecularFresnel = {"Specular Fresnel", 'f'};
const CatcherValue kSpecularChannel = {"specularChannel", 'c'};

// Every control is held as a float; the kind decides which Python type that float becomes.
PyObject* getCatcherValue(PyObject* p_self, void* p_closure) {
  ShadowCatcherSceneObject* catcher = nullptr;
  if (!sceneObjectAs(p_self, catcher)) return nullptr;
  const CatcherValue& value = *static_cast<const CatcherValue*>(p_closure);
  // Starts at zero, so a control that getControlValue does not write reads as False, 0.0 or "R".
  float stored = 0.0f;
  catcher->getControlValue(value.control, stored);
  switch (value.kind) {
    case 'b': return pyFromBool(stored != 0.0f);
    case 'i': return PyFloat_FromDouble(stored != 0.0f ? 1.0 : 0.0);
    case 'c': {
      static const char* letters[] = {"R", "G", "B", "A"};
      // The fraction is dropped and the index is then clamped to the four letters: 2.0 gives "B",
      // 7.0 gives "A" and -1.0 gives "R".
      const int32_t index = int32_t(stored);
      return pyFromString(letters[index < 0 ? 0 : index > 3 ? 3 : index]);
    }
    default: return pyFromFloat(stored);
  }
}

// The reverse of getCatcherValue: each case turns the Python value into the float the control
// holds, and a failed conversion returns before setControlValue is reached.
int setCatcherValue(PyObject* p_self, PyObject* p_value, void* p_closure) {
  ShadowCatcherSceneObject* catcher = nullptr;
  if (!sceneObjectAs(p_self, catcher)) return -1;
  const CatcherValue& value = *static_cast<const CatcherValue*>(p_closure);
  float stored = 0.0f;
  switch (value.kind) {
    case 'b': {
      bool flag = false;
      if (!exactBool(p_value, flag)) return -1;
      stored = flag ? 1.0f : 0.0f;
      break;
    }
    case 'i':
      if (!attrToFiniteFloat(p_value, stored)) return -1;
      // Any number other than zero counts as on: 0.3 and -2 both store 1.0.
      stored = stored != 0.0f ? 1.0f : 0.0f;
      break;
    case 'c': {
      std::string text;
      if (!attrToString(p_value, text)) return -1;
      // An empty string is accepted and leaves the channel unchanged.
      if (text.empty()) return 0;
      // The cast matters because toupper is undefined for negative values, which a plain char can
      // hold for non-ASCII text.
      const char letter = char(std::toupper(static_cast<unsigned char>(text[0])));
      // Only the first letter counts, in either case: "green" stores 1.0 and "b" stores 2.0.
      // Anything else, such as "x", selects red with 0.0.
      stored = letter == 'A' ? 3.0f : letter == 'B' ? 2.0f : letter == 'G' ? 1.0f : 0.0f;
      break;
    }
    default:
      if (!attrToFiniteFloat(p_value, stored)) return -1;
      break;
  }
  catcher->setControlValue(value.control, stored);
  return 0;
}

// The closure is the texture box.
PyObject* getCatcherTexture(PyObject* p_self, void* p_closure) {
  ShadowCatcherSceneObject* catcher = nullptr;
  if (!sceneObjectAs(p_self, catcher)) return nullptr;
  bool enabled = false;
  SmartReference<TextureResource> texture;
  switch (reinterpret_cast<intptr_t>(p_closure)) {
    case SHADOW_CATCHER_FADE_TEXTURE: texture = catcher->getFadeTexture(enabled); break;
    case SHADOW_CATCHER_ROUGHNESS_TEXTURE: texture = catcher->getRoughnessTexture(enabled); break;
    default: texture = catcher->getSpecularTexture(enabled); break;
  }
  // The enabled flag filled above is not used, so the path is reported whether or not the texture
  // is switched on. No texture, or one without a name, reads as an empty string.
  return pyFromString(texture && texture->name() ? texture->name() : "");
}

int setCatcherTexture(PyObject* p_self, PyObject* p_value, void* p_closure) {
  ShadowCatcherSceneObject* catcher = nullptr;
  if (!sceneObjectAs(p_self, catcher)) return -1;
  std::string path;
  if (!attrToString(p_value, path)) return -1;
  // A file that does not load leaves the stored texture as it was, without an error. The
  // cache knows textures by absolute path.
  if (!path.empty() && path != "none" && path != "nil") path = absoluteFromWorkingFolder(path);
  // An empty path, "none" and "nil" arrive here unchanged, while any other text has been made
  // absolute.
  switch (reinterpret_cast<intptr_t>(p_closure)) {
    case SHADOW_CATCHER_FADE_TEXTURE: catcher->setFadeTexture(path, true); break;
    case SHADOW_CATCHER_ROUGHNESS_TEXTURE: catcher->setRoughnessTexture(path, true); break;
    default: catcher->setSpecularTexture(path, true); break;
  }
  return 0;
}

// The closure field is a plain void pointer, hence the const_cast; the getter and setter cast it
// back to const and never write through it.
void* valueClosure(const CatcherValue& p_value) { return const_cast<CatcherValue*>(&p_value); }
// Carries the number itself rather than an address, so it must not be dereferenced.
void* textureClosure(ShadowCatcherTexture p_which) { return reinterpret_cast<void*>(intptr_t(p_which)); }

// The callbacks and the closure of a row belong together: the value pair follows the closure as a
// pointer, the texture pair reads it as a number. A texture closure in a value row would make a
// small integer be used as an address.
PyGetSetDef kCatcherAttributes[] = {
    {"skyShadow", &getCatcherValue, &setCatcherValue, "skyShadow: bool", valueClosure(kSkyShadow)},
    {"indirectShadow", &getCatcherValue, &setCatcherValue, "indirectShadow: bool", valueClosure(kIndirectShadow)},
    {"edgeFade", &getCatcherValue, &setCatcherValue, "edgeFade: bool", valueClosure(kEdgeFade)},
    {"fadeRadius", &getCatcherValue, &setCatcherValue, "fadeRadius: float", valueClosure(kFadeRadius)},
    {"fadeFalloff", &getCatcherValue, &setCatcherValue, "fadeFalloff: float", valueClosure(kFadeFalloff)},
    {"fadeTexturePath", &getCatcherTexture, &setCatcherTexture, "fadeTexturePath: str",
     textureClosure(SHADOW_CATCHER_FADE_TEXTURE)},
    {"textureChannel", &getCatcherValue, &setCatcherValue, "textureChannel: str", valueClosure(kFadeChannel)},
    {"opacity", &getCatcherValue, &setCatcherValue, "opacity: float", valueClosure(kOpacity)},
    {"roughness", &getCatcherValue, &setCatcherValue, "roughness: float", valueClosure(kRoughness)},
    {"roughnessTexturePath", &getCatcherTexture, &setCatcherTexture, "roughnessTexturePath: str",
     textureClosure(SHADOW_CATCHER_ROUGHNESS_TEXTURE)},
    {"roughnessTextureChannel", &getCatcherValue, &setCatcherValue, "roughnessTextureChannel: str",
     valueClosure(kRoughnessChannel)},
    {"invertRoughness", &getCatcherValue, &setCatcherValue, "invertRoughness: bool",
     valueClosure(kInvertRoughness)},
    {"specularIntensity", &getCatcherValue, &setCatcherValue, "specularIntensity: float",
     valueClosure(kSpecularIntensity)},
    {"specularFresnel", &getCatcherValue, &setCatcherValue, "specularFresnel: float", valueClosure(kSpecularFresnel)},
    {"specularTexturePath", &getCatcherTexture, &setCatcherTexture, "specularTexturePath: str",
     textureClosure(SHADOW_CATCHER_SPECULAR_TEXTURE)},
    {"specularTextureChannel", &getCatcherValue, &setCatcherValue, "specularTextureChannel: str",
     valueClosure(kSpecularChannel)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- orvo.SubMeshObject ----

enum SubMeshPart { SUBMESH_START, SUBMESH_COUNT };

PyObject* getRange(PyObject* p_self, void* p_closure) {
  SubMeshSceneObject* sub = nullptr;
  if (!sceneObjectAs(p_self, sub)) return nullptr;
  const SubMeshRange& range = sub->savedRange;
  // Widened before conversion, so an unsigned value above 2147483647 does not turn negative in
  // Python.
  return PyLong_FromLongLong(
      (long long)(reinterpret_cast<intptr_t>(p_closure) == SUBMESH_START ? range.indexStart : range.indexCount));
}

// Changes one end of the sub-mesh's index range and brings the matching line range along.
// Everything is checked and worked out in a copy, and setup then applies all four numbers
// together.
int setRange(PyObject* p_self, PyObject* p_value, void* p_closure) {
  SubMeshSceneObject* sub = nullptr;
  if (!sceneObjectAs(p_self, sub)) return -1;
  int32_t n = 0;
  if (!attrToInt(p_value, n)) return -1;
  const SubMeshRange range = sub->savedRange;
  const bool start = reinterpret_cast<intptr_t>(p_closure) == SUBMESH_START;
  // The range is kept as addSubmesh keeps it: a negative value would be stored as four billion,
  // a start past the last index or a count past the end names indices the mesh does not have.
  // A new start keeps the count up to the last index. A subdivided object's ranges are those of
  // its base mesh.
  MeshSceneObject* owner = sub->getParentMesh();
  Mesh* mesh = deformTargetOf(owner).mesh;
  // Without a mesh there is no upper limit to check against, so only negative values are refused.
  const uint64_t indices = mesh ? mesh->numIndices() : UINT64_MAX;
  // The start must name an existing index: with 36 indices, 35 is accepted and 36 is refused.
  if (start && (n < 0 || uint64_t(n) >= indices)) {
    raiseLogged(PyExc_ValueError, "Start Index out of Bounds");
    return -1;
  }
  // The sum is taken in 64 bits so that it cannot wrap. With 36 indices and a start of 12, a count
  // of 24 is accepted and 25 is refused.
  if (!start && (n < 0 || uint64_t(range.indexStart) + uint64_t(n) > indices)) {
    raiseLogged(PyExc_ValueError, "Index Count out of Bounds");
    return -1;
  }
  const uint32_t value = uint32_t(n);
  SubMeshRange next = range;
  if (start) {
    next.indexStart = value;
    // Shortens the count to whole triangles that still fit. With 36 indices and a count of 36, a
    // new start of 10 leaves 26 indices, which rounds down to 24. A count that already fits is
    // kept.
    next.indexCount = uint32_t(std::min<uint64_t>(range.indexCount, (indices - value) / 3 * 3));
    // There are two line indices for each triangle index, since three corners make three edges of
    // two ends each; a start of 12 gives a line start of 24.
    next.lineStart = 2 * value;
  } else {
    next.indexCount = value;
    next.lineCount = 2 * value;
  }
  // Comes before setup, which receives these same two line fields. After a new start the line
  // count is still the old one at this point.
  if (mesh) fitSubMeshLines(*mesh, next.lineStart, next.lineCount);
  sub->setup(sub->getMaterial(), next.indexStart, next.indexCount, next.lineStart, next.lineCount);
  // With subdivision on, the owner is given the same base mesh again. This follows setup, so the
  // sub-mesh already holds its new range when replaceMesh runs.
  if (owner && owner->subdivision->enabled && mesh)
    owner->replaceMesh(SmartReference<Mesh>(mesh), owner->drawRecord.tangentSpace);
  return 0;
}

PyObject* getSubMaterial(PyObject* p_self, void*) {
  SubMeshSceneObject* sub = nullptr;
  if (!sceneObjectAs(p_self, sub)) return nullptr;
  return wrapMaterial(sub->getMaterial().get());
}

int setSubMaterial(PyObject* p_self, PyObject* p_value, void*) {
  SubMeshSceneObject* sub = nullptr;
  if (!sceneObjectAs(p_self, sub)) return -1;
  MaterialResource* material = nullptr;
  if (!attrToMaterial(p_value, material)) return -1;
  sub->setMaterial(SmartReference<MaterialResource>(material));
  // Posted after the assignment, so a receiver that asks the sub-mesh for its material finds the
  // new one.
  postMaterialAssigned(material, sub);
  return 0;
}

PyGetSetDef kSubMeshAttributes[] = {
    {"startIndex", &getRange, &setRange, "startIndex: int\nThe first index of the range.",
     reinterpret_cast<void*>(intptr_t(SUBMESH_START))},
    {"indexCount", &getRange, &setRange, "indexCount: int\nThe number of indices of the range.",
     reinterpret_cast<void*>(intptr_t(SUBMESH_COUNT))},
    {"material", &getSubMaterial, &setSubMaterial, "material: orvo.Material\nThe material the range is drawn with.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Only stores pointers to the static tables. Python builds the attributes from them when the type
// is readied, so later changes to these slots would not show.
void fillTransformObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &transformNew;
  r_type.tp_methods = kTransformMethods;
  r_type.tp_getset = kTransformAttributes;
}

void fillTurntableObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &turntableNew;
  r_type.tp_getset = kTurntableAttributes;
}

void fillShadowCatcherObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &catcherNew;
  r_type.tp_getset = kCatcherAttributes;
}

// Sets no constructor, unlike the other three: nothing here creates a sub-mesh from Python, and
// the attributes work on ones that already exist.
void fillSubMeshObjectType(PyTypeObject& r_type) { r_type.tp_getset = kSubMeshAttributes; }

}  // namespace orvo
