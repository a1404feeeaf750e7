// orvo.TextureProjectLayerMaps: the per-project-map settings of one layer object, built once
// when the layer is wrapped. Each slot is None or a dict from the attribute name of a per-map
// parameter to a snapshot list (vect[24]) or a data object writing into the effect.
#include <cstddef>
#include <string>

#include "effects/effectlevels.h"
#include "effects/gradientmap.h"
#include "gui/gradientdata.h"
#include "core/spline.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "material/materialsurface.h"
#include "python/orvotypes.h"
#include "python/pylayer.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

// The cast holds only for objects whose type was set up by fillTextureProjectLayerMapsType,
// because nothing is checked here.
PyTextureProjectLayerMaps* recordOf(PyObject* p_self) { return reinterpret_cast<PyTextureProjectLayerMaps*>(p_self); }

// Installed as tp_new, so calling the type from Python ends in an exception. buildLayerMaps gets
// its instance from tp_alloc directly and does not pass through here.
PyObject* refuse(PyTypeObject*, PyObject*, PyObject*) {
  raiseLogged(PyExc_Exception,
              "This class cannot be constructed, it can only be created by orvo.TextureProjectLayer.map.");
  return nullptr;
}

// The record holds its layer object and the layer object holds the record, which is a reference
// cycle. The collector can only find it if the owner and all slots are reported here; Py_VISIT
// skips null pointers and returns early when the visitor reports a non-zero value.
int traverse(PyObject* p_self, visitproc visit, void* arg) {
  PyTextureProjectLayerMaps* record = recordOf(p_self);
  Py_VISIT(record->owner);
  for (PyObject* slot : record->slots) Py_VISIT(slot);
  return 0;
}

// Py_CLEAR nulls each pointer before it drops the reference, so Python code run by a finalizer
// finds an empty field and not a dying object. Dropping the owner breaks the cycle with the layer
// object. A cleared slot reads as None afterwards.
int clear(PyObject* p_self) {
  PyTextureProjectLayerMaps* record = recordOf(p_self);
  Py_CLEAR(record->owner);
  for (PyObject*& slot : record->slots) Py_CLEAR(slot);
  return 0;
}

// Untracking comes first, so that a collection started by the releases below cannot traverse a
// half-emptied record. The type is read before tp_free, because the memory is gone after it, and a
// heap type loses the reference its instance held last of all.
void dealloc(PyObject* p_self) {
  PyTypeObject* type = Py_TYPE(p_self);
  PyObject_GC_UnTrack(p_self);
  clear(p_self);
  type->tp_free(p_self);
  if (type->tp_flags & Py_TPFLAGS_HEAPTYPE) Py_DECREF(type);
}

// The byte offset a PyMemberDef needs to reach one slot. With 8-byte pointers map 5 lies 40 bytes
// after the start of the slots.
constexpr size_t slotOffset(int p_map) {
  return offsetof(PyTextureProjectLayerMaps, slots) + size_t(p_map) * sizeof(PyObject*);
}

// T_OBJECT reads a null pointer as None, so a slot that was not filled needs no getter of its own.
// READONLY protects the attribute only; the dict behind it can still be changed.
#define KV_MAP_MEMBER(NAME, MAP, TEXT) \
  {NAME, T_OBJECT, Py_ssize_t(slotOffset(MAP)), READONLY, "The " TEXT " project map of this surface."}

// The second argument is the slot number, and it has to agree with the map index buildLayerMaps
// uses. Numbers 15 and 19 are missing because kAttributes serves them with a setter, and 11 has no
// attribute in either table.
PyMemberDef kMembers[] = {
    KV_MAP_MEMBER("mask", 0, "Mask"),
    KV_MAP_MEMBER("normal", 1, "Normal"),
    KV_MAP_MEMBER("albedo", 2, "Albedo"),
    KV_MAP_MEMBER("specular", 3, "Specular"),
    KV_MAP_MEMBER("gloss", 4, "Gloss"),
    KV_MAP_MEMBER("roughness", 5, "Roughness"),
    KV_MAP_MEMBER("metalness", 6, "Metalness"),
    KV_MAP_MEMBER("ambientOcclusion", 7, "Ambient Occlusion"),
    KV_MAP_MEMBER("cavity", 8, "Cavity"),
    KV_MAP_MEMBER("transparency", 9, "Transparency"),
    KV_MAP_MEMBER("displacement", 10, "Displacement"),
    KV_MAP_MEMBER("bump", 12, "Bump"),
    KV_MAP_MEMBER("emissive", 13, "Emissive"),
    KV_MAP_MEMBER("scatter", 14, "Scatter"),
    KV_MAP_MEMBER("anisoDir", 16, "Anisotropic Dir."),
    KV_MAP_MEMBER("fuzz", 17, "Fuzz"),
    KV_MAP_MEMBER("sheen", 18, "Sheen"),
    {nullptr, 0, 0, 0, nullptr},
};

#undef KV_MAP_MEMBER

// The two slots a plugin may replace.
PyObject* getSlot(PyObject* p_self, void* p_closure) {
  // The closure carries the slot number itself, 15 or 19 as kAttributes gives it, and is used as
  // an index without a range check.
  PyObject* slot = recordOf(p_self)->slots[reinterpret_cast<intptr_t>(p_closure)];
  if (!slot) Py_RETURN_NONE;
  Py_INCREF(slot);
  return slot;
}

// Python passes a null value for a del statement, which is refused. Other values are stored as
// given, whatever their type, and only the record changes: nothing is written to the effect.
int setSlot(PyObject* p_self, PyObject* p_value, void* p_closure) {
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return -1;
  }
  PyObject*& slot = recordOf(p_self)->slots[reinterpret_cast<intptr_t>(p_closure)];
  // The new reference is taken before the old one goes, so assigning the object already in the
  // slot cannot free it. Py_XSETREF stores the new value before it releases the old, so a
  // finalizer that reads the slot sees the new one.
  Py_INCREF(p_value);
  Py_XSETREF(slot, p_value);
  return 0;
}

PyGetSetDef kAttributes[] = {
    {"transmissionMask", &getSlot, &setSlot, "The Transmission Mask project map of this surface.",
     reinterpret_cast<void*>(intptr_t(15))},
    {"sheenRoughness", &getSlot, &setSlot, "The Sheen Roughness project map of this surface.",
     reinterpret_cast<void*>(intptr_t(19))},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Adds the value under the key to the dict (the reference is taken over); false on failure.
bool put(PyObject* p_dict, const std::string& p_key, PyObject* p_value) {
  // Lets callers pass the result of a constructor call straight in: a failed construction arrives
  // as null and is reported as a failure.
  if (!p_value) return false;
  const int status = PyDict_SetItemString(p_dict, p_key.c_str(), p_value);
  // PyDict_SetItemString takes a reference of its own, so the caller's one has to go whether the
  // insertion worked or not.
  Py_DECREF(p_value);
  return status == 0;
}

// The position in this list is also the position of the entry within its map's group, so the order
// must not change apart from the data.
constexpr const char* kColorSuffixes[EffectColorLUT::kEntries] = {"RGB", "R", "G", "B", "A"};

// Adds what one parameter holds for one map to that map's dict. Vectors are copied into a list,
// while the other kinds get an object with a pointer into the effect's own array, along with the
// layer object and the effect. On failure the keys already added stay in the dict.
bool fillSlot(PyObject* p_layerObject, Effect* p_effect, const std::string& p_key, const EffectParameter& p_entry,
              int p_map, PyObject* p_dict) {
  void* member = p_entry.member;
  switch (p_entry.kind) {
    case EffectParameterKind::ChannelVects: {
      const vect& v = static_cast<const vect*>(member)[p_map];
      const float values[3] = {v.x, v.y, v.z};
      return put(p_dict, p_key, pyFromVec3(values));
    }
    case EffectParameterKind::GradientMap:
      return put(p_dict, p_key,
                 newLayerData(T_GradientData, p_layerObject, p_effect,
                              &static_cast<GradientMap*>(member)->gradients[p_map]));
    case EffectParameterKind::MaterialSurface:
      return put(p_dict, p_key,
                 newMaterialSurfaceMap(p_layerObject, p_effect, &static_cast<MaterialSurface*>(member)->channels[p_map],
                                       p_map));
    case EffectParameterKind::Levels:
    case EffectParameterKind::Curves: {
      const bool levels = p_entry.kind == EffectParameterKind::Levels;
      for (int c = 0; c < EffectColorLUT::kEntries; ++c) {
        // Levels and curves lie in one flat array, grouped by map. With five entries a map, map 2
        // and suffix "B" (c = 3) give 2 * 5 + 3 = 13.
        const size_t at = size_t(p_map) * EffectColorLUT::kEntries + size_t(c);
        // The cast to the real element type has to come before the addition, since the two types
        // need not have the same size and the step is counted in elements.
        void* data = levels ? static_cast<void*>(static_cast<EffectLevels::LevelData*>(member) + at)
                            : static_cast<void*>(static_cast<Spline*>(member) + at);
        if (!put(p_dict, p_key + kColorSuffixes[c],
                 newLayerData(levels ? T_LevelData : T_Spline, p_layerObject, p_effect, data)))
          return false;
      }
      return true;
    }
    default: return true;  // int[24], float[24] and GradientData[24] are not offered
  }
}

}  // namespace

// Wider than what fillSlot offers: ints, floats and gradients per channel count as map kinds here
// but add no key there.
bool isMapKind(EffectParameterKind p_kind) {
  switch (p_kind) {
    case EffectParameterKind::MaterialSurface:
    case EffectParameterKind::GradientMap:
    case EffectParameterKind::ChannelVects:
    case EffectParameterKind::ChannelInts:
    case EffectParameterKind::ChannelFloats:
    case EffectParameterKind::ChannelGradients:
    case EffectParameterKind::Levels:
    case EffectParameterKind::Curves: return true;
    default: return false;
  }
}

// Creates the record, hands it to the layer object and then fills it from the content effect. A
// layer object without a layer or effect still gets a record, with every slot None, and that
// counts as success.
bool buildLayerMaps(PyObject* p_layerObject) {
  PyTypeObject* type = orvoType(T_TextureProjectLayerMaps);
  // tp_alloc returns zeroed memory, so the owner and all slots start as null and the record can be
  // traversed or released at any point from here on.
  PyObject* maps = type->tp_alloc(type, 0);
  if (!maps) return false;
  PyTextureProjectLayerMaps* record = recordOf(maps);
  Py_INCREF(p_layerObject);
  record->owner = p_layerObject;
  auto* layerObject = reinterpret_cast<PyTextureProjectLayer*>(p_layerObject);
  // The new reference passes to the layer object, which also releases a record it held before.
  // That is why the failure returns below drop nothing: the partly filled record belongs to the
  // layer object.
  Py_XSETREF(layerObject->maps, maps);
  Effect* effect = layerObject->layer ? layerObject->layer->contentEffect.get() : nullptr;
  if (!effect) return true;
  for (const auto& [name, entry] : effect->parameters()) {
    if (!isMapKind(entry.kind) || !entry.member) continue;
    const std::string key = toPropertyName(name);
    for (int i = 0; i < kEffectChannels; ++i) {
      // The dict is made by the first map parameter that comes by, before its kind is looked at in
      // fillSlot. An effect with only per-channel ints therefore gets empty dicts and not None.
      if (!record->slots[i]) {
        record->slots[i] = PyDict_New();
        if (!record->slots[i]) return false;
      }
      if (!fillSlot(p_layerObject, effect, key, entry, i, record->slots[i])) return false;
    }
  }
  return true;
}

// The flag, the traverse and clear functions and PyObject_GC_Del belong together: objects
// allocated for the collector have a header in front that a plain free would miss. The basic size
// has to cover the slots, because kMembers addresses them by offset.
void fillTextureProjectLayerMapsType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyTextureProjectLayerMaps);
  r_type.tp_flags |= Py_TPFLAGS_HAVE_GC;
  r_type.tp_free = &PyObject_GC_Del;
  r_type.tp_dealloc = &dealloc;
  r_type.tp_traverse = &traverse;
  r_type.tp_clear = &clear;
  r_type.tp_new = &refuse;
  r_type.tp_members = kMembers;
  r_type.tp_getset = kAttributes;
}

}  // namespace orvo
