// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The meshes of kvtool's paint verbs: an OBJ file read as objects ("o" lines; every "v", "vt"
// and "vn" line shared, so faces may name any of them with positive numbers) and each object
// added to a scene as model import makes it (normals from the triangles when the file has none,
// then tangents; each "usemtl" run a sub-mesh with its own default material).
#pragma once

#include <string>
#include <vector>

#include "mesh/objfixture.h"

namespace orvo {
class MeshSceneObject;
class Scene;
class SubMeshSceneObject;
}  // namespace orvo

namespace kvtool {

struct ObjObject {
  std::string name;
  orvo::ObjFixture fixture;
};

// The objects holding triangles; false with a message when the file cannot be read, an object
// does not parse, or none holds a triangle.
bool readObjObjects(const std::string& p_path, std::vector<ObjObject>& r_objects, std::string& r_error);

// Adds the object under the scene's root and its sub-meshes to r_subMeshes.
orvo::MeshSceneObject* addObjObject(orvo::Scene& r_scene, ObjObject& r_object,
                                    std::vector<orvo::SubMeshSceneObject*>& r_subMeshes);

}  // namespace kvtool
