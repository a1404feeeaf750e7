// orvo.MeshObject: a mesh scene object's render flags, tangent convention, mesh, subdivision
// settings and the sub-meshes that give ranges of its triangles a material of their own.
#include <algorithm>
#include <cctype>
#include <string>

#include "anim/animationdeformer.h"
#include "core/cursor.h"
#include "core/log.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pyscenetypes.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Backs the Python type's attributes and its addSubmesh method. Every getter and setter first
// turns the Python wrapper into a live scene object through the scene, then reads or changes that
// object, its draw record or its subdivision descriptor. Setters convert the Python value before
// they touch anything, so a failed conversion returns -1 with the object unchanged. Changes to
// subdivision settings rebuild the tessellation only while subdivision is on; otherwise they are
// just stored. Several attributes share one getter and setter pair and are told apart by a small
// number packed into the closure pointer of the attribute table.
constexpr const char* kIncorrect = "The Scene Object doesn't exist or is of incorrect type";
// Indexed by the stored tangent mode plus one, because -1 is a valid mode: -1 reads as "Custom", 0
// as "Pellivar" and 3 as "3DS Max".
constexpr const char* kTangentNames[5] = {"Custom", "Pellivar", "Mikk", "Maya", "3DS Max"};
// The position of a name here is the value stored in the descriptor, and the same holds for the
// two arrays below. Reordering the names would change what stored values mean, and a new name also
// needs the count in namedNames raised.
constexpr const char* kModeNames[3] = {"Catmull-Clark", "Regular", "PN Triangles"};
constexpr const char* kWireNames[2] = {"Isolines", "Polygons"};
constexpr const char* kReductionNames[4] = {"None", "Low", "Medium", "High"};

// Takes its text by value, so the caller's string stays as it was. The cast to unsigned char
// matters because std::tolower has undefined behaviour for negative values other than EOF, which a
// plain char above 127 can be.
std::string lowered(std::string p_text) {
  for (char& c : p_text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return p_text;
}

// The type's own resolver: gone wrappers and objects of another kind are told apart.
bool meshObjectOf(PyObject* p_self, MeshSceneObject*& r_object) {
  // The cast reads nothing yet; the wrapper's fields are looked at only after the type check on
  // the next line has passed.
  auto* wrapper = reinterpret_cast<PySceneObjectWrapper*>(p_self);
  if (!PyObject_TypeCheck(p_self, orvoType(T_SceneObject)) || !wrapper->alive) {
    raiseLogged(PyExc_ReferenceError, "The Scene Object doesn't exist anymore");
    return false;
  }
  Scene* scene = pythonCurrentScene();
  // The wrapper holds an id, not a pointer, so the object is looked up again on each access. With
  // no current scene or an id of 0 the result is null, which ends in the second error below.
  SceneObject* found = scene && wrapper->uid != 0 ? scene->findObjectById(wrapper->uid) : nullptr;
  // The type code is compared before the static_cast, since that cast checks nothing at run time.
  r_object = found && found->getTypeCode() == fourCC("MSHO") ? static_cast<MeshSceneObject*>(found) : nullptr;
  if (!r_object) {
    raiseLogged(PyExc_ReferenceError, kIncorrect);
    return false;
  }
  return true;
}

PyObject* meshObjectNew(PyTypeObject*, PyObject*, PyObject*) {
  return newSceneObjectNamed<MeshSceneObject>("Mesh");
}

// ---- Flags ----

enum Flag { FLAG_SHADOWS, FLAG_CULL, FLAG_INVISIBLE, FLAG_FIX_MIRRORED };

// On failure the resolver has already raised the Python error, so callers only return their own
// failure value.
bool flagObject(PyObject* p_self, intptr_t p_flag, MeshSceneObject*& r_object) {
  // The invisible-to-camera flag goes through the type's own resolver, the others through the
  // shared one.
  if (p_flag == FLAG_INVISIBLE) return meshObjectOf(p_self, r_object);
  return sceneObjectAs(p_self, r_object);
}

PyObject* getFlag(PyObject* p_self, void* p_closure) {
  MeshSceneObject* object = nullptr;
  // Undoes the packing done by flag(). FLAG_SHADOWS is 0, so a null closure is a valid flag here
  // and not a missing one.
  const intptr_t flag = reinterpret_cast<intptr_t>(p_closure);
  if (!flagObject(p_self, flag, object)) return nullptr;
  switch (flag) {
    case FLAG_SHADOWS: return pyFromBool(object->drawRecord.castShadows);
    case FLAG_CULL: return pyFromBool(object->drawRecord.cullBackFaces);
    case FLAG_INVISIBLE: return pyFromBool(object->drawRecord.invisibleToCamera);
    default: return pyFromBool(object->getFixMirroredTangents());
  }
}

int setFlag(PyObject* p_self, PyObject* p_value, void* p_closure) {
  MeshSceneObject* object = nullptr;
  const intptr_t flag = reinterpret_cast<intptr_t>(p_closure);
  bool value = false;
  // The object is resolved before the value is converted, so a dead object is reported even when
  // the value is also of the wrong type.
  if (!flagObject(p_self, flag, object) || !attrToExactBool(p_value, value)) return -1;
  switch (flag) {
    case FLAG_SHADOWS: object->setCastShadows(value); break;
    case FLAG_CULL: object->setCullBackFaces(value); break;
    case FLAG_INVISIBLE: object->setInvisibleToCamera(value); break;
    // Stored only: the tangents are not generated again.
    default: object->fixMirroredTangents = value; break;
  }
  return 0;
}

// ---- Tangent space ----

PyObject* getTangentSpace(PyObject* p_self, void*) {
  MeshSceneObject* object = nullptr;
  if (!sceneObjectAs(p_self, object)) return nullptr;
  const int32_t mode = object->drawRecord.tangentSpace;
  // A mode outside -1 to 3 reads as an empty string instead of indexing past the names.
  return pyFromString(mode >= -1 && mode <= 3 ? kTangentNames[mode + 1] : "");
}

// Names are matched without regard to case. With no mesh, an empty text, an unknown name or
// subdivision switched on, the setter returns success and changes nothing, so Python sees no
// exception in those cases.
int setTangentSpace(PyObject* p_self, PyObject* p_value, void*) {
  MeshSceneObject* object = nullptr;
  std::string text;
  if (!sceneObjectAs(p_self, object) || !attrToString(p_value, text)) return -1;
  if (!object->mesh || text.empty()) return 0;
  if (object->subdivision->enabled) {
    logWarning("NOTE: Changing tangent mode for subdiv meshes currently unsupported..");
    return 0;
  }
  const std::string name = lowered(text);
  // Marks "no name matched". "Custom" has no branch below, so it can be read but assigning it ends
  // here as well.
  int32_t mode = -1;
  if (name == "pellivar") mode = TANGENT_SPACE_PELLIVAR;
  else if (name == "mikk") mode = TANGENT_SPACE_MIKK;
  else if (name == "maya") mode = TANGENT_SPACE_MAYA;
  else if (name == "3d studio max") mode = TANGENT_SPACE_3DSMAX;
  if (mode < 0) return 0;
  // Generates the tangents in the convention, renews the mesh's id and buffers and rebuilds the
  // sub-meshes' material-modified vertices.
  object->setTangentSpace(mode);
  return 0;
}

// ---- Mesh ----

PyObject* getMesh(PyObject* p_self, void*) {
  MeshSceneObject* object = nullptr;
  if (!meshObjectOf(p_self, object)) return nullptr;
  return wrapMesh(object->mesh.get());
}

// The given mesh becomes the object's own (base) mesh, the one files keep; a subdivided object
// builds its tessellation again from it. Its drawn tessellation given back (o.mesh = o.mesh) is
// the base mesh it was built from, not a new base to subdivide once more.
int setMesh(PyObject* p_self, PyObject* p_value, void*) {
  MeshSceneObject* object = nullptr;
  Mesh* mesh = nullptr;
  if (!meshObjectOf(p_self, object) || !attrToMesh(p_value, mesh)) return -1;
  // The comparison is by pointer, so only the very mesh being drawn is swapped for its base. It
  // has to happen before replaceMesh, which would otherwise take the tessellation as the new base.
  if (mesh == object->mesh.get()) mesh = deformTargetOf(object).mesh;
  // The object's current tangent mode is passed along, so giving it another mesh does not reset
  // the convention.
  object->replaceMesh(SmartReference<Mesh>(mesh), object->drawRecord.tangentSpace);
  return 0;
}

// ---- Subdivision ----

// Regenerated from scratch at the stored level when subdivision is on.
void retessellate(MeshSceneObject& r_object) {
  MeshSubdivisionDescriptor& sd = *r_object.subdivision;
  if (!sd.enabled) return;
  {
    // The inner block ends the wait cursor before the material vertex modifiers are refreshed.
    CursorScope wait(CURSOR_WAIT);
    // The earlier adaptive result is cleared before the level is set again, as the regeneration
    // starts from nothing. There may be no adaptive mesh yet, hence the null test.
    if (sd.adaptiveMesh) sd.adaptiveMesh->clear(false, false);
    r_object.setTessellationLevel(int32_t(sd.level), true);
    r_object.refreshStatsText();
  }
  r_object.refreshMaterialVertexModifiers();
}

PyObject* getEnabled(PyObject* p_self, void*) {
  MeshSceneObject* object = nullptr;
  return meshObjectOf(p_self, object) ? pyFromBool(object->subdivision->enabled) : nullptr;
}

int setEnabled(PyObject* p_self, PyObject* p_value, void*) {
  MeshSceneObject* object = nullptr;
  bool value = false;
  if (!meshObjectOf(p_self, object) || !attrToExactBool(p_value, value)) return -1;
  // applySubdivisionEnabled takes no argument, so the flag has to be stored before the call.
  object->subdivision->enabled = value;
  CursorScope wait(CURSOR_WAIT);
  object->applySubdivisionEnabled();
  return 0;
}

PyObject* getLevel(PyObject* p_self, void*) {
  MeshSceneObject* object = nullptr;
  if (!meshObjectOf(p_self, object)) return nullptr;
  const MeshSubdivisionDescriptor& sd = *object->subdivision;
  // The level lives in two separate fields, one for PN triangles and one for the other modes.
  // Changing the mode can therefore change the number read here without the level having been set.
  return pyFromInt(int32_t(sd.mode == SUBDIVISION_PN_TRIANGLES ? sd.pnTessellation : sd.level));
}

// Writes the field that getLevel reads for the current mode. The clamp comes before the cast to
// unsigned, because -3 cast directly would become a huge level; here it gives 0 for PN triangles
// and 1 otherwise.
int setLevel(PyObject* p_self, PyObject* p_value, void*) {
  MeshSceneObject* object = nullptr;
  int32_t value = 0;
  if (!meshObjectOf(p_self, object) || !attrToInt(p_value, value)) return -1;
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  // Levels below 1 become 1 (PN: below 0 become 0); the descriptor also bounds them above.
  if (sd.mode == SUBDIVISION_PN_TRIANGLES)
    sd.setPnTessellation(uint32_t(std::max(value, 0)));
  else
    sd.setLevel(std::max(value, 1));
  // With subdivision off the level is only stored, and no mesh work is done.
  if (!sd.enabled) return 0;
  CursorScope wait(CURSOR_WAIT);
  object->refreshTessellation(true);
  object->refreshMaterialVertexModifiers();
  return 0;
}

// Closures of the three named settings: the field, its names, how many.
enum Named { NAMED_MODE, NAMED_WIRE, NAMED_REDUCTION };

// Returns a reference, so the getter reads and the setter writes through the same selection. A
// selector that is neither mode nor wireframe means reduction; namedNames follows the same order,
// and the two must stay in step.
uint32_t& namedField(MeshSubdivisionDescriptor& r_sd, intptr_t p_which) {
  return p_which == NAMED_MODE ? r_sd.mode : p_which == NAMED_WIRE ? r_sd.wireframeMode : r_sd.reduction;
}

const char* const* namedNames(intptr_t p_which, uint32_t& r_count) {
  r_count = p_which == NAMED_MODE ? 3 : p_which == NAMED_WIRE ? 2 : 4;
  return p_which == NAMED_MODE ? kModeNames : p_which == NAMED_WIRE ? kWireNames : kReductionNames;
}

PyObject* getNamed(PyObject* p_self, void* p_closure) {
  MeshSceneObject* object = nullptr;
  if (!meshObjectOf(p_self, object)) return nullptr;
  const intptr_t which = reinterpret_cast<intptr_t>(p_closure);
  uint32_t count = 0;
  const char* const* names = namedNames(which, count);
  const uint32_t value = namedField(*object->subdivision, which);
  // The bound guards the array: a mode value of 3, with three names, reads as an empty string.
  return pyFromString(value < count ? names[value] : "");
}

// Compares both sides in lower case and stores the index of the match, so "pn triangles" stores 2.
// A text that matches nothing leaves the field as it was and raises no error, though an enabled
// subdivision is still regenerated.
int setNamed(PyObject* p_self, PyObject* p_value, void* p_closure) {
  MeshSceneObject* object = nullptr;
  std::string text;
  if (!meshObjectOf(p_self, object) || !attrToString(p_value, text)) return -1;
  const intptr_t which = reinterpret_cast<intptr_t>(p_closure);
  uint32_t count = 0;
  const char* const* names = namedNames(which, count);
  const std::string name = lowered(text);
  for (uint32_t i = 0; i < count; ++i)
    if (name == lowered(names[i])) namedField(*object->subdivision, which) = i;
  retessellate(*object);
  return 0;
}

PyObject* getSharpen(PyObject* p_self, void*) {
  MeshSceneObject* object = nullptr;
  return meshObjectOf(p_self, object) ? pyFromBool(object->subdivision->sharpenCorners) : nullptr;
}

int setSharpen(PyObject* p_self, PyObject* p_value, void*) {
  MeshSceneObject* object = nullptr;
  bool value = false;
  if (!meshObjectOf(p_self, object) || !attrToExactBool(p_value, value)) return -1;
  object->subdivision->sharpenCorners = value;
  retessellate(*object);
  return 0;
}

PyObject* getSmoothing(PyObject* p_self, void*) {
  MeshSceneObject* object = nullptr;
  return meshObjectOf(p_self, object) ? pyFromFloat(object->subdivision->pnSmoothing) : nullptr;
}

// The value is stored in every mode, so it is already in place if PN triangles are chosen or
// subdivision is enabled later.
int setSmoothing(PyObject* p_self, PyObject* p_value, void*) {
  MeshSceneObject* object = nullptr;
  float value = 0.0f;
  if (!meshObjectOf(p_self, object) || !attrToFiniteFloat(p_value, value)) return -1;
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.pnSmoothing = value;
  // The smoothing shapes only a PN-triangle subdivision that is shown.
  if (sd.enabled && sd.mode == SUBDIVISION_PN_TRIANGLES) retessellate(*object);
  return 0;
}

// ---- addSubmesh ----

PyObject* addSubmesh(PyObject* p_self, PyObject* p_args) {
  MeshSceneObject* object = nullptr;
  if (!meshObjectOf(p_self, object)) return nullptr;
  const char* name = nullptr;
  PyObject* material = Py_None;
  int start = 0;
  int count = -1;
  // Only the name is required, and arguments are positional. The name and material pointers are
  // borrowed from the argument tuple, so neither is released here.
  if (!PyArg_ParseTuple(p_args, "s|Oii", &name, &material, &start, &count)) return nullptr;
  // The range refers to the base mesh and not to the drawn tessellation, whose index count can
  // differ.
  const Mesh* base = deformTargetOf(object).mesh;
  if (!base) {
    raiseLogged(PyExc_ValueError, "No Mesh");
    return nullptr;
  }
  const uint64_t indexCount = base->numIndices();
  // An empty mesh fails here even for start 0, since 0 >= 0.
  if (uint64_t(uint32_t(start)) >= indexCount || start < 0) {
    raiseLogged(PyExc_ValueError, "Start Index out of Bounds");
    return nullptr;
  }
  // Any negative count means "up to the end": with 36 indices and start 30 the length is 6. A
  // count of 0 is accepted and gives an empty range.
  const uint64_t length = count < 0 ? indexCount - uint64_t(start) : uint64_t(count);
  // The sum is made in 64 bits, so two large 32-bit values cannot wrap around and pass. With 36
  // indices and start 30, a count of 6 reaches exactly 36 and is accepted, while 7 is refused.
  if (uint64_t(start) + length > indexCount) {
    raiseLogged(PyExc_ValueError, "Index Count out of Bounds");
    return nullptr;
  }
  // Used when the material is left out or given as None.
  SmartReference<MaterialResource> assigned = sharedDefaultMaterial();
  if (material != Py_None) {
    MaterialResource* given = nullptr;
    if (!attrToMaterial(material, given)) return nullptr;
    assigned = given;
  }
  // This reference keeps the sub-mesh alive until its wrapper is returned; addChild gets a
  // reference of its own.
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(object->getScene()));
  sub->name = name;
  sub->setMaterial(assigned);
  object->addChild(SmartReference<SceneObject>(sub.get()), false);
  // The edges of plain triangles sit at twice their indices; a polygon mesh has fewer, and its
  // range ends with its wireframe.
  uint32_t lineStart = 2 * uint32_t(start), lineCount = 2 * uint32_t(length);
  // Adjusts both values in place, so it must run before setup receives them. For start 30 and
  // length 6 they come in as 60 and 12.
  fitSubMeshLines(*base, lineStart, lineCount);
  sub->setup(assigned, uint32_t(start), uint32_t(length), lineStart, lineCount);
  // A subdivided object builds its tessellation again with the new range among its own.
  if (object->subdivision->enabled)
    object->replaceMesh(SmartReference<Mesh>(const_cast<Mesh*>(base)), object->drawRecord.tangentSpace);
  // Sent last, once the sub-mesh has its range and any tessellation has been rebuilt.
  postMaterialAssigned(assigned.get(), sub.get());
  return wrapSceneObject(sub.get());
}

// Packs the enumerator into the pointer itself; it points at nothing and must never be
// dereferenced, only cast back to intptr_t.
void* flag(Flag p_flag) { return reinterpret_cast<void*>(intptr_t(p_flag)); }
void* named(Named p_named) { return reinterpret_cast<void*>(intptr_t(p_named)); }

// The entry of nulls ends the table. Python keeps pointers into this array, so it needs static
// lifetime, as does the attribute table below.
PyMethodDef kMethods[] = {
    {"addSubmesh", &addSubmesh, METH_VARARGS,
     "addSubmesh(name: str, material: orvo.Material = None, startIndex: int = 0, indexCount: int = -1)\n"
     "Adds a sub-mesh over a range of the index array and returns it."},
    {nullptr, nullptr, 0, nullptr},
};

// Attributes served by getFlag or getNamed need the matching flag() or named() closure, because
// both enums start at 0 and a mixed-up closure would silently select another setting. The others
// ignore their closure and pass null.
PyGetSetDef kAttributes[] = {
    {"castShadows", &getFlag, &setFlag, "castShadows: bool\nWhether the mesh casts shadows.", flag(FLAG_SHADOWS)},
    {"cullBackFaces", &getFlag, &setFlag, "cullBackFaces: bool\nWhether back faces are culled.", flag(FLAG_CULL)},
    {"tangentSpace", &getTangentSpace, &setTangentSpace,
     "tangentSpace: str\n\"Pellivar\", \"Mikk\", \"Maya\" or \"3D Studio Max\" (read as \"3DS Max\").", nullptr},
    {"fixMirroredTangents", &getFlag, &setFlag, "fixMirroredTangents: bool\nSplit vertices of mirrored tangents.",
     flag(FLAG_FIX_MIRRORED)},
    {"mesh", &getMesh, &setMesh, "mesh: orvo.Mesh\nThe mesh data the object draws.", nullptr},
    {"subdivisionEnabled", &getEnabled, &setEnabled, "subdivisionEnabled: bool\nWhether the mesh is subdivided.",
     nullptr},
    {"subdivisionLevel", &getLevel, &setLevel, "subdivisionLevel: int\nThe subdivision level.", nullptr},
    {"subdivisionMode", &getNamed, &setNamed,
     "subdivisionMode: str\n\"Catmull-Clark\", \"Regular\" or \"PN Triangles\".", named(NAMED_MODE)},
    {"subdivisionSharpenCorners", &getSharpen, &setSharpen,
     "subdivisionSharpenCorners: bool\nBorder corner vertices stay fixed.", nullptr},
    {"subdivisionSmoothing", &getSmoothing, &setSmoothing, "subdivisionSmoothing: float\nPN-triangle smoothing.",
     nullptr},
    {"subdivisionWireframeMode", &getNamed, &setNamed, "subdivisionWireframeMode: str\n\"Isolines\" or \"Polygons\".",
     named(NAMED_WIRE)},
    {"subdivisionGeometryReduction", &getNamed, &setNamed,
     "subdivisionGeometryReduction: str\n\"None\", \"Low\", \"Medium\" or \"High\".", named(NAMED_REDUCTION)},
    {"invisibleToCamera", &getFlag, &setFlag, "invisibleToCamera: bool\nHidden from the camera, still lit and shadowing.",
     flag(FLAG_INVISIBLE)},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Must run before PyType_Ready is called on the type, because that call reads the method and
// attribute tables to fill the type's dictionary.
void fillMeshObjectType(PyTypeObject& r_type) {
  r_type.tp_new = &meshObjectNew;
  r_type.tp_methods = kMethods;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
