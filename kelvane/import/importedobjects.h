// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What every model reader does once it has a mesh: the import group, the last steps on the
// mesh (tangents, the finite-position check), the mesh object with its sub-meshes, and the
// attachment of everything at the end so that a reader that fails leaves the caller's target
// as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class MaterialResource;
class MeshSceneObject;
class Scene;
class SceneObject;
struct matrix;
struct ModelLoadOptions;

// The file name without folder and extension.
std::string modelBaseName(const char* p_path);
// The options' target, or a new GroupSceneObject for the options' scene named after the file.
SmartReference<SceneObject> makeImportGroup(const char* p_path, const ModelLoadOptions& p_options);

// False when a position component is NaN or infinite.
bool meshPositionsFinite(const Mesh& p_mesh);
// The mesh with tangents in the method's convention (1 MikkTSpace, 2 Maya, 3 3ds Max, other
// the program's own); the mesh as it is when it lacks what tangents need.
SmartReference<Mesh> generateImportTangents(SmartReference<Mesh> p_mesh, int32_t p_method);
// After a tangent step that kept the triangles but split vertices (MikkTSpace splits those whose
// corners need different frames) or numbered them anew (a generator that expands and welds again
// keeps the count but not the order): for each vertex of p_after, the vertex of p_before it was
// made from, read through the corners. Empty when every vertex kept its number or the corners do
// not line up.
std::vector<uint32_t> tangentVertexSources(const Mesh& p_before, const Mesh& p_after);
// Wireframe edges (a, b), (b, c), (c, a) of every whole triangle of the index list.
void buildTriangleWireframe(Mesh& r_mesh);

// A mesh object for the scene holding the mesh, named, marked collapsed.
SmartReference<MeshSceneObject> makeImportedMeshObject(Scene* p_scene, const std::string& p_name,
                                                       SmartReference<Mesh> p_mesh, int32_t p_tangentMethod);
// A sub-mesh named p_name under the mesh object over the two ranges with the material (the
// shared default when null).
void addImportedSubMesh(MeshSceneObject& r_object, const std::string& p_name,
                        SmartReference<MaterialResource> p_material, uint32_t p_indexStart, uint32_t p_indexCount,
                        uint32_t p_wireframeStart, uint32_t p_wireframeCount);
// One "Default" sub-mesh with the default material over the whole mesh.
void addDefaultSubMesh(MeshSceneObject& r_object);
// The import group holding one mesh object named after the file, with a "Default" sub-mesh.
SmartReference<SceneObject> groupOfOneMesh(const char* p_path, const ModelLoadOptions& p_options,
                                           SmartReference<Mesh> p_mesh);
// Attaches the objects to the group in order.
void attachImported(SceneObject& r_group, const std::vector<SmartReference<SceneObject>>& p_objects);

// An object's transform holds a translation, a rotation and a scale: the shear that a rotated
// node under a non-uniformly scaled one gets in a file cannot be stood for by it. What the
// object's world matrix misses of p_world goes into its mesh (positions, and normals by the
// inverse transpose, tangents made again), so that its vertices land where the file puts them.
// Objects other than meshes, and meshes whose object stands where p_world does, are left as
// they are.
void bakeUnplacedTransform(SceneObject& r_object, const matrix& p_world);

// Bytes left between the stream's position and its end (0 when past it).
int64_t streamBytesLeft(class Stream& p_stream);

}  // namespace orvo
