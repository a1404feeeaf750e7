// The members of orvo.TransformObject (position, rotation, scale, pivot, centerPivot) and of the
// three kinds built on the scene object: orvo.PyTurntableObject, orvo.ShadowCatcherObject and
// orvo.SubMeshObject. Setters convert first and change nothing on a refused value; none records
// an undo step of its own.
#pragma once

#include "python/pythonapi.h"

namespace orvo {

void fillTransformObjectType(PyTypeObject& r_type);
void fillTurntableObjectType(PyTypeObject& r_type);
void fillShadowCatcherObjectType(PyTypeObject& r_type);
void fillSubMeshObjectType(PyTypeObject& r_type);

}  // namespace orvo
