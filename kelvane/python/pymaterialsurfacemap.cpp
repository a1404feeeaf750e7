// orvo.MaterialSurfaceMap: one channel of a layer's material fill (its mode, texture, colour,
// contrast and invert flag), edited in place. Setters only store: no undo step and no composite
// request; the fill's settings hash follows the channel, so the next composite shows it.
#include <string>

#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/projectchannels.h"
#include "material/materialchannel.h"
#include "python/orvotypes.h"
#include "python/pyattrhelpers.h"
#include "python/pylayer.h"
#include "python/wrappers.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Exposes one material channel to Python as a garbage-collected object that references its owner
// and an effect and points at a channel it does not own. Attribute calls and reset go through
// channelOf, which checks that the layer still uses that effect before the raw channel pointer is
// touched, so replacing the effect makes later accesses raise. Setters convert the value first,
// then look up the channel, store, and end with touched, which bumps the effect's revision.
// newMaterialSurfaceMap takes the references that clear and dealloc give back.
constexpr const char* kLost = "Lost reference to this Material Surface Map.";

PyMaterialSurfaceMap* recordOf(PyObject* p_self) { return reinterpret_cast<PyMaterialSurfaceMap*>(p_self); }

// The channel while the owner's layer keeps the effect whose surface holds it; null with the
// lost-reference error raised otherwise.
MaterialChannel* channelOf(PyObject* p_self) {
  PyMaterialSurfaceMap* record = recordOf(p_self);
  const Layer* layer = layerOfObject(record->owner);
  // The record's own reference keeps the effect's address from being reused, so comparing pointers
  // is enough to notice a replaced effect. A record made with a null effect or channel ends here
  // too.
  if (!record->channel || !record->effect || !layer || layer->contentEffect.get() != record->effect) {
    raiseLogged(PyExc_RuntimeError, kLost);
    return nullptr;
  }
  return static_cast<MaterialChannel*>(record->channel);
}

// Runs after the store, so the new revision covers the new value. A negative index or a null
// effect leaves the revisions alone.
void touched(PyObject* p_self) {
  const PyMaterialSurfaceMap* record = recordOf(p_self);
  if (record->effect && record->index >= 0) record->effect->bumpRevision(record->index);
}

int traverse(PyObject* p_self, visitproc visit, void* arg) {
  // The effect has its own reference count and is no Python object, so the collector is shown the
  // owner alone.
  Py_VISIT(recordOf(p_self)->owner);
  return 0;
}

int clear(PyObject* p_self) {
  Py_CLEAR(recordOf(p_self)->owner);
  return 0;
}

void dealloc(PyObject* p_self) {
  PyTypeObject* type = Py_TYPE(p_self);
  // Untracking comes first, so the collector cannot visit the object while it is being taken
  // apart.
  PyObject_GC_UnTrack(p_self);
  clear(p_self);
  PyMaterialSurfaceMap* record = recordOf(p_self);
  if (record->effect) record->effect->dropReference();
  record->effect = nullptr;
  type->tp_free(p_self);
  // The type was read at the top because p_self is already freed here. An instance of a heap type
  // holds a reference to its type, and that one goes last.
  if (type->tp_flags & Py_TPFLAGS_HEAPTYPE) Py_DECREF(type);
}

PyObject* getTexture(PyObject* p_self, void*) {
  MaterialChannel* channel = channelOf(p_self);
  return channel ? wrapTexture(channel->texture.get()) : nullptr;
}

int setTexture(PyObject* p_self, PyObject* p_value, void*) {
  TextureResource* texture = nullptr;
  if (!attrToTexture(p_value, texture)) return -1;
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return -1;
  channel->setTexture(SmartReference<TextureResource>(texture));
  touched(p_self);
  return 0;
}

PyObject* getMode(PyObject* p_self, void*) {
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return nullptr;
  // A mode other than 0 or 1 reads as an empty string.
  return pyFromString(channel->mode == 0 ? "texture" : channel->mode == 1 ? "material" : "");
}

int setMode(PyObject* p_self, PyObject* p_value, void*) {
  std::string text;
  if (!attrToString(p_value, text)) return -1;
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return -1;
  // Any other text leaves the mode as it was; the revision is still bumped and the assignment
  // succeeds.
  if (text == "material") channel->mode = 1;
  else if (text == "texture") channel->mode = 0;
  touched(p_self);
  return 0;
}

PyObject* getContrast(PyObject* p_self, void*) {
  MaterialChannel* channel = channelOf(p_self);
  return channel ? pyFromFloat(channel->getContrast()) : nullptr;
}

int setContrast(PyObject* p_self, PyObject* p_value, void*) {
  float value = 0.0f;
  if (!attrToFiniteFloat(p_value, value)) return -1;
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return -1;
  channel->setContrast(value);
  touched(p_self);
  return 0;
}

PyObject* getColor(PyObject* p_self, void*) {
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return nullptr;
  float rgba[4] = {};
  channel->getColor(rgba);
  return pyFromVec3(rgba);
}

int setColor(PyObject* p_self, PyObject* p_value, void*) {
  float rgb[3] = {};
  if (!attrToColor3(p_value, rgb)) return -1;
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return -1;
  channel->setColor(rgb);
  touched(p_self);
  return 0;
}

PyObject* getInvert(PyObject* p_self, void*) {
  MaterialChannel* channel = channelOf(p_self);
  return channel ? pyFromBool(channel->getInvert()) : nullptr;
}

int setInvert(PyObject* p_self, PyObject* p_value, void*) {
  bool value = false;
  if (!attrToBool(p_value, value)) return -1;
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return -1;
  channel->record().invert = value;
  touched(p_self);
  return 0;
}

PyObject* reset(PyObject* p_self, PyObject*) {
  MaterialChannel* channel = channelOf(p_self);
  if (!channel) return nullptr;
  // This has to be a reference so that the edits land in the channel itself. It is the channel's
  // settings, not the Python object's record that recordOf returns.
  ChannelSettings& record = channel->record();
  record.hasCustomColor = false;
  // In mode 0 the default for this channel's index overwrites the stored colour; otherwise just
  // the custom flag is cleared and the stored colour stays.
  if (channel->mode == 0) defaultChannelValue(recordOf(p_self)->index, true, record.color);
  record.contrast = 1.0f;
  record.invert = false;
  touched(p_self);
  Py_RETURN_NONE;
}

PyGetSetDef kAttributes[] = {
    {"texture", &getTexture, &setTexture, "texture: orvo.Texture\nThe channel's own texture; None without one.",
     nullptr},
    {"mode", &getMode, &setMode,
     "mode: str\n\"texture\" (the channel's own texture or colour) or \"material\" (the surface's material).",
     nullptr},
    {"contrast", &getContrast, &setContrast, "contrast: float\nThe contrast of the current mode.", nullptr},
    {"color", &getColor, &setColor, "color: List[int]\nThe colour in use (red, green and blue floats).", nullptr},
    {"invert", &getInvert, &setInvert, "invert: bool\nWhether the current mode inverts the channel.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kMethods[] = {
    {"reset", &reset, METH_NOARGS,
     "reset()\nThe current mode's colour back to its default, contrast 1.0 and invert off."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* newMaterialSurfaceMap(PyObject* p_owner, Effect* p_effect, void* p_channel, int32_t p_index) {
  PyTypeObject* type = orvoType(T_MaterialSurfaceMap);
  PyObject* object = type->tp_alloc(type, 0);
  if (!object) return nullptr;
  PyMaterialSurfaceMap* record = recordOf(object);
  Py_XINCREF(p_owner);
  record->owner = p_owner;
  // The effect is referenced but the channel is not: the channel pointer is borrowed, and
  // channelOf decides at each use whether it may still be followed.
  if (p_effect) p_effect->addReference();
  record->effect = p_effect;
  record->channel = p_channel;
  record->index = p_index;
  return object;
}

void fillMaterialSurfaceMapType(PyTypeObject& r_type) {
  r_type.tp_basicsize = sizeof(PyMaterialSurfaceMap);
  r_type.tp_flags |= Py_TPFLAGS_HAVE_GC;
  // A collected object has a header in front of it, so it must be freed with PyObject_GC_Del. The
  // GC flag, traverse and clear belong together with this choice.
  r_type.tp_free = &PyObject_GC_Del;
  r_type.tp_dealloc = &dealloc;
  r_type.tp_traverse = &traverse;
  r_type.tp_clear = &clear;
  r_type.tp_new = &refuseLayerDataConstruction;
  r_type.tp_getset = kAttributes;
  r_type.tp_methods = kMethods;
}

}  // namespace orvo
