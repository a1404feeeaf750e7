// orvo.TextureProjectObject (the texture-project scene object, PNTO) and
// orvo.TextureProjectOutputMap, spread over three sources: pytextureprojectobject.cpp (the
// type, its settings, linked materials and layers), pytextureprojectmaps.cpp (project maps and
// input maps) and pytextureprojectoutputmap.cpp (output maps and their export).
//
// A wrapper never holds the project: every member finds the object again by uid in the current
// scene, so a project whose object was deleted or whose scene was replaced raises
// ReferenceError instead of reaching freed memory.
#pragma once

#include <string>

#include "python/pythonapi.h"

namespace orvo {

class LayerProject;
class Layer;
class PainterSceneObject;

void fillTextureProjectObjectType(PyTypeObject& r_type);
void fillTextureProjectOutputMapType(PyTypeObject& r_type);
void fillTextureProjectLayerType(PyTypeObject& r_type);

// The live texture-project object behind an orvo.TextureProjectObject wrapper. A dead wrapper
// raises ReferenceError "The Scene Object doesn't exist anymore"; a uid that names nothing in
// the current scene, an object of another kind or one without a project raises ReferenceError
// "The Scene Object doesn't exist or is of incorrect type". Both are logged first.
bool resolveTextureProject(PyObject* p_wrapper, PainterSceneObject*& r_object);
// The same lookup without raising: null when gone.
PainterSceneObject* findTextureProject(PyObject* p_wrapper);

// The project-map index of a name compared in lower case (the 24 names of projectChannelName);
// -1 when none matches.
int projectMapIndex(const std::string& p_name);
// As projectMapIndex, also taking "occlusion" for Ambient Occlusion (output-map slot names).
int outputMapChannelIndex(const std::string& p_name);
std::string lowered(std::string p_text);

// Converts a method's text argument; on failure logs and raises TypeError "invalid argument,
// conversion failed".
bool argumentText(PyObject* p_value, std::string& r_text);

// A new layer object of the type built from the layer's effect (pylayer.h), holding one counted
// reference to the layer. None for null.
PyObject* wrapLayer(Layer* p_layer);

// The method rows of orvo.TextureProjectObject that the maps and output-map sources define,
// each ending with an empty row. Made on first use: the type objects are filled before the
// program's entry point, in no fixed order with these sources.
const PyMethodDef* textureProjectMapMethods();
const PyMethodDef* textureProjectOutputMapMethods();

}  // namespace orvo
