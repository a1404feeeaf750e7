// The Python types of layers, built from the named parameters of each layer's effect: one
// attribute per plain parameter (bool, int, float, vect, Projector), "material" for a material
// surface, every per-map parameter left to the maps object. A type is built once per
// interpreter for an effect tag and parameter signature (names and value kinds) and reused by
// every later wrap, so plugins that list layers at every periodic update do not grow.
//
// The texts and tables a type points to are kept for the life of the process: a type object can
// outlive the cache that made it (the module and plugins keep references), and the interpreter
// reads its name and attribute table until it is gone.
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/smartreference.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "material/materialresource.h"
#include "material/materialsurface.h"
#include "python/mainthreadguard.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pylayer.h"
#include "python/pythonplugin.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

constexpr const char* kLostLayer = "Lost reference to this Layer.";

// What one built type points to.
struct LayerTypeTexts {
  std::string name;
  std::deque<std::string> attributeNames;
  std::deque<std::string> attributeDocs;
  std::vector<PyGetSetDef> attributes;
  std::vector<PyType_Slot> slots;
};

std::deque<LayerTypeTexts>& typeTexts() {
  static std::deque<LayerTypeTexts> s_texts;
  return s_texts;
}

// Per interpreter (by its plugin; null: the main interpreter): signature -> type (owned).
std::unordered_map<const PythonPlugin*, std::map<std::string, PyObject*>>& typeCache() {
  static std::unordered_map<const PythonPlugin*, std::map<std::string, PyObject*>> s_cache;
  return s_cache;
}

const char* typeWord(EffectParameterKind p_kind) {
  switch (p_kind) {
    case EffectParameterKind::Bool: return "bool";
    case EffectParameterKind::Int:
    case EffectParameterKind::Unsigned: return "int";
    case EffectParameterKind::Float:
    case EffectParameterKind::Double: return "float";
    case EffectParameterKind::Vect: return "List[float]";
    default: return "Any";
  }
}

// The closure of a generated attribute: the parameter's index and kind.
void* closureOf(size_t p_index, EffectParameterKind p_kind) {
  return reinterpret_cast<void*>((uintptr_t(p_index) << 8) | uintptr_t(p_kind));
}
size_t indexOf(void* p_closure) { return size_t(reinterpret_cast<uintptr_t>(p_closure) >> 8); }
EffectParameterKind kindOf(void* p_closure) {
  return EffectParameterKind(uint8_t(reinterpret_cast<uintptr_t>(p_closure) & 0xff));
}

// The parameter the attribute was built for in the layer's current content effect (and its name
// when r_name is given); null with the lost-reference error raised when the layer's effect is not
// the one it was wrapped with.
const EffectParameter* parameterOf(PyObject* p_self, void* p_closure, Effect*& r_effect,
                                   const std::string** r_name = nullptr) {
  auto* record = reinterpret_cast<PyTextureProjectLayer*>(p_self);
  if (layerKeepsEffect(*record)) {
    Effect* effect = record->layer->contentEffect.get();
    const auto& parameters = effect->parameters();
    const size_t index = indexOf(p_closure);
    if (index < parameters.size()) {
      const auto& named = *std::next(parameters.begin(), std::ptrdiff_t(index));
      const EffectParameter& entry = named.second;
      if (entry.kind == kindOf(p_closure) && entry.member) {
        r_effect = effect;
        if (r_name) *r_name = &named.first;
        return &entry;
      }
    }
  }
  raiseLogged(PyExc_RuntimeError, kLostLayer);
  return nullptr;
}

// A count held unsigned (the blur's pixels, the noise passes) takes 0 to 4294967295: a negative
// number would wrap around to a count of billions.
bool attrToUnsigned(PyObject* p_value, uint32_t& r_value) {
  if (!PyLong_Check(p_value)) {
    PyErr_SetString(PyExc_TypeError, "The attribute value must be an int");
    return false;
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(p_value, &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || value < 0 || value > UINT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "The attribute value must be an int from 0 to 4294967295");
    return false;
  }
  r_value = static_cast<uint32_t>(value);
  return true;
}

// A stored value is picked up by the next composite of the layer.
void markEdited(Effect& r_effect) {
  for (int c = 0; c < kEffectChannels; ++c) r_effect.bumpRevision(c);
}

PyObject* layerPropertyGet(PyObject* p_self, void* p_closure) {
  Effect* effect = nullptr;
  const EffectParameter* entry = parameterOf(p_self, p_closure, effect);
  if (!entry) return nullptr;
  void* member = entry->member;
  switch (entry->kind) {
    case EffectParameterKind::Bool: return pyFromBool(*static_cast<bool*>(member));
    case EffectParameterKind::Int: return pyFromInt(*static_cast<int32_t*>(member));
    case EffectParameterKind::Unsigned: return PyLong_FromUnsignedLong(*static_cast<uint32_t*>(member));
    case EffectParameterKind::Float: return pyFromFloat(*static_cast<float*>(member));
    case EffectParameterKind::Double: return PyFloat_FromDouble(*static_cast<double*>(member));
    case EffectParameterKind::Vect: {
      const vect& v = *static_cast<vect*>(member);
      const float values[3] = {v.x, v.y, v.z};
      return pyFromVec3(values);
    }
    case EffectParameterKind::Projector: return newLayerData(T_Projector, p_self, effect, member);
    default: Py_RETURN_NONE;
  }
}

int layerPropertySet(PyObject* p_self, PyObject* p_value, void* p_closure) {
  if (!p_value) {
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return -1;
  }
  Effect* effect = nullptr;
  const std::string* name = nullptr;
  const EffectParameter* entry = parameterOf(p_self, p_closure, effect, &name);
  if (!entry) return -1;
  void* member = entry->member;
  switch (entry->kind) {
    case EffectParameterKind::Bool: {
      bool value = false;
      if (!attrToBool(p_value, value)) return -1;
      *static_cast<bool*>(member) = value;
      break;
    }
    case EffectParameterKind::Int: {
      int32_t value = 0;
      if (!attrToInt(p_value, value)) return -1;
      *static_cast<int32_t*>(member) = value;
      break;
    }
    case EffectParameterKind::Unsigned: {
      uint32_t value = 0;
      if (!attrToUnsigned(p_value, value)) return -1;
      *static_cast<uint32_t*>(member) = value;
      break;
    }
    case EffectParameterKind::Float:
    case EffectParameterKind::Double: {
      float value = 0.0f;
      if (!attrToFiniteFloat(p_value, value)) return -1;
      // A double parameter keeps its own width: a float written into it would be garbage.
      if (entry->kind == EffectParameterKind::Float) *static_cast<float*>(member) = value;
      else *static_cast<double*>(member) = double(value);
      break;
    }
    case EffectParameterKind::Vect: {
      float value[3] = {};
      if (!attrToColor3(p_value, value)) return -1;
      // A plugin sees three components: the stored fourth (a checker colour's opacity) stays as
      // it was, so that setting a colour does not make it transparent.
      vect& v = *static_cast<vect*>(member);
      v.x = value[0];
      v.y = value[1];
      v.z = value[2];
      break;
    }
    default: return 0;  // Projector and other kinds: nothing is written
  }
  // The effect derives what it keeps from some named values (the blur's size from its pixels).
  effect->parameterChanged(*name);
  markEdited(*effect);
  return 0;
}

PyObject* layerMaterialGet(PyObject* p_self, void* p_closure) {
  Effect* effect = nullptr;
  const EffectParameter* entry = parameterOf(p_self, p_closure, effect);
  if (!entry) return nullptr;
  return wrapMaterial(static_cast<MaterialSurface*>(entry->member)->material());
}

int layerMaterialSet(PyObject* p_self, PyObject* p_value, void* p_closure) {
  MaterialResource* material = nullptr;
  if (!attrToMaterial(p_value, material)) return -1;
  Effect* effect = nullptr;
  const EffectParameter* entry = parameterOf(p_self, p_closure, effect);
  if (!entry) return -1;
  static_cast<MaterialSurface*>(entry->member)->setMaterial(SmartReference<MaterialResource>(material), true);
  markEdited(*effect);
  return 0;
}

std::string signatureOf(const Effect* p_effect) {
  if (!p_effect) return "none";
  std::string key = effectTagText(p_effect->typeTag()) + "\x1f" + p_effect->displayName();
  for (const auto& [name, entry] : p_effect->parameters()) {
    key += '\x1e';
    key += name;
    key += '\x1f';
    key += std::to_string(int(entry.kind));
  }
  return key;
}

std::string typeNameOf(const Effect* p_effect) {
  std::string name = "orvo.TextureProjectLayer";
  if (!p_effect) return name + "None";
  for (char c : p_effect->displayName())
    if (c != ' ' && c != '/') name += c;
  return name;
}

PyObject* makeType(const Effect* p_effect) {
  typeTexts().emplace_back();
  LayerTypeTexts& texts = typeTexts().back();
  if (p_effect) {
    size_t index = 0;
    for (const auto& [name, entry] : p_effect->parameters()) {
      const size_t at = index++;
      if (entry.kind == EffectParameterKind::MaterialSurface) {
        texts.attributes.push_back({"material", &layerMaterialGet, &layerMaterialSet, "Property of a layer.",
                                    closureOf(at, entry.kind)});
        continue;
      }
      if (isMapKind(entry.kind)) continue;
      texts.attributeNames.push_back(toPropertyName(name));
      const std::string& attribute = texts.attributeNames.back();
      texts.attributeDocs.push_back(attribute + ": " + typeWord(entry.kind) + "\nA property of a layer.");
      texts.attributes.push_back({attribute.c_str(), &layerPropertyGet, &layerPropertySet,
                                  texts.attributeDocs.back().c_str(), closureOf(at, entry.kind)});
    }
  }
  texts.attributes.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
  texts.name = typeNameOf(p_effect);
  guardAttributes(texts.attributes.data(), texts.name.c_str());
  texts.slots = {
      {Py_tp_doc, const_cast<char*>("A texture project layer. Used to configure a given layer.")},
      {Py_tp_new, reinterpret_cast<void*>(&refuseLayerConstruction)},
      {Py_tp_getset, texts.attributes.data()},
      {Py_tp_traverse, reinterpret_cast<void*>(&layerObjectTraverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&layerObjectClear)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&layerObjectDealloc)},
      {0, nullptr},
  };
  PyType_Spec spec = {texts.name.c_str(), int(sizeof(PyTextureProjectLayer)), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, texts.slots.data()};
  PyObject* bases = PyTuple_Pack(1, reinterpret_cast<PyObject*>(orvoType(T_TextureProjectLayer)));
  if (!bases) return nullptr;
  PyObject* type = PyType_FromSpecWithBases(&spec, bases);
  Py_DECREF(bases);
  return type;
}

}  // namespace

std::string toPropertyName(const std::string& p_name) {
  std::string name = p_name;
  for (size_t blank = name.find(' '); blank != std::string::npos; blank = name.find(' ')) {
    if (blank + 1 < name.size()) name[blank + 1] = char(std::toupper(static_cast<unsigned char>(name[blank + 1])));
    name.erase(blank, 1);
  }
  return name;
}

PyTypeObject* buildLayerType(Layer* p_layer) {
  SmartReference<Effect> effect(p_layer ? p_layer->contentEffect.get() : nullptr);
  std::map<std::string, PyObject*>& cache = typeCache()[PythonPlugin::current()];
  const std::string key = signatureOf(effect.get());
  auto found = cache.find(key);
  if (found == cache.end()) {
    PyObject* type = makeType(effect.get());
    if (!type) return nullptr;
    found = cache.emplace(key, type).first;
  }
  Py_INCREF(found->second);
  return reinterpret_cast<PyTypeObject*>(found->second);
}

void releaseLayerTypes(const PythonPlugin* p_plugin) {
  auto found = typeCache().find(p_plugin);
  if (found == typeCache().end()) return;
  std::map<std::string, PyObject*> types;
  types.swap(found->second);
  typeCache().erase(found);
  for (auto& [key, type] : types) Py_DECREF(type);
}

}  // namespace orvo
