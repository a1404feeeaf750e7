// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/importedobjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
  if (p_options.target) return p_options.target;
  SmartReference<SceneObject> group(new GroupSceneObject(p_options.scene));
  group->name = modelBaseName(p_path);
  return group;
}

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
      finite &= (bits & 0x7f800000u) != 0x7f800000u;
    }
    if (!finite) return false;
  }
  return true;
}

SmartReference<Mesh> generateImportTangents(SmartReference<Mesh> p_mesh, int32_t p_method) {
  SmartReference<Mesh> generated = createTangentGenerator(p_method)->generate(p_mesh, false);
  return generated ? generated : p_mesh;
}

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
    if (source != kNone && source != before[c]) return {};
    source = before[c];
  }
  bool identity = sources.size() == p_before.numVertices();
  for (uint32_t v = 0; v < sources.size(); ++v) {
    if (sources[v] == kNone) return {};
    identity = identity && sources[v] == v;
  }
  if (identity) return {};
  return sources;
}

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

void addDefaultSubMesh(MeshSceneObject& r_object) {
  const Mesh* mesh = r_object.mesh.get();
  addImportedSubMesh(r_object, "Default", createMaterial(nullptr, nullptr, true), 0, mesh ? mesh->numIndices() : 0, 0,
                     mesh ? mesh->numWireframeIndices() : 0);
}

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

int64_t streamBytesLeft(Stream& p_stream) {
  const int64_t left = p_stream.size() - p_stream.tell();
  return left > 0 ? left : 0;
}

}  // namespace orvo
