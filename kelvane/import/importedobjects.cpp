// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/importedobjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "core/path.h"
#include "core/stream.h"
#include "import/modelloadoptions.h"
#include "material/materialcreate.h"
#include "mesh/tangentgenerator.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/transformsceneobject.h"

namespace orvo {

std::string modelBaseName(const char* p_path) {
  return pathStripExtension(pathFileName(p_path ? p_path : "").c_str());
}

SmartReference<SceneObject> makeImportGroup(const char* p_path, const ModelLoadOptions& p_options) {
  // A given target is returned as it is and keeps its own name; the path names only a new group.
  if (p_options.target) return p_options.target;
  SmartReference<SceneObject> group(new GroupSceneObject(p_options.scene));
  group->name = modelBaseName(p_path);
  return group;
}

// Tells whether each position component is a finite number; a mesh without positions passes.
bool meshPositionsFinite(const Mesh& p_mesh) {
  const float* positions = p_mesh.attribute(MESH_ATTR_POSITION);
  if (!positions) return true;
  const uint64_t count = uint64_t(p_mesh.numVertices()) * p_mesh.components(MESH_ATTR_POSITION);
  // By the exponent bits, a block at a time (a loop the compiler vectorises).
  for (uint64_t block = 0; block < count; block += 4096) {
    const uint64_t end = std::min<uint64_t>(count, block + 4096);
    uint32_t finite = 1;
    for (uint64_t i = block; i < end; ++i) {
      uint32_t bits;
      std::memcpy(&bits, positions + i, 4);
      // Infinities and NaNs have all exponent bits set: 1.0f masks to 0x3f800000 and passes,
      // infinity masks to 0x7f800000 and clears the flag. The inner loop has no early exit; the
      // flag is tested once per block.
      finite &= (bits & 0x7f800000u) != 0x7f800000u;
    }
    if (!finite) return false;
  }
  return true;
}

SmartReference<Mesh> generateImportTangents(SmartReference<Mesh> p_mesh, int32_t p_method) {
  SmartReference<Mesh> generated = createTangentGenerator(p_method)->generate(p_mesh, false);
  // When the generator returns nothing, the import goes on with the mesh it was given.
  return generated ? generated : p_mesh;
}

// For each vertex of p_after, finds the vertex of p_before it came from by pairing the two index
// lists corner by corner, which relies on both keeping the same corner order. Indices 0 1 2 2 1 3
// that became 0 1 2 4 1 3 give {0, 1, 2, 3, 2}: vertex 4 is a copy of 2. An empty result means
// either that nothing changed or that no clear mapping exists, so callers cannot tell the two
// apart.
std::vector<uint32_t> tangentVertexSources(const Mesh& p_before, const Mesh& p_after) {
  const uint32_t corners = p_after.numIndices();
  if (corners != p_before.numIndices()) return {};
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  std::vector<uint32_t> sources(p_after.numVertices(), kNone);
  const uint32_t* before = p_before.indices();
  const uint32_t* after = p_after.indices();
  for (uint32_t c = 0; c < corners; ++c) {
    if (after[c] >= sources.size() || before[c] >= p_before.numVertices()) return {};
    uint32_t& source = sources[after[c]];
    // One new vertex standing for two old ones has no single source, so the whole mapping is given
    // up.
    if (source != kNone && source != before[c]) return {};
    source = before[c];
  }
  bool identity = sources.size() == p_before.numVertices();
  for (uint32_t v = 0; v < sources.size(); ++v) {
    // A vertex that no corner uses never received a source.
    if (sources[v] == kNone) return {};
    identity = identity && sources[v] == v;
  }
  if (identity) return {};
  return sources;
}

// Writes the three edges of each triangle as index pairs, so an edge shared by two triangles
// appears twice. Two triangles give 12 wireframe indices; one or two leftover indices after the
// last full triangle are ignored.
void buildTriangleWireframe(Mesh& r_mesh) {
  const uint32_t triangles = r_mesh.numIndices() / 3;
  r_mesh.setWireframeIndexCount(triangles * 6);
  const uint32_t* indices = r_mesh.indices();
  uint32_t* edges = r_mesh.wireframeIndices();
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t* corner = indices + 3 * t;
    uint32_t* edge = edges + 6 * t;
    edge[0] = corner[0], edge[1] = corner[1];
    edge[2] = corner[1], edge[3] = corner[2];
    edge[4] = corner[2], edge[5] = corner[0];
  }
}

SmartReference<MeshSceneObject> makeImportedMeshObject(Scene* p_scene, const std::string& p_name,
                                                       SmartReference<Mesh> p_mesh, int32_t p_tangentMethod) {
  SmartReference<MeshSceneObject> object(new MeshSceneObject(p_scene));
  object->name = p_name;
  object->setMesh(p_mesh, p_tangentMethod);
  object->flags |= SOF_COLLAPSED;
  return object;
}

void addImportedSubMesh(MeshSceneObject& r_object, const std::string& p_name,
                        SmartReference<MaterialResource> p_material, uint32_t p_indexStart, uint32_t p_indexCount,
                        uint32_t p_wireframeStart, uint32_t p_wireframeCount) {
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(r_object.getScene()));
  sub->name = p_name;
  r_object.addChild(sub, false);
  sub->setup(p_material, p_indexStart, p_indexCount, p_wireframeStart, p_wireframeCount);
}

// Covers the whole mesh with one sub-mesh; without a mesh both ranges are empty.
void addDefaultSubMesh(MeshSceneObject& r_object) {
  const Mesh* mesh = r_object.mesh.get();
  addImportedSubMesh(r_object, "Default", createMaterial(nullptr, nullptr, true), 0, mesh ? mesh->numIndices() : 0, 0,
                     mesh ? mesh->numWireframeIndices() : 0);
}

// When the options name a target, the mesh object is added to that target and the target is
// returned; the object still takes its name from the path.
SmartReference<SceneObject> groupOfOneMesh(const char* p_path, const ModelLoadOptions& p_options,
                                           SmartReference<Mesh> p_mesh) {
  SmartReference<MeshSceneObject> object =
      makeImportedMeshObject(p_options.scene, modelBaseName(p_path), p_mesh, p_options.tangentMethod);
  addDefaultSubMesh(*object);
  SmartReference<SceneObject> group = makeImportGroup(p_path, p_options);
  group->addChild(object, false);
  return group;
}

void attachImported(SceneObject& r_group, const std::vector<SmartReference<SceneObject>>& p_objects) {
  for (const SmartReference<SceneObject>& object : p_objects) r_group.addChild(object, false);
}

// Moves into the vertices whatever part of p_world the object's own world transform does not
// reproduce. Objects that are not mesh objects, or have no usable positions, are left alone.
void bakeUnplacedTransform(SceneObject& r_object, const matrix& p_world) {
  if (r_object.getTypeCode() != fourCC("MSHO")) return;
  auto& meshObject = static_cast<MeshSceneObject&>(r_object);
  Mesh* mesh = meshObject.mesh.get();
  if (!mesh || mesh->components(MESH_ATTR_POSITION) < 3) return;
  matrix placed = r_object.getWorldTransform();
  // Inverts in place: from here on placed leads from world space back to the object's space. A
  // singular transform has no way back, so the mesh stays as it is.
  if (!invertMatrix(placed)) return;
  // A vertex goes through p_world and then back through the object's transform, so applying that
  // transform afterwards lands it where p_world puts it. With p_world doubling x and an unscaled
  // object, k doubles x.
  const matrix k = applyThen(p_world, placed);
  bool identity = true;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) identity &= std::fabs(k.m[4 * row + c] - (row == c ? 1.0f : 0.0f)) < 1e-5f;
  }
  if (identity) return;
  matrix normalMatrix = k;
  // Done before any vertex is written, so a k that flattens an axis leaves the mesh unchanged
  // instead of half converted.
  if (!invertMatrix(normalMatrix)) return;
  const uint32_t stride = mesh->components(MESH_ATTR_POSITION);
  float* positions = mesh->attribute(MESH_ATTR_POSITION);
  const uint32_t normalStride = mesh->components(MESH_ATTR_NORMAL);
  float* normals = normalStride >= 3 ? mesh->attribute(MESH_ATTR_NORMAL) : nullptr;
  for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
    float* p = positions + size_t(v) * stride;
    // Copied first, because p is overwritten one component at a time while the later ones still
    // need the old values.
    const float x = p[0], y = p[1], z = p[2];
    for (int c = 0; c < 3; ++c) p[c] = x * k.m[c] + y * k.m[4 + c] + z * k.m[8 + c] + k.m[12 + c];
    if (!normals) continue;
    // Row vectors: n' = n (K^-1)^T, so component c takes row c of K^-1.
    float* n = normals + size_t(v) * normalStride;
    // With k scaling x by 2, the normal (1, 1, 0) becomes (0.5, 1, 0) and about (0.447, 0.894, 0)
    // at unit length, still perpendicular to the stretched surface.
    float d[3];
    for (int c = 0; c < 3; ++c)
      d[c] = n[0] * normalMatrix.m[4 * c] + n[1] * normalMatrix.m[4 * c + 1] + n[2] * normalMatrix.m[4 * c + 2];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero or overflowing result keeps the old normal instead of dividing by it.
    if (length > 0.0f && std::isfinite(length))
      for (int c = 0; c < 3; ++c) n[c] = d[c] / length;
  }
  const int32_t method = meshObject.tangentMethod();
  // Tangents depend on the positions and normals just changed, so they are generated again with
  // the object's own method. The result may be another mesh, hence the new setMesh.
  meshObject.setMesh(generateImportTangents(meshObject.mesh, method), method);
}

// A position past the end counts as nothing left, so the result is never negative.
int64_t streamBytesLeft(Stream& p_stream) {
  const int64_t left = p_stream.size() - p_stream.tell();
  return left > 0 ? left : 0;
}

}  // namespace orvo
