// The Python side of a texture project's layers: orvo.TextureProjectLayer and the types built
// from each layer's effect (pytextureprojectlayer.cpp, pylayertypes.cpp), the per-map settings
// object orvo.TextureProjectLayerMaps (pytextureprojectlayermaps.cpp) and the data objects that
// write into a layer's effect: orvo.GradientData, orvo.LevelData, orvo.Spline, orvo.Projector
// (pygradientdata.cpp, pyleveldata.cpp, pyspline.cpp, pyprojector.cpp) and
// orvo.MaterialSurfaceMap (pymaterialsurfacemap.cpp).
//
// Ownership: a layer object holds its layer (one counted reference); the layer object and its
// maps object refer to each other, and every data object holds the layer object, so the layer,
// its effect and the effect's storage outlive every object that points into them. All of these
// types take part in the cycle collector.
//
// Identity: a layer object remembers the texture-project object its layer belonged to when it
// was wrapped, and the uid of the layer's content effect then; a data object also holds the
// effect it points into. When the scene that held the project was replaced, tree operations
// raise "Lost reference to this Layer." instead of following a project nobody shows; when the
// layer's content effect was replaced (rasterizing, pasted settings, undo), generated
// attributes and data objects raise "Lost reference to this ..." instead of reaching a
// parameter of another effect.
#pragma once

#include <cstdint>
#include <string>

#include "python/pythonapi.h"

namespace orvo {

class Effect;
class Layer;
class PythonPlugin;
enum class EffectParameterKind : uint8_t;

struct PyTextureProjectLayer {
  PyObject_HEAD
  Layer* layer;        // one counted reference; null only in a record never filled
  PyObject* maps;      // the orvo.TextureProjectLayerMaps object; null until wrapLayer sets it
  PyObject* project;   // the orvo.TextureProjectObject wrapper of the layer's project; may be null
  uint64_t effectUid;  // uid of the content effect when wrapped; 0 without one
};

struct PyTextureProjectLayerMaps {
  PyObject_HEAD
  PyObject* owner;       // the layer object
  PyObject* slots[24];   // per project map: None or a dict
};

// orvo.GradientData, orvo.LevelData, orvo.Spline and orvo.Projector.
struct PyLayerData {
  PyObject_HEAD
  PyObject* owner;  // the layer object
  void* data;       // the edited value inside the effect
  Effect* effect;   // one counted reference to the effect data points into
};

struct PyMaterialSurfaceMap {
  PyObject_HEAD
  PyObject* owner;
  void* channel;  // the MaterialChannel
  int32_t index;  // project map 0-23; -1 in a record never filled
  Effect* effect;
};

void fillGradientDataType(PyTypeObject& r_type);
void fillLevelDataType(PyTypeObject& r_type);
void fillSplineType(PyTypeObject& r_type);
void fillProjectorType(PyTypeObject& r_type);
void fillMaterialSurfaceMapType(PyTypeObject& r_type);
void fillTextureProjectLayerMapsType(PyTypeObject& r_type);

// The layer of a layer object (null when the object is none).
Layer* layerOfObject(PyObject* p_layerObject);
// Whether the layer object's layer still has the content effect it was wrapped with.
bool layerKeepsEffect(const PyTextureProjectLayer& p_object);

// A new data object of the type (GradientData, LevelData, Spline, Projector) owned by the layer
// object and pointing at p_data inside p_effect.
PyObject* newLayerData(int p_orvoType, PyObject* p_owner, Effect* p_effect, void* p_data);
PyObject* newMaterialSurfaceMap(PyObject* p_owner, Effect* p_effect, void* p_channel, int32_t p_index);
// The data object's value, or null with RuntimeError p_lostText (logged) when the object was
// never filled or its layer's content effect is no longer the one it points into.
void* layerDataValue(PyObject* p_object, const char* p_lostText);
void layerDataTraverseClearDealloc(PyTypeObject& r_type);

// The shared refusal of the types that only the layer bindings make.
PyObject* refuseLayerDataConstruction(PyTypeObject* p_type, PyObject*, PyObject*);

// Builds (or takes from the current interpreter's cache) the Python type of the layer's effect.
// New reference; null with an error set.
PyTypeObject* buildLayerType(Layer* p_layer);
// Whether a parameter of the kind is per map: reached through the layer object's maps object,
// not as an attribute of the layer object (a material surface is both).
bool isMapKind(EffectParameterKind p_kind);
// Fills the layer object's maps object from its effect's per-map parameters.
bool buildLayerMaps(PyObject* p_layerObject);
// "random seed" -> "randomSeed".
std::string toPropertyName(const std::string& p_name);
// Drops the layer types cached for the plugin's interpreter (before the interpreter ends).
void releaseLayerTypes(const PythonPlugin* p_plugin);

// Base-type functions every generated type reuses.
PyObject* refuseLayerConstruction(PyTypeObject* p_type, PyObject*, PyObject*);
int layerObjectTraverse(PyObject* p_self, visitproc p_visit, void* p_arg);
int layerObjectClear(PyObject* p_self);
void layerObjectDealloc(PyObject* p_self);

}  // namespace orvo
