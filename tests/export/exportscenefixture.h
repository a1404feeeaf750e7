// A scene on the shared validated device for the export tests, with helpers that build small
// trees below a group of its own, so the built-in objects of the scene stay out of the maps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "mesh/mesh.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/lightsceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "scene/transformsceneobject.h"

namespace exporttest {

using namespace orvo;

class ExportScene : public cprtest::GpuTest {
 protected:
  void TearDown() override {
    // The deformation passes leave their shader and output current: they go before the cache.
    cpr::Render::setShader(nullptr);
    cpr::Render::setOutput(nullptr);
    scene = nullptr;
    discardEvents();
    releaseAllResources();
    GpuTest::TearDown();
  }

 public:
  template <class T>
  T* add(const std::string& p_name, SceneObject* p_parent) {
    SmartReference<T> object(new T(scene.get()));
    object->name = p_name;
    object->uid = scene->newUid();
    if (p_parent) {
      p_parent->addChild(object, false);
    } else {
      scene->addObject(object);
    }
    return object.get();
  }
  // A mesh object with the mesh and one sub-mesh per range (first index, count).
  MeshSceneObject* addMesh(const std::string& p_name, SceneObject* p_parent, SmartReference<Mesh> p_mesh,
                           const std::vector<std::pair<uint32_t, uint32_t>>& p_ranges) {
    MeshSceneObject* object = add<MeshSceneObject>(p_name, p_parent);
    if (p_mesh) {
      EXPECT_TRUE(object->setMesh(p_mesh, 0));
    }
    uint32_t k = 0;
    for (const auto& [first, count] : p_ranges) {
      SubMeshSceneObject* sub = add<SubMeshSceneObject>("Sub " + std::to_string(k++), object);
      sub->setup(nullptr, first, count, 0, p_mesh ? p_mesh->numWireframeIndices() : 0);
    }
    return object;
  }

  SmartReference<Scene> scene{new Scene(true)};
};

// A mesh from positions (3 per vertex), triangle indices and polygon groups {first index,
// triangles}; normals (0, 0, 1) and zero texture coordinates.
inline SmartReference<Mesh> makeMesh(const std::vector<float>& p_positions, const std::vector<uint32_t>& p_indices,
                                     const std::vector<PolyGroup>& p_groups) {
  MeshDesc desc;
  desc.numVertices = uint32_t(p_positions.size() / 3);
  desc.numIndices = uint32_t(p_indices.size());
  SmartReference<Mesh> mesh(new Mesh(desc));
  float* positions = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  std::copy(p_positions.begin(), p_positions.end(), positions);
  const float normal[3] = {0, 0, 1}, uv[2] = {0, 0};
  mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3, normal);
  mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, uv);
  std::copy(p_indices.begin(), p_indices.end(), mesh->indices());
  mesh->polyGroups = p_groups;
  return mesh;
}

}  // namespace exporttest
