// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool paint mesh-mask: the sparse mesh of an OBJ file's triangles (one sub-mesh of all its
// faces) against a sector map, on the machine's Vulkan device.
//   paint mesh-mask MESH.obj MAP [--padding P]
// MAP is "full", "empty" or a file of 256 bytes (index 16 r + c, nonzero covered). The mesh is
// asked for as a compositor would (a full or empty map queues nothing), the queue is processed,
// and the requests queued, the kept triangles and the mesh are printed: "queued=Q",
// "kept=I,J,...|-", then "meshmask triangles=W indices16=0|1 groups=X,Y,Z".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "material/materialcreate.h"
#include "mesh/objfixture.h"
#include "paint/sparsemesh.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

int runPaintMeshMask(const kvtool::Args& p_args);  // called by kvtool_paint.cpp

namespace {

using orvo::SmartReference;

bool loadSectorMap(const std::string& p_text, orvo::LayerCoverage& r_coverage, std::string& r_error) {
  r_coverage = orvo::LayerCoverage();
  if (p_text == "full") return true;
  if (p_text == "empty") {
    r_coverage.makeEmpty();
    return true;
  }
  if (!kvtool::checkInputFile(p_text, r_error)) return false;
  std::ifstream in(p_text, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != 256) {
    r_error = "the map '" + kvtool::printable(p_text) + "' holds " + std::to_string(bytes.size()) + " bytes, not 256";
    return false;
  }
  std::memcpy(r_coverage.sectors, bytes.data(), 256);
  r_coverage.sparse = true;
  r_coverage.updateFromMap();
  return true;
}

}  // namespace

int runPaintMeshMask(const kvtool::Args& p_args) {
  const std::string use = "paint mesh-mask: use 'paint mesh-mask MESH.obj MAP [--padding P]'";
  if (p_args.size() < 3 || p_args[1].rfind("-", 0) == 0 || p_args[2].rfind("--", 0) == 0) return kvtool::fail(use);
  for (size_t i = 3; i < p_args.size(); i += 2)
    if ((p_args[i] != "--padding" && p_args[i] != "--validate") || (p_args[i] == "--padding" && i + 1 >= p_args.size()))
      return kvtool::fail(use);
  double padding = 0.0;
  std::string text, error;
  if (kvtool::option(p_args, "--padding", text) && (!kvtool::parseDouble(text, padding) || !(padding >= 0.0) || padding > 16.0))
    return kvtool::fail("paint mesh-mask: --padding takes a number from 0 to 16");
  orvo::LayerCoverage coverage;
  if (!loadSectorMap(p_args[2], coverage, error)) return kvtool::fail("paint mesh-mask: " + error);
  orvo::ObjFixture fixture;
  if (!orvo::readObjFixture(p_args[1], fixture, error)) return kvtool::fail("paint mesh-mask: " + error);
  if (fixture.mesh->components(orvo::MESH_ATTR_TEXCOORD0) < 2)
    return kvtool::fail("paint mesh-mask: '" + kvtool::printable(p_args[1]) + "' has no texture coordinates");
  kvtool::GpuSession session(p_args);
  if (!session.isOpen()) return kvtool::fail("no usable Vulkan device");
  {
    SmartReference<orvo::Scene> scene(new orvo::Scene(false));
    SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(scene.get()));
    object->setMesh(fixture.mesh, 0);
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    object->addChild(sub, false);
    sub->setup(orvo::createMaterial("Default", nullptr, true), 0, fixture.mesh->numIndices(), 0,
               fixture.mesh->numWireframeIndices());
    scene->root->addChild(object, true);
    const uint64_t owner = 1;
    const float pad = float(padding);
    SmartReference<orvo::SparseMesh> mesh = orvo::requestSparseMesh(owner, sub.get(), coverage, pad);
    const size_t queued = orvo::pendingSparseMeshRequests();
    orvo::processSparseMeshRequests();
    if (!mesh && coverage.sparse) mesh = orvo::getOrBuildSparseMesh(owner, sub.get(), coverage, pad);
    std::string kept;
    if (mesh)
      for (size_t i = 0; i < mesh->keptTriangles.size(); ++i) {
        if (i) kept += ',';
        kept += std::to_string(mesh->keptTriangles[i]);
      }
    std::printf("queued=%zu\n", queued);
    std::printf("kept=%s\n", kept.empty() ? "-" : kept.c_str());
    std::printf("meshmask triangles=%u indices16=%d groups=%u,%u,%u\n", mesh ? mesh->triangleCount : 0u,
                mesh && mesh->uses16BitIndices ? 1 : 0, mesh ? mesh->dispatchGroups[0] : 0u,
                mesh ? mesh->dispatchGroups[1] : 0u, mesh ? mesh->dispatchGroups[2] : 0u);
    mesh = nullptr;
    orvo::destroySparseMeshCache();
  }
  if (!session.close()) return 1;
  return 0;
}
