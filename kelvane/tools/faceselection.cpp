// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/faceselection.h"

#include <cmath>
#include <vector>

#include "mesh/meshquery.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "mesh/subdivision/wireframesubdivision.h"
#include "paint/surfacetracer.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

// Turns a picked triangle into a polygon, a connected region or an outline, and counts clicks.
// Triangle indices mean something only together with one mesh, so the range list has to belong to
// the mesh being indexed; polygonOutline switches mesh, ranges and index together for that reason.
// The functions keep no state between calls, while ClickCounter remembers its press times. The
// ranges come back by reference, with a shared empty list when the object has no mesh.
const std::vector<PolyGroup>& polygonRangesOf(const MeshSceneObject& p_object) {
  static const std::vector<PolyGroup> s_none;
  if (p_object.subdivision && !p_object.subdivision->polyGroupRanges.empty())
    return p_object.subdivision->polyGroupRanges;
  return p_object.mesh ? p_object.mesh->polyGroups : s_none;
}

// Index positions become triangle numbers by dividing by 3: a range with indexStart 12 and two
// triangles covers 4 and 5. The 64-bit start keeps the sum from wrapping.
PolygonRange findPolygon(const std::vector<PolyGroup>& p_ranges, uint32_t p_triangle) {
  for (const PolyGroup& range : p_ranges) {
    const uint64_t first = range.indexStart / 3;
    if (p_triangle >= first && p_triangle < first + range.triangleCount)
      return {uint32_t(first), range.triangleCount};
  }
  return {p_triangle, 1};
}

void floodSelectTriangles(const SmartReference<Mesh>& p_mesh, uint32_t p_seed, bool p_byTextureCoordinates,
                          std::set<uint32_t>& r_marked) {
  if (!p_mesh || r_marked.count(p_seed)) return;
  SurfaceTracer tracer;
  tracer.setMesh(p_mesh);
  r_marked.insert(p_seed);
  const uint32_t triangles = p_mesh->numTriangles();
  // Visits per triangle: +3 when connected (never tried again), +1 per failed test, so a
  // neighbour that three triangles found unconnected is not tried again.
  std::vector<uint8_t> visits(triangles, 0);
  // Progress is tracked in visits rather than r_marked, so the flood also passes through triangles
  // that an earlier flood marked.
  std::vector<uint32_t> stack{p_seed};
  while (!stack.empty()) {
    const uint32_t t = stack.back();
    stack.pop_back();
    if (t >= triangles) continue;
    TriangleNeighbours neighbours;
    if (!tracer.getTriangleNeighbours(t, neighbours)) continue;
    const float* positions[3];
    const float* texcoords[3];
    if (!getMeshTrianglePointers(p_mesh, t, positions, p_byTextureCoordinates ? texcoords : nullptr)) continue;
    for (int32_t n : neighbours.neighbour) {
      if (n < 0 || uint32_t(n) >= triangles || visits[uint32_t(n)] >= 3) continue;
      const float* otherPositions[3];
      const float* otherTexcoords[3];
      bool connected = getMeshTrianglePointers(p_mesh, uint32_t(n), otherPositions,
                                               p_byTextureCoordinates ? otherTexcoords : nullptr);
      if (connected && p_byTextureCoordinates) {
        int shared = 0;
        // Corners are compared by value, not by vertex index, so duplicated vertices still match.
        // The break lets each neighbour corner count once at most.
        for (const float* a : otherTexcoords) {
          for (const float* b : texcoords) {
            if (std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) < 0.001f) {
              ++shared;
              break;
            }
          }
        }
        connected = shared >= 2;
      }
      if (connected) {
        r_marked.insert(uint32_t(n));
        stack.push_back(uint32_t(n));
      }
      // The total stays small enough for a byte: two failures followed by a success give 5.
      visits[uint32_t(n)] = uint8_t(visits[uint32_t(n)] + (connected ? 3 : 1));
    }
  }
}

MarkedTriangles restrictToSubMeshes(const MarkedTriangles& p_marked,
                                    const std::vector<SmartReference<SubMeshSceneObject>>& p_subMeshes) {
  MarkedTriangles kept;
  for (const SmartReference<SubMeshSceneObject>& sub : p_subMeshes) {
    MeshSceneObject* object = sub ? sub->getParentMesh() : nullptr;
    if (!object) continue;
    // The lookup creates the entry before the marked set is searched, so an object with nothing
    // marked still appears. Sub-meshes of one object add to the same set.
    std::set<uint32_t>& into = kept[object];
    const auto found = p_marked.find(object);
    if (found == p_marked.end()) continue;
    const uint32_t first = sub->drawItem.currentRange.indexStart / 3;
    const uint32_t end = first + sub->drawItem.currentRange.indexCount / 3;
    // Relies on the set's ascending order: indexStart 300 with indexCount 60 copies the marked
    // triangles from 100 up to 119.
    for (auto it = found->second.lower_bound(first); it != found->second.end() && *it < end; ++it) into.insert(*it);
  }
  return kept;
}

std::vector<Vector4> polygonOutline(MeshSceneObject& p_object, uint32_t p_triangle, bool p_textureSpace) {
  std::vector<Vector4> loop;
  SmartReference<Mesh> mesh = p_object.getMesh();
  uint32_t triangle = p_triangle;
  const std::vector<PolyGroup>* ranges = mesh ? &mesh->polyGroups : nullptr;
  const MeshSubdivisionDescriptor* desc = p_object.subdivision.get();
  // Skipped when the object already shows its base mesh, since the index then needs no
  // translation.
  if (desc && desc->baseMesh && mesh.get() != desc->baseMesh.get()) {
    uint32_t start = 0;
    if (MeshSubdivision::polyGroupOriginStartTriangle(*desc, p_triangle, start)) {
      triangle = start;
      mesh = desc->baseMesh;
      ranges = &mesh->polyGroups;
    } else {
      ranges = &desc->polyGroupRanges;
    }
  }
  // Checked after the switch above, so the bound is that of the mesh actually read.
  if (!mesh || !ranges || triangle >= mesh->numTriangles()) return loop;
  const PolygonRange polygon = findPolygon(*ranges, triangle);
  if (uint64_t(polygon.firstTriangle) + polygon.count > mesh->numTriangles()) return loop;
  const float* positions = mesh->attribute(MESH_ATTR_POSITION);
  const float* texcoords = mesh->attribute(MESH_ATTR_TEXCOORD0);
  const uint32_t posStride = mesh->components(MESH_ATTR_POSITION), uvStride = mesh->components(MESH_ATTR_TEXCOORD0);
  if (!positions || posStride < 3 || (p_textureSpace && (!texcoords || uvStride < 2))) return loop;
  // A polygon of n triangles has n + 2 corners, so a quad of two triangles needs four.
  std::vector<uint32_t> corners(size_t(polygon.count) + 2);
  uint32_t count = 0;
  if (polygon.count == 1) {
    const uint32_t* index = mesh->indices() + 3 * size_t(polygon.firstTriangle);
    corners.assign(index, index + 3);
    count = 3;
  } else if (posStride == 3) {
    // The positions are passed without a stride, hence the test for three components. With any
    // other layout a polygon of several triangles keeps count 0 and gives an empty loop.
    count = WireframeSubdivision::getPolygonIndices(positions, corners.data(), mesh->indices(), polygon.firstTriangle,
                                                    polygon.count, false);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = corners[i];
    // Drops the corners gathered so far, so a caller never gets part of an outline.
    if (v >= mesh->numVertices()) return {};
    if (p_textureSpace) {
      loop.push_back({texcoords[size_t(v) * uvStride], texcoords[size_t(v) * uvStride + 1], 0.0f, 0.0f});
    } else {
      const float* p = positions + size_t(v) * posStride;
      loop.push_back({p[0], p[1], p[2], 1.0f});
    }
  }
  return loop;
}

// Presses at 0, 0.3, 0.6 and 0.9 s give single, double, triple and double. The triple leaves
// lastDoubleClick at 0.3, so the fourth press is 0.6 s past it and starts a new double.
ClickCounter::Level ClickCounter::press(double p_now) {
  const bool isDouble = p_now - lastClick < kInterval;
  const bool isTriple = p_now - lastDoubleClick < kInterval;
  lastClick = p_now;
  if (isDouble && !isTriple) lastDoubleClick = p_now;
  return isTriple ? TRIPLE : isDouble ? DOUBLE : SINGLE;
}

}  // namespace orvo
