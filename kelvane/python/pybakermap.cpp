// The map handles of orvo.BakerObject: orvo.BakerMap (suffix, enabled, resetSuffix) and the ten
// types that add the settings of one kind of pass. A handle holds the map's display name and
// one reference to a wrapper of its baker; every member finds the baker through that wrapper
// and the map by name again, so a handle outliving its baker raises instead of following a
// freed map. Writes store into the map entry or its pass only.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bake/bakerpass.h"
#include "bake/bakerpassao.h"
#include "bake/bakerpasscurvature.h"
#include "bake/bakerpassheightposition.h"
#include "bake/bakerpassmaterial.h"
#include "bake/bakerpassnormal.h"
#include "bake/bakerpassraycast.h"
#include "bake/bakerpassuvisland.h"
#include "bake/bakerpasswireframe.h"
#include "bake/bakersceneobject.h"
#include "core/log.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pybaker.h"
#include "python/wrappers.h"
#include "scene/fourcc.h"

namespace orvo {

namespace {

constexpr const char* kNotConstructible =
    "This class cannot be constructed, it can only be created by orvo.BakerObject.getMap(name).";
// Raised when a handle has no owner, its owner is another kind of object, no map has its name, or
// the pass is not of the class a setting expects.
constexpr const char* kMapGone = "The Scene Object doesn't exist or is of incorrect type";

// The memory comes from the type's tp_alloc and not from a C++ constructor, so the members have to
// be plain pointers for which zero is a valid start. mapDealloc releases both.
struct PyBakerMapHandle {
  PyObject_HEAD
  std::string* name;  // owned; null reads as empty
  PyObject* owner;    // one reference to an orvo.BakerObject wrapper, or null
};

// ---- Types by display name ----

struct MapTypeRow {
  // Compared whole and with case, so "Normals (Object)" needs a row of its own beside "Normals".
  const char* name;
  OrvoType type;
};

// In the order the names are compared; the first match decides.
const MapTypeRow kMapTypes[] = {
    {"Normals", T_NormalBakerMap},
    {"Normals (Object)", T_NormalBakerMap},
    {"Height", T_HeightBakerMap},
    {"Position", T_PositionBakerMap},
    {"Curvature", T_CurvatureBakerMap},
    {"Concavity", T_CurvatureBakerMap},
    {"Cavity", T_CurvatureBakerMap},
    {"Convexity", T_CurvatureBakerMap},
    {"Thickness", T_ThicknessBakerMap},
    {"Bent Normals", T_BentNormalBakerMap},
    {"Bent Normals (Object)", T_BentNormalBakerMap},
    {"Ambient Occlusion", T_AOBakerMap},
    {"Ambient Occlusion (2)", T_AOBakerMap},
    {"UV Island", T_UVIslandBakerMap},
    {"Metalness", T_MetalnessBakerMap},
    {"Wireframe", T_WireframeBakerMap},
};

// A name without a row gets the plain type, which has suffix, enabled and resetSuffix but no pass
// settings. "Cavity" gives T_CurvatureBakerMap, while "cavity" gives T_BakerMap.
OrvoType mapTypeFor(const std::string& p_name) {
  for (const MapTypeRow& row : kMapTypes)
    if (p_name == row.name) return row.type;
  return T_BakerMap;
}

// ---- Construction and release ----

PyObject* mapNew(PyTypeObject*, PyObject*, PyObject*) {
  // Scripts are stopped here, but wrapBakerMap is not: it calls tp_alloc directly and does not go
  // through tp_new.
  raiseLogged(PyExc_Exception, kNotConstructible);
  return nullptr;
}

void mapDealloc(PyObject* p_object) {
  auto* handle = reinterpret_cast<PyBakerMapHandle*>(p_object);
  // Py_CLEAR nulls the member before it drops the reference, because the drop can run the
  // wrapper's own deallocation. Either member may be null here; Py_CLEAR and delete both accept
  // that.
  Py_CLEAR(handle->owner);
  delete handle->name;
  handle->name = nullptr;
  Py_TYPE(p_object)->tp_free(p_object);
}

// ---- The map of a handle ----

bool resolveBakerMap(PyObject* p_self, BakerMapRef& r_map) {
  // The pointers put into r_map lead into the baker. They are meant for the one member call that
  // asked for them and must not be stored in the handle.
  auto* handle = reinterpret_cast<PyBakerMapHandle*>(p_self);
  if (!handle->owner) {
    raiseLogged(PyExc_ReferenceError, kMapGone);
    return false;
  }
  SceneObject* object = nullptr;
  // This returns without raising, so it relies on the converter having set the Python error
  // already.
  if (!attrToSceneObject(handle->owner, object)) return false;
  // The type code has to be tested before the static_cast below, which does no check of its own.
  if (object->getTypeCode() != fourCC("BAKO")) {
    raiseLogged(PyExc_ReferenceError, kMapGone);
    return false;
  }
  // The lookup runs on each access, so a handle follows its name and not one particular map: if
  // the list is rebuilt with a map of the same name, an old handle works on the new one.
  r_map = findBakerMap(*static_cast<BakerSceneObject*>(object), handle->name ? *handle->name : std::string());
  if (!r_map.map) {
    raiseLogged(PyExc_ReferenceError, kMapGone);
    return false;
  }
  return true;
}

// Python calls a setter with a null value for "del handle.suffix". The setters test this after
// finding the map, so a deletion on a dead handle reports the missing object and not this
// TypeError.
bool refuseDeletion(PyObject* p_value) {
  if (p_value) return false;
  PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
  return true;
}

// ---- Members of every map ----

enum CommonField : int { C_SUFFIX, C_ENABLED };

// One getter serves both attributes, and the closure says which. Anything but C_SUFFIX is treated
// as enabled, so a new CommonField value needs a branch here and in setCommon.
PyObject* getCommon(PyObject* p_self, void* p_closure) {
  BakerMapRef ref;
  if (!resolveBakerMap(p_self, ref)) return nullptr;
  if (reinterpret_cast<intptr_t>(p_closure) == C_SUFFIX) return pyFromString(ref.map->suffix);
  // Both flags have to be set: included true with enabled false reads as False.
  return pyFromBool(ref.map->included && ref.map->enabled);
}

int setCommon(PyObject* p_self, PyObject* p_value, void* p_closure) {
  BakerMapRef ref;
  if (!resolveBakerMap(p_self, ref) || refuseDeletion(p_value)) return -1;
  if (reinterpret_cast<intptr_t>(p_closure) == C_SUFFIX) return attrToString(p_value, ref.map->suffix) ? 0 : -1;
  bool value = false;
  if (!attrToBool(p_value, value)) return -1;
  // The flags are written together, so that reading the attribute back gives the value just
  // assigned whatever state they were in before.
  ref.map->included = ref.map->enabled = value;
  return 0;
}

PyObject* resetSuffix(PyObject* p_self, PyObject*) {
  BakerMapRef ref;
  if (!resolveBakerMap(p_self, ref)) return nullptr;
  ref.map->suffix = ref.map->defaultSuffix;
  Py_RETURN_NONE;
}

PyGetSetDef kCommonAttributes[] = {
    {"suffix", &getCommon, &setCommon, "suffix: str\nThe map's file-name suffix.",
     reinterpret_cast<void*>(intptr_t(C_SUFFIX))},
    {"enabled", &getCommon, &setCommon, "enabled: bool\nThe map is in the baker's list and bakes.",
     reinterpret_cast<void*>(intptr_t(C_ENABLED))},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kCommonMethods[] = {
    {"resetSuffix", &resetSuffix, METH_NOARGS, "resetSuffix()\nThe suffix becomes the map's default suffix."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- Pass settings ----

enum SettingKind : uint8_t { S_BOOL, S_FLOAT, S_INT, S_NORMALIZATION, S_COLOR };

// Where a setting lives for a map of its type; null when the pass is not of the expected kind.
using SettingAt = void* (*)(BakerPass* p_pass, const BakerOutputMap* p_map);

// One row of a settings table. The kind must match the real type of the member behind "at",
// because getSetting and setSetting cast the void pointer by kind alone; the compiler would not
// notice a float member listed as S_BOOL.
struct Setting {
  const char* name;
  SettingKind kind;
  SettingAt at;
  const char* doc;
};

template <class T>
T* passAs(BakerPass* p_pass) {
  // Null for a null pass or one of another class. The accessors hand that null on, and getSetting
  // and setSetting turn it into a ReferenceError.
  return dynamic_cast<T*>(p_pass);
}

// The normal pass keeps one record per map, in the order of its maps.
BakerPassNormal::MapSettings* normalSettings(BakerPass* p_pass, const BakerOutputMap* p_map) {
  auto* pass = passAs<BakerPassNormal>(p_pass);
  if (!pass) return nullptr;
  // The map is recognised by its address, so p_map has to point into pass->maps itself. The second
  // map matches at i = 1 and gets settings[1]; a map beyond the first two gets no record.
  for (size_t i = 0; i < pass->maps.size() && i < 2; ++i)
    if (&pass->maps[i] == p_map) return &pass->settings[i];
  return nullptr;
}

// These four are written out because they need the map as well as the pass: two maps of one normal
// pass can have different flips and dithering.
void* normalFlipX(BakerPass* p, const BakerOutputMap* m) { auto* s = normalSettings(p, m); return s ? &s->flip[0] : nullptr; }
void* normalFlipY(BakerPass* p, const BakerOutputMap* m) { auto* s = normalSettings(p, m); return s ? &s->flip[1] : nullptr; }
void* normalFlipZ(BakerPass* p, const BakerOutputMap* m) { auto* s = normalSettings(p, m); return s ? &s->flip[2] : nullptr; }
void* normalDither(BakerPass* p, const BakerOutputMap* m) { auto* s = normalSettings(p, m); return s ? &s->dither : nullptr; }

// Makes an accessor for a setting that belongs to the whole pass. The map argument is ignored, so
// maps of the same pass read and write one value. MEMBER is pasted behind "pass->" and may be an
// element such as flip[0].
#define KV_BAKER_SETTING(NAME, CLASS, MEMBER)                        \
  void* NAME(BakerPass* p_pass, const BakerOutputMap*) {             \
    auto* pass = passAs<CLASS>(p_pass);                              \
    return pass ? static_cast<void*>(&pass->MEMBER) : nullptr;       \
  }

// The cone accessors cast to BakerPassAO and are listed in the thickness, bent normal and
// occlusion tables, so the passes behind those maps have to be of that class or derived from it.
// Otherwise the setting raises.
KV_BAKER_SETTING(heightDither, BakerPassHeightPosition, dither)
KV_BAKER_SETTING(heightInner, BakerPassHeightPosition, innerDistance)
KV_BAKER_SETTING(heightOuter, BakerPassHeightPosition, outerDistance)
KV_BAKER_SETTING(positionNormalization, BakerPassHeightPosition, positionNormalization)
KV_BAKER_SETTING(curvatureStrength, BakerPassCurvature, strength)
KV_BAKER_SETTING(curvatureDither, BakerPassCurvature, dither)
KV_BAKER_SETTING(coneRays, BakerPassAO, rayCount)
KV_BAKER_SETTING(coneDither, BakerPassAO, dither)
KV_BAKER_SETTING(coneFloor, BakerPassAO, floorStrength)
KV_BAKER_SETTING(coneFloorOcclusion, BakerPassAO, floorOcclusion)
KV_BAKER_SETTING(coneIgnoreGroups, BakerPassAO, ignoreGroups)
KV_BAKER_SETTING(coneTwoSided, BakerPassAO, twoSided)
KV_BAKER_SETTING(coneCosineWeight, BakerPassAO, cavityWeight)
KV_BAKER_SETTING(coneSearchDistance, BakerPassAO, searchDistance)
KV_BAKER_SETTING(bentFlipX, BakerPassBentNormal, flip[0])
KV_BAKER_SETTING(bentFlipY, BakerPassBentNormal, flip[1])
KV_BAKER_SETTING(bentFlipZ, BakerPassBentNormal, flip[2])
KV_BAKER_SETTING(uvIslandSvg, BakerPassUVIsland, exportSvg)
KV_BAKER_SETTING(metalnessThreshold, BakerPassMaterial, metalnessThreshold)
KV_BAKER_SETTING(wireThickness, BakerPassWireframe, wireThickness)
KV_BAKER_SETTING(wireVertexRadius, BakerPassWireframe, vertexRadius)
KV_BAKER_SETTING(wireColor, BakerPassWireframe, wireColor)

#undef KV_BAKER_SETTING

const char* const kNormalizationNames[3] = {"Bounding Box", "Bounding Sphere", "Disabled"};

PyObject* getSetting(PyObject* p_self, void* p_closure) {
  // The closure is the Setting row that settingTable stored beside this function.
  const Setting& setting = *static_cast<const Setting*>(p_closure);
  BakerMapRef ref;
  if (!resolveBakerMap(p_self, ref)) return nullptr;
  void* at = setting.at(ref.pass, ref.map);
  if (!at) {
    raiseLogged(PyExc_ReferenceError, kMapGone);
    return nullptr;
  }
  switch (setting.kind) {
    case S_BOOL: return pyFromBool(*static_cast<bool*>(at));
    case S_FLOAT: return pyFromFloat(*static_cast<float*>(at));
    // The count is stored unsigned and returned signed. Values up to 2147483647, the most
    // setSetting can store, come back unchanged.
    case S_INT: return pyFromInt(int32_t(*static_cast<uint32_t*>(at)));
    case S_NORMALIZATION: {
      const uint32_t mode = *static_cast<uint32_t*>(at);
      // A stored mode without a name reads as "Bounding Sphere" instead of indexing past the
      // array: 7 becomes index 1, while the stored number stays 7.
      return pyFromString(kNormalizationNames[mode < 3 ? mode : 1]);
    }
    default: return pyFromVec3(static_cast<float*>(at));
  }
}

int setSetting(PyObject* p_self, PyObject* p_value, void* p_closure) {
  const Setting& setting = *static_cast<const Setting*>(p_closure);
  BakerMapRef ref;
  if (!resolveBakerMap(p_self, ref) || refuseDeletion(p_value)) return -1;
  void* at = setting.at(ref.pass, ref.map);
  if (!at) {
    raiseLogged(PyExc_ReferenceError, kMapGone);
    return -1;
  }
  switch (setting.kind) {
    case S_BOOL: return attrToBool(p_value, *static_cast<bool*>(at)) ? 0 : -1;
    // NaN and the infinities would reach the bake's shaders (the file reader refuses them too).
    case S_FLOAT: return attrToFiniteFloat(p_value, *static_cast<float*>(at)) ? 0 : -1;
    case S_INT: {
      int32_t value = 0;
      if (!attrToInt(p_value, value)) return -1;
      // A count of rays: a negative one would be stored as some four billion (the bake then
      // casts its most rays) and read back as the negative number.
      if (value < 0) {
        PyErr_SetString(PyExc_ValueError, "The attribute value must be 0 or more");
        return -1;
      }
      *static_cast<uint32_t*>(at) = uint32_t(value);
      return 0;
    }
    case S_NORMALIZATION: {
      std::string text;
      if (!attrToString(p_value, text)) return -1;
      // Exactly one of the three names; any other text keeps the current mode.
      for (uint32_t i = 0; i < 3; ++i)
        if (text == kNormalizationNames[i]) *static_cast<uint32_t*>(at) = i;
      // A name in the wrong case, such as "disabled", matches nothing; the script sees no
      // exception, only an unchanged mode.
      return 0;
    }
    default: {
      // Three numbers, not clamped.
      float color[3];
      if (!attrToColor3(p_value, color)) return -1;
      // The numbers arrive in a local array first, so a list that is refused halfway leaves the
      // stored colour whole.
      std::memcpy(at, color, sizeof(color));
      return 0;
    }
  }
}

// The rows of this table and the ones below become closures of the attributes, so the arrays have
// to live as long as the types do.
const Setting kNormalSettings[] = {
    {"flipX", S_BOOL, normalFlipX, "flipX: bool\nThis map's X channel is flipped."},
    {"flipY", S_BOOL, normalFlipY, "flipY: bool\nThis map's Y channel is flipped."},
    {"flipZ", S_BOOL, normalFlipZ, "flipZ: bool\nThis map's Z channel is flipped."},
    {"dither", S_BOOL, normalDither, "dither: bool\nThis map's output is dithered."},
};
const Setting kHeightSettings[] = {
    {"dither", S_BOOL, heightDither, "dither: bool\nThe height output is dithered."},
    {"innerDistance", S_FLOAT, heightInner,
     "innerDistance: float\nInner distance from the low-poly mesh, in world units; maps to black."},
    {"outerDistance", S_FLOAT, heightOuter,
     "outerDistance: float\nOuter distance from the low-poly mesh, in world units; maps to white."},
};
const Setting kPositionSettings[] = {
    {"normalization", S_NORMALIZATION, positionNormalization,
     "normalization: str\n\"Bounding Box\", \"Bounding Sphere\" or \"Disabled\"."},
};
const Setting kCurvatureSettings[] = {
    {"strength", S_FLOAT, curvatureStrength, "strength: float\nStrength of the curvature output."},
    {"dither", S_BOOL, curvatureDither, "dither: bool\nThe output is dithered."},
};
const Setting kThicknessSettings[] = {
    {"rayCount", S_INT, coneRays, "rayCount: int\nNumber of rays."},
    {"dither", S_BOOL, coneDither, "dither: bool\nThe output is dithered."},
};
const Setting kBentNormalSettings[] = {
    {"rayCount", S_INT, coneRays, "rayCount: int\nNumber of rays."},
    {"dither", S_BOOL, coneDither, "dither: bool\nThe output is dithered."},
    {"flipX", S_BOOL, bentFlipX, "flipX: bool\nThe X channel is flipped."},
    {"flipY", S_BOOL, bentFlipY, "flipY: bool\nThe Y channel is flipped."},
    {"flipZ", S_BOOL, bentFlipZ, "flipZ: bool\nThe Z channel is flipped."},
    {"searchDistance", S_FLOAT, coneSearchDistance, "searchDistance: float\nMaximum ray distance; 0 means unlimited."},
    {"ignoreGroups", S_BOOL, coneIgnoreGroups, "ignoreGroups: bool\nBake groups are ignored."},
};
const Setting kOcclusionSettings[] = {
    {"rayCount", S_INT, coneRays, "rayCount: int\nNumber of rays."},
    {"dither", S_BOOL, coneDither, "dither: bool\nThe output is dithered."},
    {"floor", S_FLOAT, coneFloor, "floor: float\nAmount of floor occlusion."},
    {"floorOcclusion", S_BOOL, coneFloorOcclusion, "floorOcclusion: bool\nAn artificial floor plane is used."},
    {"ignoreGroups", S_BOOL, coneIgnoreGroups, "ignoreGroups: bool\nBake groups are ignored."},
    {"twoSided", S_BOOL, coneTwoSided, "twoSided: bool\nBack faces are used too."},
    {"cosineWeight", S_FLOAT, coneCosineWeight,
     "cosineWeight: float\nCavity weighting, meant for -1 to 1; higher values give more cavity shadows."},
    {"searchDistance", S_FLOAT, coneSearchDistance, "searchDistance: float\nMaximum ray distance; 0 means unlimited."},
};
const Setting kUvIslandSettings[] = {
    {"enableSVGUVIsland", S_BOOL, uvIslandSvg, "enableSVGUVIsland: bool\nAn SVG of the UV islands is exported too."},
};
const Setting kMetalnessSettings[] = {
    {"metalnessThreshold", S_FLOAT, metalnessThreshold,
     "metalnessThreshold: float\nSpecular values above it count as metal."},
};
const Setting kWireframeSettings[] = {
    {"lineThickness", S_FLOAT, wireThickness, "lineThickness: float\nThickness of the UV wireframe lines."},
    {"vertexRadius", S_FLOAT, wireVertexRadius, "vertexRadius: float\nRadius of each vertex of the UV wireframe."},
    {"wireframeColor", S_COLOR, wireColor, "wireframeColor: List[float]\n[red, green, blue] of the lines."},
};

// The attribute table of one type: its settings, closed by an empty row.
template <size_t N>
PyGetSetDef* settingTable(const Setting (&p_settings)[N]) {
  // Python reads the table until it meets a null name, hence one row more than there are settings:
  // the four normal settings take five rows.
  auto* rows = new PyGetSetDef[N + 1];  // lives as long as the type objects
  for (size_t i = 0; i < N; ++i)
    rows[i] = PyGetSetDef{p_settings[i].name, &getSetting, &setSetting, p_settings[i].doc,
                          const_cast<Setting*>(&p_settings[i])};
  rows[N] = PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr};
  return rows;
}

// Each call allocates a new table, so this belongs in the one-time filling of a type and not in
// code that runs repeatedly. A type without a case gets null and so no pass settings.
PyGetSetDef* settingsOf(OrvoType p_type) {
  switch (p_type) {
    case T_NormalBakerMap: return settingTable(kNormalSettings);
    case T_HeightBakerMap: return settingTable(kHeightSettings);
    case T_PositionBakerMap: return settingTable(kPositionSettings);
    case T_CurvatureBakerMap: return settingTable(kCurvatureSettings);
    case T_ThicknessBakerMap: return settingTable(kThicknessSettings);
    case T_BentNormalBakerMap: return settingTable(kBentNormalSettings);
    case T_AOBakerMap: return settingTable(kOcclusionSettings);
    case T_UVIslandBakerMap: return settingTable(kUvIslandSettings);
    case T_MetalnessBakerMap: return settingTable(kMetalnessSettings);
    case T_WireframeBakerMap: return settingTable(kWireframeSettings);
    default: return nullptr;
  }
}

}  // namespace

// With A and B in the list and C in the cage estimate, the result is A, B, C. The pointers lead
// into the baker and must not be used after its maps change.
void listBakerMaps(BakerSceneObject& r_baker, std::vector<BakerMapRef>& r_maps) {
  r_maps.clear();
  for (const BakerMapEntry& entry : r_baker.mapEntries) r_maps.push_back({entry.map, entry.pass});
  if (BakerPass* cage = r_baker.cageEstimate())
    for (BakerOutputMap& map : cage->maps) r_maps.push_back({&map, cage});
}

// The comparison is exact and the first match wins, so a later map with the same display name
// cannot be reached by name.
BakerMapRef findBakerMap(BakerSceneObject& r_baker, const std::string& p_name) {
  for (const BakerMapEntry& entry : r_baker.mapEntries)
    if (entry.map->displayName == p_name) return {entry.map, entry.pass};
  if (BakerPass* cage = r_baker.cageEstimate())
    for (BakerOutputMap& map : cage->maps)
      if (map.displayName == p_name) return {&map, cage};
  return {};
}

// The name is not checked here. A handle for a name the baker does not have would be created and
// would raise on its first use.
PyObject* wrapBakerMap(BakerSceneObject& r_baker, const std::string& p_name) {
  PyObject* owner = wrapSceneObject(&r_baker);
  if (!owner) return nullptr;
  // The type follows from the name alone, not from the class of the pass; a pass that does not fit
  // shows up later, in the cast of the accessors.
  PyTypeObject* type = orvoType(mapTypeFor(p_name));
  auto* handle = reinterpret_cast<PyBakerMapHandle*>(type->tp_alloc(type, 0));
  if (!handle) {
    // The handle has not taken over the owner's reference yet, so without this the wrapper would
    // leak.
    Py_DECREF(owner);
    return nullptr;
  }
  handle->name = new std::string(p_name);
  // The reference returned by wrapSceneObject moves into the handle without a further increment;
  // mapDealloc gives it back.
  handle->owner = owner;
  return reinterpret_cast<PyObject*>(handle);
}

void fillBakerMapType(PyTypeObject& r_type, OrvoType p_type) {
  // All map types need this size, because a handle of any of them is cast to the same struct.
  r_type.tp_basicsize = sizeof(PyBakerMapHandle);
  r_type.tp_new = &mapNew;
  if (p_type == T_BakerMap) {
    r_type.tp_dealloc = &mapDealloc;
    r_type.tp_getset = kCommonAttributes;
    r_type.tp_methods = kCommonMethods;
    return;
  }
  // The other ten types get only their settings here. The deallocator, suffix, enabled and
  // resetSuffix are left for them to inherit, so orvo.BakerMap has to be their base.
  r_type.tp_getset = settingsOf(p_type);
}

}  // namespace orvo
