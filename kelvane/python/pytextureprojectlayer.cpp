// STAND-IN until the per-layer-type Python types are built: orvo.TextureProjectLayer wrappers
// that hold their layer (one counted reference) and read its name.
#include "core/smartreference.h"
#include "layers/layer.h"
#include "python/orvotypes.h"
#include "python/pytextureproject.h"
#include "python/wrappers.h"

namespace orvo {

namespace {

Layer* layerOf(PyObject* p_self) { return static_cast<Layer*>(reinterpret_cast<PyPlainWrapper*>(p_self)->object); }

PyObject* getName(PyObject* p_self, void*) {
  const Layer* layer = layerOf(p_self);
  return pyFromString(layer ? layer->name : std::string());
}

PyGetSetDef kLayerAttributes[] = {
    {"name", &getName, nullptr, "name: str\nThe layer's name.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyObject* wrapLayer(Layer* p_layer) {
  if (!p_layer) Py_RETURN_NONE;
  PyTypeObject* type = orvoType(T_TextureProjectLayer);
  auto* wrapper = reinterpret_cast<PyPlainWrapper*>(type->tp_alloc(type, 0));
  if (!wrapper) return nullptr;
  p_layer->addReference();
  wrapper->object = p_layer;
  return reinterpret_cast<PyObject*>(wrapper);
}

void fillTextureProjectLayerType(PyTypeObject& r_type) {
  r_type.tp_dealloc = &countedWrapperDealloc;
  r_type.tp_getset = kLayerAttributes;
}

}  // namespace orvo
