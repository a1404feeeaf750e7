// The member tables of the scene-object types for lights, fog, mesh objects, external
// references, backdrops and skies, and of orvo.Mesh, each filled in by the source file named
// after its type.
#pragma once

#include "python/pythonapi.h"

namespace orvo {

class Mesh;

void fillLightObjectType(PyTypeObject& r_type);
void fillFogObjectType(PyTypeObject& r_type);
void fillMeshType(PyTypeObject& r_type);
void fillMeshObjectType(PyTypeObject& r_type);
void fillExternalObjectType(PyTypeObject& r_type);
void fillBackdropObjectType(PyTypeObject& r_type);
void fillSkyBoxObjectType(PyTypeObject& r_type);
void fillCameraObjectType(PyTypeObject& r_type);
void fillMaterialType(PyTypeObject& r_type);
void fillMaterialSubroutineType(PyTypeObject& r_type);
// The lens (0), limits (1) and post-effect (2) settings types of cameras.
void fillCameraSettingsType(PyTypeObject& r_type, int p_group);

// A new orvo.Mesh holding one reference to p_mesh; None for null.
PyObject* wrapMesh(Mesh* p_mesh);
// The mesh an orvo.Mesh holds; TypeError "The attribute value must be a Mesh" (logged) for
// anything else.
bool attrToMesh(PyObject* p_value, Mesh*& r_mesh);

}  // namespace orvo
